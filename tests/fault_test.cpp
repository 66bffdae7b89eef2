// Failures injected into the command's real system calls part way through
// a file, and input that arrives in odd-sized pieces.
#include "command_fixture.hpp"

static bool have_strace()
{
	return std::system("strace -V >/dev/null 2>&1") == 0;
}

class Fault : public Command {
      protected:
	// The command under strace, failing the syscall that inject names
	// (strace's syntax) only where it touches the file at path.
	result run_injected(const std::string &inject, const fs::path &path,
	                    const std::vector<std::string> &args) const
	{
		std::string call = inject.substr(0, inject.find(':'));
		// LeakSanitizer cannot work under ptrace; the untraced runs
		// of the same command check for leaks.
		std::vector<std::string> argv{
		        "strace", "-f", "-qq", "-o", "/dev/null",
		        "-E", "ASAN_OPTIONS=detect_leaks=0",
		        "-P", path.string(), "-e", "trace=" + call,
		        "-e", "inject=" + inject, exe};
		argv.insert(argv.end(), args.begin(), args.end());
		return finish(spawn("strace", argv));
	}

	void SetUp() override
	{
		Command::SetUp();
		if (!have_strace())
			GTEST_SKIP() << "strace is not installed";
	}
};

TEST_F(Fault, ReadErrorPartWayIsReportedAndKeepsWhatWasWritten)
{
	const std::string data = noise(2 * xor_block_size + 999, 3);
	spit(at("in"), data);
	result r = run_injected("read:error=EIO:when=2", at("in"),
	                        {"pw", "in", "out"});
	EXPECT_EQ(r.status, 255);
	EXPECT_EQ(r.err, "Error: Unable to read in.\n");
	EXPECT_EQ(r.out, "");
	EXPECT_EQ(slurp(at("out")),
	          xor_model(data.substr(0, xor_block_size), "pw"));
}

TEST_F(Fault, WriteErrorsAnywhereAreReported)
{
	const std::string data = noise(2 * xor_block_size + 999, 4);
	spit(at("in"), data);
	struct {
		const char *what, *inject;
		std::size_t kept;
	} cases[] = {
		{"second write", "write:error=ENOSPC:when=2", xor_block_size},
		{"last write", "write:error=ENOSPC:when=3",
		 2 * xor_block_size},
		{"close", "close:error=EIO", data.size()},
		{"every write", "write:error=EIO", 0},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		result r = run_injected(c.inject, at("out"), {"pw", "in", "out"});
		EXPECT_EQ(r.status, 255);
		EXPECT_EQ(r.err, "Error: Unable to write out.\n");
		EXPECT_EQ(r.out, "");
		EXPECT_EQ(slurp(at("out")),
		          xor_model(data.substr(0, c.kept), "pw"));
	}
}

TEST_F(Fault, CloseErrorOnTheInputIsAReadError)
{
	spit(at("in"), "short");
	result r = run_injected("close:error=EIO", at("in"), {"pw", "in", "out"});
	EXPECT_EQ(r.status, 255);
	EXPECT_EQ(r.err, "Error: Unable to read in.\n");
}

// No strace needed: a FIFO whose writer pauses between pieces makes the
// command's reads come back short, at sizes that straddle its blocks.
TEST(ShortReads, PiecesOfAnySizeGiveTheExactOutput)
{
	const std::string pw = "odd key!";
	const std::size_t pieces[] = {1,     4095, 70001, xor_block_size - 3,
	                              1,     2,    xor_block_size + 7,
	                              12345, 1};
	std::string data;
	unsigned seed = 10;
	for (std::size_t n : pieces)
		data += noise(n, seed++);

	char tmpl[] = "/tmp/xorfile-fifo-XXXXXX";
	ASSERT_NE(mkdtemp(tmpl), nullptr);
	fs::path dir = tmpl;
	fs::path fifo = dir / "fifo", out = dir / "out";
	ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

	pid_t pid = fork();
	ASSERT_GE(pid, 0);
	if (pid == 0) {
		execl(exe, "xorfile", pw.c_str(), fifo.c_str(), out.c_str(),
		      static_cast<char *>(nullptr));
		_exit(127);
	}
	int fd = open(fifo.c_str(), O_WRONLY);
	ASSERT_GE(fd, 0);
	std::size_t at = 0;
	for (std::size_t n : pieces) {
		for (std::size_t done = 0; done < n;) {
			ssize_t w = write(fd, data.data() + at + done, n - done);
			ASSERT_GT(w, 0);
			done += static_cast<std::size_t>(w);
		}
		at += n;
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	}
	close(fd);
	int st = 0;
	ASSERT_EQ(waitpid(pid, &st, 0), pid);
	EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
	EXPECT_EQ(slurp(out), xor_model(data, pw));
	fs::remove_all(dir);
}
