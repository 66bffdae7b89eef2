// Failures injected into the command's real system calls part way through
// a file, and input that arrives in odd-sized pieces.
#include "command_fixture.hpp"

#include <map>

static bool have_strace()
{
	return std::system("strace -V >/dev/null 2>&1") == 0;
}

class Fault : public Command {
      protected:
	// The command under strace (and under the wrapper, if any), tracing
	// only the calls that touch the files at paths, as the -e options
	// say, into log; strace's own output is -y's, with each descriptor's
	// path.
	// Before (a command and its arguments, if any) starts the wrapper
	// and the command; prepare (if any) sets up the standard streams.
	pid_t start_traced(const std::string &log,
	                   const std::vector<fs::path> &paths,
	                   const std::vector<std::string> &options,
	                   const std::vector<std::string> &args,
	                   const prepare_fn &prepare = nullptr,
	                   const std::vector<std::string> &before = {}) const
	{
		// LeakSanitizer cannot work under ptrace; the untraced runs
		// of the same command check for leaks.
		std::vector<std::string> argv{"strace", "-f", "-qq", "-y", "-o",
		                              log,      "-E",
		                              "ASAN_OPTIONS=detect_leaks=0"};
		for (const auto &p : paths)
			argv.insert(argv.end(), {"-P", p.string()});
		for (const auto &o : options)
			argv.insert(argv.end(), {"-e", o});
		argv.insert(argv.end(), before.begin(), before.end());
		std::vector<std::string> w = wrapper();
		argv.insert(argv.end(), w.begin(), w.end());
		argv.push_back(exe);
		argv.insert(argv.end(), args.begin(), args.end());
		return spawn("strace", argv, "/dev/null", [prepare] {
			setpgid(0, 0);
			return prepare ? prepare() : std::string();
		});
	}

	// Fails the syscalls that injects name (strace's syntax) only where
	// they touch the files at paths.
	pid_t start_injected(const std::vector<std::string> &injects,
	                     const std::vector<fs::path> &paths,
	                     const std::vector<std::string> &args,
	                     const prepare_fn &prepare = nullptr,
	                     const std::vector<std::string> &before = {},
	                     const std::string &log = "/dev/null") const
	{
		std::vector<std::string> options;
		std::string calls;
		for (const auto &inject : injects) {
			calls += (calls.empty() ? "" : ",") +
			         inject.substr(0, inject.find(':'));
			options.push_back("inject=" + inject);
		}
		options.push_back("trace=" + calls);
		return start_traced(log, paths, options, args, prepare, before);
	}

	// strace and the command it traces in a group of their own, so that
	// a deadline ends both.
	result finish_traced(pid_t pid) const
	{
		return finish_within(pid, 120, [pid] { kill(-pid, SIGKILL); });
	}

	result run_injected(const std::string &inject, const fs::path &path,
	                    const std::vector<std::string> &args) const
	{
		return finish_traced(start_injected({inject}, {path}, args));
	}

	void SetUp() override
	{
		Command::SetUp();
		if (!have_strace())
			GTEST_SKIP() << "strace is not installed";
		if (wrapped() && !emulated())
			GTEST_SKIP() << "the wrapper makes system calls of "
			                "its own on the files";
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

// Both sides fail: the input's read, then the output's close.  The read
// failed first, and is the one reported.  (Reading our own memory at
// offset 0, which is unmapped, fails with EIO.)
TEST_F(Fault, ReadErrorIsReportedBeforeAFailedCloseOfTheOutput)
{
	result r = run_injected("close:error=EIO", at("out"),
	                        {"pw", "/proc/self/mem", "out"});
	EXPECT_EQ(r.status, 255);
	EXPECT_EQ(r.err, "Error: Unable to read /proc/self/mem.\n");
	EXPECT_EQ(slurp(at("out")), "");
}

// The input is closed first, then the output.
TEST_F(Fault, InputIsClosedBeforeTheOutput)
{
	spit(at("in"), "data");
	result r = finish_traced(start_traced(at("log").string(),
	                                      {at("in"), at("out")},
	                                      {"trace=close"},
	                                      {"pw", "in", "out"}));
	EXPECT_EQ(r.status, 0);
	std::string log = slurp(at("log"));
	std::size_t in = log.find("/in>"), out = log.find("/out>");
	EXPECT_TRUE(in != std::string::npos && out != std::string::npos &&
	            in < out)
	        << log;
}

// Should the look by name miss the input (made to fail here; a name
// replaced between the look and the open does the same), the comparison
// after the open still refuses it before anything is emptied.
TEST_F(Fault, SameFileIsRefusedWhenTheLookByNameMisses)
{
	spit(at("f"), "precious data");
	fs::create_hard_link(at("f"), at("hard"));
	// strace matches a path in a call as the call spells it, and counts
	// each call apart: the look is whichever of these the C library
	// makes (musl's fstat is another call, glibc's the second of these).
	const std::string hard = at("hard").string();
	result r = run_injected("?stat,?stat64,?newfstatat,?fstatat64,?statx:"
	                        "error=ENOENT:when=1",
	                        hard, {"pw", "f", hard});
	EXPECT_EQ(r.status, 255);
	EXPECT_EQ(r.err, "Error: f and " + hard + " are the same file.\n");
	EXPECT_EQ(slurp(at("f")), "precious data");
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
		{"write that moves nothing", "write:retval=0:when=2",
		 xor_block_size},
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

// A signal may cut a read or a write short before any byte moves; that
// is no failure, and the call is made again.
TEST_F(Fault, InterruptedCallsAreMadeAgain)
{
	const std::string data = noise(2 * xor_block_size + 999, 5);
	spit(at("in"), data);
	for (const char *inject :
	     {"read:error=EINTR:when=2", "write:error=EINTR:when=2"}) {
		SCOPED_TRACE(inject);
		result r = run_injected(inject, at(inject[0] == 'r' ? "in" : "out"),
		                        {"pw", "in", "out"});
		EXPECT_EQ(r.status, 0);
		EXPECT_EQ(r.err, "");
		EXPECT_EQ(slurp(at("out")), xor_model(data, "pw"));
	}
}

TEST_F(Fault, CloseErrorOnTheInputIsAReadError)
{
	spit(at("in"), "short");
	result r = run_injected("close:error=EIO", at("in"), {"pw", "in", "out"});
	EXPECT_EQ(r.status, 255);
	EXPECT_EQ(r.err, "Error: Unable to read in.\n");
}

// Opened without truncation, checked, then emptied: a failure to empty it
// is a failure to open it, and it keeps what it held.
TEST_F(Fault, FailedTruncationIsAnOpenFailure)
{
	spit(at("in"), "new");
	spit(at("out"), "old output, longer");
	result r = run_injected("ftruncate:error=EIO", at("out"),
	                        {"pw", "in", "out"});
	EXPECT_EQ(r.status, 255);
	EXPECT_EQ(r.err, "Error: Unable to open out for writing.\n");
	EXPECT_EQ(slurp(at("out")), "old output, longer");
}

// A read that fails part way through a block: what arrived before it is
// written out, nothing more.  When that write fails, the command stops
// there, before the read that would fail, and reports the write.
TEST_F(Fault, ReadErrorInsideABlockKeepsExactlyWhatArrived)
{
	const std::string first = noise(1000, 7);
	struct {
		bool write_fails;
		std::string kept, err;
	} cases[] = {
		{false, xor_model(first, "pw"), "Error: Unable to read fifo.\n"},
		{true, "", "Error: Unable to write out.\n"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.write_fails ? "write fails" : "write works");
		fs::remove(at("fifo"));
		ASSERT_EQ(mkfifo(at("fifo").c_str(), 0600), 0);
		std::vector<std::string> injects{"read:error=EIO:when=2"};
		if (c.write_fails)
			injects.push_back("write:error=ENOSPC");
		pid_t pid = start_injected(injects, {at("fifo"), at("out")},
		                           {"pw", "fifo", "out"});
		ASSERT_GT(pid, 0);
		int fd = open_fifo_writer(at("fifo"));
		ASSERT_GE(fd, 0) << "the command never opened its input";
		ASSERT_EQ(write(fd, first.data(), first.size()),
		          static_cast<ssize_t>(first.size()));
		// The second read, if made, fails without waiting for more.
		result r = finish_within(pid, 20, [&fd, pid] {
			close(fd);
			fd = -1;
			kill(-pid, SIGKILL);
		});
		if (fd >= 0)
			close(fd);
		EXPECT_EQ(r.status, 255);
		EXPECT_EQ(r.err, c.err);
		EXPECT_EQ(slurp(at("out")), c.kept);
	}
}

// No strace needed: a FIFO whose writer pauses between pieces makes the
// command's reads come back short, at sizes that straddle its blocks.
TEST_F(Command, ShortReadsOfAnySizeGiveTheExactOutput)
{
	const std::string pw = "odd key!";
	const std::size_t pieces[] = {1,     4095, 70001, xor_block_size - 3,
	                              1,     2,    xor_block_size + 7,
	                              12345, 1};
	std::string data;
	unsigned seed = 10;
	for (std::size_t n : pieces)
		data += noise(n, seed++);

	ASSERT_EQ(mkfifo(at("fifo").c_str(), 0600), 0);
	pid_t pid = start({"xorfile", pw, "fifo", "out"});
	ASSERT_GT(pid, 0);
	int fd = open_fifo_writer(at("fifo"));
	ASSERT_GE(fd, 0) << "the command never opened its input";
	std::size_t done = 0;
	for (std::size_t n : pieces) {
		if (!send_within(fd, data.substr(done, n)))
			break;
		done += n;
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	}
	close(fd);
	result r = finish(pid);
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(slurp(at("out")), xor_model(data, pw));
}

// Each call strace logged, in order: its name, the call as strace's
// inject option names it ("name:when=N", the Nth call of that name), its
// line, and where its arguments start in the line.
struct logged_call {
	std::string name, when, line;
	std::size_t args;
};

static std::vector<logged_call> logged_calls(const std::string &log)
{
	std::vector<logged_call> calls;
	std::map<std::string, int> seen;
	std::istringstream lines(log);
	for (std::string l; std::getline(lines, l);) {
		std::size_t open = l.find('(');
		if (open == std::string::npos)
			continue;
		std::size_t start = l.find_last_of(' ', open);
		start = start == std::string::npos ? 0 : start + 1;
		std::string name = l.substr(start, open - start);
		std::string when = name + ":when=" + std::to_string(++seen[name]);
		calls.push_back({name, when, l, open + 1});
	}
	return calls;
}

// A logged call ("name:when=N") as an inject option that fails it with
// error.
static std::string failing(std::string call, const char *error)
{
	return call.insert(call.find(':'), std::string(":error=") + error);
}

// The stat-family calls that look at a file already open, in order.
// Which calls the C library makes for stat and fstat differs between
// libraries; a descriptor's call is the one whose first argument strace -y
// shows as "N<path>".
static std::vector<std::string> descriptor_looks(const std::string &log)
{
	std::vector<std::string> looks;
	for (const logged_call &c : logged_calls(log)) {
		std::size_t digits =
		        c.line.find_first_not_of("0123456789", c.args);
		if (digits > c.args && digits < c.line.size() &&
		    c.line[digits] == '<')
			looks.push_back(c.when);
	}
	return looks;
}

// A failed look at a file already open is a failure to open it, and what
// the output held is kept: the input's own, made when it opens and again
// when the output opens, and the output's.
TEST_F(Fault, FailedLookAtAnOpenFileIsAnOpenFailure)
{
	const std::string old = "old output, longer";
	const std::string stats =
	        "?stat,?stat64,?newfstatat,?fstatat64,?statx,?fstat,?fstat64";
	struct {
		const char *what, *path;
		std::size_t nth;
		std::string err;
	} cases[] = {
	        {"the input, opened", "in", 0,
	         "Error: Unable to open in for reading.\n"},
	        {"the input, as the output opens", "in", 1,
	         "Error: Unable to open out for writing.\n"},
	        {"the output, opened", "out", 0,
	         "Error: Unable to open out for writing.\n"},
	};
	spit(at("in"), "new");
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		spit(at("out"), old);
		result t = finish_traced(
		        start_traced(at("log").string(), {at(c.path)},
		                     {"trace=" + stats}, {"pw", "in", "out"}));
		ASSERT_EQ(t.status, 0) << t.err;
		const std::string log = slurp(at("log"));
		std::vector<std::string> looks = descriptor_looks(log);
		ASSERT_GT(looks.size(), c.nth) << log;
		spit(at("out"), old);
		result r = run_injected(failing(looks[c.nth], "EIO"), at(c.path),
		                        {"pw", "in", "out"});
		EXPECT_EQ(r.status, 255);
		EXPECT_EQ(r.err, c.err);
		EXPECT_EQ(slurp(at("out")), old);
	}
}

// The first call of that name with text in its line; "" for none.  A C
// library may make calls of the same name on the same file for itself
// (musl's open sets FD_CLOEXEC again with fcntl), so a failure meant for
// one of the command's own is aimed at it.
static std::string call_with(const std::string &log, const std::string &name,
                             const std::string &text)
{
	for (const logged_call &c : logged_calls(log))
		if (c.name == name && c.line.find(text) != std::string::npos)
			return c.when;
	return "";
}

// With standard input closed, the input opens there and is moved above
// the standard three; a failure in that move is a failure to open it.
TEST_F(Fault, FailedMoveAboveTheStandardThreeIsAnOpenFailure)
{
	if (emulated())
		GTEST_SKIP() << "the emulator's own files take the free "
		                "descriptors";
	spit(at("in"), "data");
	const std::vector<std::string> closed{"sh", "-c", "exec \"$@\" <&-",
	                                      "sh"};
	// Uninjected, the same start works, and shows the two calls.
	result t = finish_traced(start_traced(at("log").string(), {at("in")},
	                                      {"trace=close,fcntl"},
	                                      {"pw", "in", "out"}, nullptr,
	                                      closed));
	ASSERT_EQ(t.status, 0) << t.err;
	EXPECT_EQ(slurp(at("out")), xor_model("data", "pw"));
	const std::string log = slurp(at("log"));
	const std::string move = call_with(log, "fcntl", "F_DUPFD_CLOEXEC");
	const std::string close0 = call_with(log, "close", "close(0<");
	ASSERT_FALSE(move.empty() || close0.empty()) << log;
	const std::vector<std::vector<std::string>> cases = {
	        {failing(close0, "EIO")},
	        {failing(move, "EMFILE")},
	        {failing(close0, "EIO"), failing(move, "EMFILE")},
	};
	for (const auto &injects : cases) {
		SCOPED_TRACE(injects[0] +
		             (injects.size() > 1 ? " and " + injects[1] : ""));
		fs::remove(at("out"));
		result r = finish_traced(start_injected(injects, {at("in")},
		                                        {"pw", "in", "out"},
		                                        nullptr, closed));
		EXPECT_EQ(r.status, 255);
		EXPECT_EQ(r.err, "Error: Unable to open in for reading.\n");
		EXPECT_FALSE(fs::exists(at("out")));
	}
}

// A non-blocking descriptor is waited on with poll: a wait that fails is
// a failure of that side, and one cut short by a signal is made again.
TEST_F(Fault, FailedWaitOnANonBlockingDescriptor)
{
	const std::string polls = "?poll,?ppoll";
	int in[2], out[2];
	ASSERT_EQ(pipe2(in, O_CLOEXEC | O_NONBLOCK), 0);
	ASSERT_EQ(pipe2(out, O_CLOEXEC | O_NONBLOCK), 0);
	const int r0 = in[0], w1 = out[1];
	auto streams = [r0, w1] {
		if (dup2(r0, 0) < 0 || dup2(w1, 1) < 0)
			return std::string("cannot dup");
		return std::string();
	};
	// Input: the pipe stays empty, and this process keeps its writer.
	result r = finish_traced(start_injected({polls + ":error=EIO"}, {},
	                                        {"pw", "/dev/stdin", "out"},
	                                        streams));
	EXPECT_EQ(r.status, 255);
	EXPECT_EQ(r.err, "Error: Unable to read /dev/stdin.\n");

	// Output: more than the pipe holds, with nobody reading.
	const std::string data = noise(300000, 9);
	spit(at("in"), data);
	r = finish_traced(start_injected({polls + ":error=EIO"}, {},
	                                 {"pw", "in", "/dev/stdout"}, streams));
	EXPECT_EQ(r.status, 255);
	EXPECT_EQ(r.err, "Error: Unable to write /dev/stdout.\n");
	char buf[65536];
	while (read(out[0], buf, sizeof buf) > 0) {
	}

	// Output again: the first wait is cut short, then the pipe drained
	// once the log shows it, and everything arrives.
	pid_t pid = start_injected({polls + ":error=EINTR:when=1"}, {},
	                           {"pw", "in", "/dev/stdout"}, streams, {},
	                           at("log").string());
	ASSERT_GT(pid, 0);
	bool cut = within(20, [this] {
		return slurp(at("log")).find("INJECTED") != std::string::npos;
	});
	std::string got;
	int st = 0;
	bool ended = within(20, [&] {
		ssize_t n;
		while ((n = read(out[0], buf, sizeof buf)) > 0)
			got.append(buf, static_cast<std::size_t>(n));
		return waitpid(pid, &st, WNOHANG) == pid;
	});
	if (!ended) {
		kill(-pid, SIGKILL);
		waitpid(pid, &st, 0);
	}
	r = collect(st);
	EXPECT_TRUE(cut) << "no wait was cut short: " << slurp(at("log"));
	EXPECT_TRUE(ended) << "still running after 20 s, " << got.size()
	                   << " bytes out";
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.err, "");
	EXPECT_TRUE(got == xor_model(data, "pw")) << got.size() << " bytes";
	for (int fd : {in[0], in[1], out[0], out[1]})
		close(fd);
}
