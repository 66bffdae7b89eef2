// The command as a filter on an input that stays open: what it has read
// reaches the output before it waits for more, and stays there when an
// interrupt ends it.
#include "command_fixture.hpp"

#include <csignal>

#include <sys/syscall.h>

class Filter : public Command
{
      protected:
	// The command reads the FIFO "in" (its writer, this test, holding it
	// open) and writes "out": a file, or with to_pipe a FIFO that this
	// test reads.
	pid_t pid = -1;
	int writer = -1, reader = -1;
	std::string got;

	void begin(const std::string &pw, bool to_pipe)
	{
		SKIP_ON_WINDOWS("Wine's server would block opening the FIFO "
		                "(windows_test reads a named pipe instead)");
		ASSERT_EQ(mkfifo(at("in").c_str(), 0600), 0);
		if (to_pipe) {
			ASSERT_EQ(mkfifo(at("out").c_str(), 0600), 0);
		}
		pid = start({"xorfile", pw, "in", "out"});
		ASSERT_GT(pid, 0);
		writer = open_fifo_writer(at("in"));
		ASSERT_GE(writer, 0) << "the command never opened its input";
		if (to_pipe) {
			reader = open(at("out").c_str(), O_RDONLY | O_NONBLOCK);
			ASSERT_GE(reader, 0);
		}
	}

	// Sends data to the command, meanwhile draining the output pipe (if
	// any) that the command may be waiting to write.
	void send(const std::string &data)
	{
		send_within(writer, data, 20, [this] { drain(); });
	}

	void drain()
	{
		char buf[65536];
		for (ssize_t r;
		     reader >= 0 && (r = read(reader, buf, sizeof buf)) > 0;)
			got.append(buf, static_cast<std::size_t>(r));
	}

	// The output once it holds n bytes, or what it holds at a generous
	// deadline; never more than it holds.
	std::string output_of(std::size_t n, int seconds = 20)
	{
		auto deadline = std::chrono::steady_clock::now() +
		                std::chrono::seconds(seconds);
		for (;;) {
			if (reader >= 0)
				drain();
			else
				got = slurp(at("out"));
			if (got.size() >= n ||
			    std::chrono::steady_clock::now() > deadline)
				return got;
			std::this_thread::sleep_for(
			        std::chrono::milliseconds(5));
		}
	}

	// Fails unless the output comes to exactly sent, enciphered.
	void expect_output(const std::string &sent, const std::string &pw,
	                   int seconds = 20)
	{
		std::string want = xor_model(sent, pw);
		std::string have = output_of(want.size(), seconds);
		EXPECT_TRUE(have == want)
		        << "the output holds " << have.size() << " of "
		        << want.size() << " bytes"
		        << (have == want.substr(0, have.size()) ? ""
		                                                : ", wrong");
	}

	void TearDown() override
	{
		if (writer >= 0)
			close(writer);
		if (reader >= 0)
			close(reader);
		if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
			kill(pid, SIGKILL);
			waitpid(pid, nullptr, 0);
		}
		Command::TearDown();
	}
};

// The writer sends a few bytes, then more, and each time waits for them
// downstream before it goes on: a command that waits for a whole block
// first would keep them both waiting.
TEST_F(Filter, OutputFollowsAnInputHeldOpen)
{
	const std::string pw = "live key";
	const std::string first = "ten bytes!";
	const std::string more = noise(100000, 31);
	for (bool to_pipe : {false, true}) {
		SCOPED_TRACE(to_pipe ? "to a pipe" : "to a file");
		fs::remove(at("in"));
		fs::remove(at("out"));
		got.clear();
		begin(pw, to_pipe);
		if (HasFatalFailure() || IsSkipped())
			return;
		send(first);
		expect_output(first, pw);
		send(more);
		expect_output(first + more, pw);
		close(writer);
		writer = -1;
		result r =
		        finish_within(pid, 20, [this] { kill(pid, SIGKILL); });
		pid = -1;
		EXPECT_EQ(r.status, 0);
		EXPECT_EQ(r.err, "");
		if (reader >= 0) {
			expect_output(first + more, pw, 0);
			close(reader);
			reader = -1;
		}
	}
}

// An interrupt ends the command by the system's default action while it
// waits for input; every byte it had read by then is in the output.
TEST_F(Filter, InterruptKeepsEveryByteRead)
{
	const std::string pw = "k3y";
	const std::string sent = noise(3001, 32);
	begin(pw, false);
	if (HasFatalFailure() || IsSkipped())
		return;
	send(sent);
	expect_output(sent, pw);
	if (HasFailure())
		return;
	ASSERT_EQ(kill(pid, SIGINT), 0);
	int st = wait_within(pid, 20, [this] { kill(pid, SIGKILL); });
	pid = -1;
	EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == SIGINT)
	        << "wait status " << st;
	expect_output(sent, pw, 0);
}

// The output is written where the command's own writes left it, not at
// its end: another process that writes there meanwhile is overwritten, as
// it would be without O_APPEND, which a device would refuse at its end.
TEST_F(Filter, OutputIsWrittenAtItsOwnPositionNotAppended)
{
	const std::string pw = "pos";
	const std::string first = "0123456789", second = noise(40, 33);
	begin(pw, false);
	if (HasFatalFailure() || IsSkipped())
		return;
	send(first);
	expect_output(first, pw);
	int fd = open(at("out").c_str(), O_WRONLY);
	ASSERT_GE(fd, 0);
	const std::string other(20, 'z');
	EXPECT_EQ(pwrite(fd, other.data(), other.size(), 10), 20);
	close(fd);
	send(second);
	close(writer);
	writer = -1;
	result r = finish_within(pid, 20, [this] { kill(pid, SIGKILL); });
	pid = -1;
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(slurp(at("out")), xor_model(first + second, pw));
}

// Whether the process pid is in state (a letter of /proc/PID/stat)
// within the deadline.
static bool in_state(pid_t pid, char state, int seconds)
{
	return within(seconds, [pid, state] {
		return stat_field(pid, 3) == std::string(1, state);
	});
}

// A write blocked on a full pipe, part written, comes back short when the
// command is stopped and continued (as by Ctrl-Z and fg); the rest is
// written next, neither lost nor written twice.  The output pipe holds
// one page, so that each block's write fills it part way and waits.
TEST_F(Filter, WriteCutShortGoesOnFromWhereItStopped)
{
	const std::string pw = "cut short";
	if (emulated())
		GTEST_SKIP() << "the emulator's own system calls are what /proc "
		                "shows";
	const std::string data = noise(2 * xor_block_size + 4321, 35);
	begin(pw, true);
	if (HasFatalFailure() || IsSkipped())
		return;
	ASSERT_GE(fcntl(reader, F_SETPIPE_SZ, 4096), 0);
	const std::string syscall_file =
	        "/proc/" + std::to_string(pid) + "/syscall";
	const std::string in_write = std::to_string(SYS_write) + " ";
	int cycles = 0;
	send_within(writer, data, 20, [&] {
		if (cycles < 50 &&
		    slurp(syscall_file).rfind(in_write, 0) == 0) {
			kill(pid, SIGSTOP);
			EXPECT_TRUE(in_state(pid, 'T', 20));
			kill(pid, SIGCONT);
			cycles++;
		}
		drain();
	});
	close(writer);
	writer = -1;
	expect_output(data, pw);
	result r = finish_within(pid, 20, [this] { kill(pid, SIGKILL); });
	pid = -1;
	EXPECT_EQ(r.status, 0);
	EXPECT_GT(cycles, 0) << "the command was never seen writing";
}
