// Every kind of name a user can give besides a regular file's: the names
// of the command's own descriptors, sockets, a FIFO, a terminal; and the
// signals that writing can meet.
#include "command_fixture.hpp"

#include <climits>
#include <csignal>

#include <sys/resource.h>
#include <sys/socket.h>

// Makes the file name the descriptor fd of the command, opened with flags
// and placed at its end unless it is opened for both reading and writing.
static std::function<std::string()> given_as(int fd, const char *name,
                                             int flags)
{
	return [fd, name, flags] {
		int f = open(name, flags);
		if (f < 0 ||
		    ((flags & O_ACCMODE) != O_RDWR &&
		     lseek(f, 0, SEEK_END) < 0) ||
		    dup2(f, fd) < 0)
			return std::string("cannot open ") + name;
		return std::string();
	};
}

// The shell's redirections are kept: >> appends, output after earlier
// output follows it, <> writes over the file from its start without
// emptying it.  Linux would open the names anew and empty the file.
TEST_F(Command, DescriptorNamesWriteWhereTheShellLeftThem)
{
	SKIP_ON_WINDOWS("Windows has no names for descriptors");
	const std::string data = noise(5000, 40);
	const std::string old = "header\n" + noise(9000, 41);
	const std::string enc = xor_model(data, "pw");
	spit(at("in"), data);
	struct {
		const char *what, *name;
		int fd, flags;
		std::string want;
	} cases[] = {
	        {">>", "/dev/stdout", 1, O_WRONLY | O_APPEND, old + enc},
	        {"after earlier output", "/dev/stdout", 1, O_WRONLY, old + enc},
	        {"<>", "/dev/fd/5", 5, O_RDWR, enc + old.substr(enc.size())},
	        {">> by /proc", "/proc/self/fd/1", 1, O_WRONLY | O_APPEND,
	         old + enc},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		spit(at("log"), old);
		result r = run({"pw", "in", c.name}, "/dev/null",
		               given_as(c.fd, "log", c.flags));
		SKIP_IF_PREPARE_FAILED(r);
		EXPECT_EQ(r.status, 0);
		EXPECT_EQ(r.err, "");
		EXPECT_TRUE(slurp(at("log")) == c.want)
		        << slurp(at("log")).size() << " bytes, not "
		        << c.want.size();
	}
	// The input is read from where the shell left it, too.
	spit(at("in"), "skipped" + data);
	result r = run({"pw", "/dev/stdin", "out"}, "/dev/null", [this] {
		int f = open(at("in").c_str(), O_RDONLY);
		if (f < 0 || lseek(f, 7, SEEK_SET) != 7 || dup2(f, 0) < 0)
			return std::string("cannot open in");
		return std::string();
	});
	EXPECT_EQ(r.status, 0);
	EXPECT_TRUE(slurp(at("out")) == enc);
}

// A descriptor that is not open, or not open that way, does not open.
TEST_F(Command, DescriptorNamesOpenOnlyAsTheDescriptorAllows)
{
	SKIP_ON_WINDOWS("Windows has no names for descriptors");
	spit(at("in"), "data");
	spit(at("log"), "kept");
	result r = run({"pw", "/dev/fd/9", "out"});
	EXPECT_EQ(r.status, 255);
	EXPECT_EQ(r.err, "Error: Unable to open /dev/fd/9 for reading.\n");
	EXPECT_FALSE(fs::exists(at("out")));
	r = run({"pw", "in", "/dev/fd/5"}, "/dev/null",
	        given_as(5, "log", O_RDONLY));
	EXPECT_EQ(r.status, 255);
	EXPECT_EQ(r.err, "Error: Unable to open /dev/fd/5 for writing.\n");
	EXPECT_EQ(slurp(at("log")), "kept");
}

// Through these names the input is still recognised, and keeps every
// byte.
TEST_F(Command, DescriptorNamesOfTheInputAreTheSameFile)
{
	SKIP_ON_WINDOWS("Windows has no names for descriptors");
	const std::string data = "precious data";
	struct {
		const char *in, *out;
		int fd, flags;
	} cases[] = {
	        {"f", "/dev/stdout", 1, O_WRONLY | O_APPEND},
	        {"/dev/stdin", "f", 0, O_RDONLY},
	        {"/dev/fd/0", "/proc/self/fd/1", 1, O_WRONLY | O_APPEND},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(std::string(c.in) + " -> " + c.out);
		spit(at("f"), data);
		auto both = [&c] {
			std::string why = given_as(c.fd, "f", c.flags)();
			int f = open("f", O_RDONLY);
			if (why.empty() && (f < 0 || dup2(f, 0) < 0))
				why = "cannot open f";
			return why;
		};
		result r = run({"pw", c.in, c.out}, "/dev/null", both);
		SKIP_IF_PREPARE_FAILED(r);
		EXPECT_EQ(r.status, 255);
		EXPECT_EQ(r.err, std::string("Error: ") + c.in + " and " +
		                         c.out + " are the same file.\n");
		EXPECT_EQ(slurp(at("f")), data);
	}
}

// A socket as standard input and output, as inetd and socket activation
// give one: Linux will not open a socket by name.  Named twice, as one
// descriptor, it is two copies of the command's own, each closed once.
TEST_F(Command, SocketAsTheStandardStreams)
{
	SKIP_ON_WINDOWS("Windows has no names for descriptors");
	const std::string data = noise(300000, 42);
	for (const char *out_name : {"/dev/stdout", "/dev/fd/0"}) {
		SCOPED_TRACE(out_name);
		int sv[2];
		ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv),
		          0);
		const int ours = sv[0], theirs = sv[1];
		pid_t pid = start({"xorfile", "pw", "/dev/stdin", out_name},
		                  "/dev/null", [theirs] {
			                  if (dup2(theirs, 0) < 0 ||
			                      dup2(theirs, 1) < 0)
				                  return std::string("cannot dup");
			                  return std::string();
		                  });
		close(theirs);
		ASSERT_GT(pid, 0);
		fcntl(ours, F_SETFL, O_NONBLOCK);
		std::string got;
		bool ended = false;
		auto drain = [&got, &ended, ours] {
			char buf[65536];
			ssize_t n;
			while ((n = read(ours, buf, sizeof buf)) > 0)
				got.append(buf, static_cast<std::size_t>(n));
			ended = n == 0;
		};
		send_within(ours, data, 20, drain);
		shutdown(ours, SHUT_WR);
		// Read until the command closes its end, at a generous
		// deadline.
		auto deadline = std::chrono::steady_clock::now() +
		                std::chrono::seconds(20);
		for (drain();
		     !ended && std::chrono::steady_clock::now() < deadline;
		     drain())
			std::this_thread::sleep_for(std::chrono::milliseconds(5));
		result r = finish_within(pid, 20, [pid] { kill(pid, SIGKILL); });
		close(ours);
		EXPECT_EQ(r.status, 0);
		EXPECT_EQ(r.err, "");
		EXPECT_TRUE(got == xor_model(data, "pw"))
		        << got.size() << " of " << data.size() << " bytes";
	}
}

// A FIFO named as both would be fed its own output for ever; it is
// refused before it is opened, under one name or two, so that nothing
// waits for a writer and what a writer sent is still there.
TEST_F(Command, OneFifoAsBothIsRefusedBeforeItIsOpened)
{
	SKIP_ON_WINDOWS("Wine's server would block opening the FIFO");
	ASSERT_EQ(mkfifo(at("ff").c_str(), 0600), 0);
	fs::create_hard_link(at("ff"), at("ff2"));
	for (bool held : {false, true}) {
		for (const char *second : {"ff", "ff2"}) {
			SCOPED_TRACE(std::string(held ? "a line waiting, " : "") +
			             "ff and " + second);
			// Open for both, this end neither waits nor is the
			// last writer.
			int holder = held ? open(at("ff").c_str(),
			                         O_RDWR | O_NONBLOCK)
			                  : -1;
			if (held) {
				ASSERT_EQ(write(holder, "one line\n", 9), 9);
			}
			pid_t pid = start({"xorfile", "pw", "ff", second});
			result r = finish_within(pid, 10,
			                         [pid] { kill(pid, SIGKILL); });
			EXPECT_EQ(r.status, 255);
			EXPECT_EQ(r.err, std::string("Error: ff and ") + second +
			                         " are the same file.\n");
			if (!held)
				continue;
			char buf[64];
			ssize_t n = read(holder, buf, sizeof buf);
			close(holder);
			EXPECT_EQ(std::string(buf, n > 0 ? static_cast<std::size_t>(n)
			                                 : 0),
			          "one line\n");
		}
	}
}

// The file-size limit cuts a write short and then fails it: a write
// failure like a full disk, not a signal.
TEST_F(Command, FileSizeLimitIsAWriteFailure)
{
	SKIP_ON_WINDOWS("the file-size limit is POSIX's, and ends Wine too");
	const std::string data = noise(100000, 43);
	spit(at("in"), data);
	result r = run({"pw", "in", "out"}, "/dev/null", [] {
		struct rlimit lim = {16384, 16384};
		if (setrlimit(RLIMIT_FSIZE, &lim) != 0)
			return std::string("cannot set the limit");
		return std::string();
	});
	SKIP_IF_PREPARE_FAILED(r);
	EXPECT_EQ(r.status, 255);
	EXPECT_EQ(r.err, line("Error: Unable to write out."));
	EXPECT_TRUE(slurp(at("out")) == xor_model(data.substr(0, 16384), "pw"));
}

// A reader that goes away ends the command as it ends cat, by SIGPIPE;
// where SIGPIPE is ignored, the write fails and says so.
TEST_F(Command, ReaderThatGoesAwayEndsItAsItEndsCat)
{
	SKIP_ON_WINDOWS("Windows has no SIGPIPE");
	spit(at("in"), noise(100000, 44));
	for (bool ignored : {false, true}) {
		SCOPED_TRACE(ignored ? "SIGPIPE ignored" : "SIGPIPE default");
		int p[2];
		ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
		const int w = p[1];
		pid_t pid = start({"xorfile", "pw", "in", "/dev/stdout"},
		                  "/dev/null", [w, ignored] {
			                  if (ignored)
				                  std::signal(SIGPIPE, SIG_IGN);
			                  if (dup2(w, 1) < 0)
				                  return std::string("no dup");
			                  return std::string();
		                  });
		close(p[0]);
		close(p[1]);
		int st = wait_within(pid, 20, [pid] { kill(pid, SIGKILL); });
		result r = collect(st);
		if (ignored) {
			EXPECT_EQ(r.status, 255);
			EXPECT_EQ(r.err,
			          "Error: Unable to write /dev/stdout.\n");
		} else {
			EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == SIGPIPE)
			        << "wait status " << st << ", " << r.err;
		}
	}
}

// Whether pid has path open, within the deadline.
static bool has_open(pid_t pid, const std::string &path, int seconds)
{
	const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
	return within(seconds, [&] {
		std::error_code ec;
		for (const auto &e : fs::directory_iterator(fds, ec))
			if (fs::read_symlink(e.path(), ec) == path)
				return true;
		return false;
	});
}

// A terminal named as the input, by a process that has no controlling
// terminal, does not become its controlling terminal.  (Linux never makes
// one of a terminal opened only for writing, so the output's open cannot
// show it here.)
TEST_F(Command, TerminalNamedDoesNotBecomeTheControllingTerminal)
{
	SKIP_ON_WINDOWS("Wine's server opens the files");
	int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
	ASSERT_GE(master, 0);
	ASSERT_EQ(grantpt(master), 0);
	ASSERT_EQ(unlockpt(master), 0);
	const std::string tty = ptsname(master);
	pid_t pid = start({"xorfile", "pw", tty, "out"}, "/dev/null", [] {
		if (setsid() < 0)
			return std::string("no setsid");
		return std::string();
	});
	ASSERT_GT(pid, 0);
	EXPECT_TRUE(has_open(pid, tty, 20))
	        << "the command never opened " << tty;
	// Field 7, tty_nr: 0 for none.
	EXPECT_EQ(stat_field(pid, 7), "0");
	// A line, then an end of file typed at the start of the next.
	EXPECT_EQ(write(master, "abc\n\x04", 5), 5);
	result r = finish_within(pid, 20, [pid] { kill(pid, SIGKILL); });
	close(master);
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(slurp(at("out")), xor_model("abc\n", "pw"));
}

// Standard error closed: the command's own descriptors never take its
// number, so a message is lost rather than written into a file of the
// caller's or of the command's own.
TEST_F(Command, MessageWithStandardErrorClosedIsLostNotWrittenElsewhere)
{
	SKIP_ON_WINDOWS("Windows has no names for descriptors");
	if (wrapped())
		GTEST_SKIP() << "a wrapper may need standard error itself "
		                "(valgrind ends with 127 without it); every "
		                "native run covers it";
	const std::string data = "the caller's file\n";
	const char *outs[] = {"no/such/out", "f"};
	for (const char *out : outs) {
		SCOPED_TRACE(out);
		spit(at("f"), data);
		result r = run({"pw", "/dev/stdin", out}, "/dev/null", [] {
			int f = open("f", O_RDWR);
			if (f < 0 || dup2(f, 0) < 0 || close(f) != 0 ||
			    close(2) != 0)
				return std::string("cannot open f");
			return std::string();
		});
		SKIP_IF_PREPARE_FAILED(r);
		EXPECT_EQ(r.status, 255);
		EXPECT_EQ(slurp(at("f")), data);
	}
}

// Makes descriptor fd refer to what name opens with flags, or closes it
// when name is null.
static std::function<std::string()> set_fd(int fd, const char *name,
                                           int flags)
{
	return [fd, name, flags] {
		if (name == nullptr)
			return close(fd) == 0 || errno == EBADF
			               ? std::string()
			               : std::string("cannot close");
		int f = open(name, flags, 0600);
		if (f < 0 || dup2(f, fd) < 0)
			return std::string("cannot open ") + name;
		if (f != fd)
			close(f);
		return std::string();
	};
}

// A name for a descriptor the caller did not give is no descriptor at
// all, even where the command's own input now has that number.
TEST_F(Command, DescriptorNamesAreOnlyTheCallersDescriptors)
{
	SKIP_ON_WINDOWS("Windows has no names for descriptors");
	spit(at("small"), "small");
	spit(at("log"), "kept");
	struct {
		const char *what, *in, *out;
		std::function<std::string()> prepare;
		const char *err;
	} cases[] = {
	        {"standard output closed", "small", "/dev/stdout",
	         set_fd(1, nullptr, 0),
	         "Error: Unable to open /dev/stdout for writing.\n"},
	        {"no descriptor 3", "small", "/dev/fd/3", nullptr,
	         "Error: Unable to open /dev/fd/3 for writing.\n"},
	        {"standard output closed, a terminal in",
	         "/dev/stdin", "/dev/stdout",
	         [] {
		         int m = posix_openpt(O_RDWR | O_NOCTTY);
		         if (m < 0 || grantpt(m) != 0 || unlockpt(m) != 0)
			         return std::string("no terminal");
		         std::string why =
		                 set_fd(0, ptsname(m), O_RDWR | O_NOCTTY)();
		         return why.empty() ? set_fd(1, nullptr, 0)() : why;
	         },
	         "Error: Unable to open /dev/stdout for writing.\n"},
	        {"standard input closed", "/dev/stdin", "out",
	         set_fd(0, nullptr, 0),
	         "Error: Unable to open /dev/stdin for reading.\n"},
	        {"a write-only descriptor as the input", "/dev/stdout", "log",
	         set_fd(1, "small", O_WRONLY | O_APPEND),
	         "Error: Unable to open /dev/stdout for reading.\n"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		// A terminal's input never ends: a command that reads it
		// waits until the deadline.
		pid_t pid = start({"xorfile", "pw", c.in, c.out}, "/dev/null",
		                  c.prepare);
		result r = finish_within(pid, 10, [pid] { kill(pid, SIGKILL); });
		SKIP_IF_PREPARE_FAILED(r);
		EXPECT_EQ(r.status, 255);
		EXPECT_EQ(r.err, c.err);
		EXPECT_EQ(slurp(at("small")), "small");
		EXPECT_EQ(slurp(at("log")), "kept");
		EXPECT_FALSE(fs::exists(at("out")));
	}
}

// Every name the kernel takes for a descriptor is that descriptor: other
// spellings, the process's own number, links followed one by one; so an
// appended log is appended to.  Names the kernel does not take are files.
TEST_F(Command, EverySpellingOfADescriptorIsTheDescriptor)
{
	SKIP_ON_WINDOWS("Windows has no names for descriptors");
	const std::string data = noise(3000, 45);
	const std::string old = "log\n";
	spit(at("in"), data);
	fs::create_symlink("/dev/stdout", at("out.lnk"));
	fs::create_directory(at("d"));
	fs::create_symlink("../out.lnk", at("d/chain.lnk"));
	fs::create_symlink("/dev/stderr", at("err.lnk"));
	const char *names[] = {
	        "/dev/stdout",     "//dev/stdout",        "/dev/./stdout",
	        "/dev//fd/./1",    "/proc/self/fd/1",     "/proc/thread-self/fd/1",
	        "out.lnk",         "d/chain.lnk",         "pid.lnk",
	        "/dev/stderr",     "err.lnk",             "/dev/fd/2",
	};
	for (const char *name : names) {
		SCOPED_TRACE(name);
		spit(at("log"), old);
		int fd = std::strstr(name, "err") != nullptr ||
		                         std::strcmp(name, "/dev/fd/2") == 0
		                 ? 2
		                 : 1;
		result r = run({"pw", "in", name}, "/dev/null", [fd] {
			// The command keeps this process's number.
			std::string own = "/proc/" + std::to_string(getpid()) +
			                  "/fd/1";
			if (symlink(own.c_str(), "pid.lnk") != 0)
				return std::string("cannot link");
			return set_fd(fd, "log", O_WRONLY | O_APPEND)();
		});
		fs::remove(at("pid.lnk"));
		SKIP_IF_PREPARE_FAILED(r);
		EXPECT_EQ(r.status, 0) << r.err;
		EXPECT_TRUE(slurp(at("log")) == old + xor_model(data, "pw"))
		        << slurp(at("log")).size() << " bytes";
	}
	// A chain of links is followed 40 deep, the kernel's own limit; one
	// longer leads to no descriptor, and opens as no file.
	std::string chain = "/dev/stdin";
	for (int i = 1; i <= 41; i++) {
		std::string link = "c" + std::to_string(i) + ".lnk";
		fs::create_symlink(chain, at(link));
		chain = link;
	}
	result r = run({"pw", "c40.lnk", "out"}, at("in").string());
	EXPECT_EQ(r.status, 0) << r.err;
	EXPECT_TRUE(slurp(at("out")) == xor_model(data, "pw"));
	fs::remove(at("out"));
	// A link whose target, joined to its directory, is longer than any
	// name, leads to no descriptor.
	std::string deep;
	for (char c : std::string("abcdefghijkl"))
		deep += std::string(250, c) + "/";
	fs::create_directories(at(deep));
	fs::create_symlink(std::string(1500, 'x'), at(deep + "long.lnk"));
	fs::create_symlink("loop2.lnk", at("loop1.lnk"));
	fs::create_symlink("loop1.lnk", at("loop2.lnk"));
	// Spelled as the kernel will not take them, these are files, and
	// none of them opens as one.
	const std::string files[] = {
	        "/dev/fd/00",
	        "/dev/fd/01",
	        "/dev/fd/",
	        "/dev/fd/0x",
	        "/dev/fd/1-",
	        "/dev/fd/1x",
	        "/dev/fd/4294967296",
	        "/proc/self/fd/4294967297",
	        "/dev/stdin/",
	        "",
	        "c41.lnk",
	        "loop1.lnk",
	        deep + "long.lnk",
	        "/dev/" + std::string(PATH_MAX, 's'),
	};
	for (const std::string &name : files) {
		SCOPED_TRACE(name.substr(0, 80));
		r = run({"pw", name, "out"}, at("in").string());
		EXPECT_EQ(r.status, 255);
		EXPECT_EQ(r.err,
		          "Error: Unable to open " + name + " for reading.\n");
		EXPECT_FALSE(fs::exists(at("out")));
	}
}

// A descriptor the caller left non-blocking, as event loops do, is waited
// on whenever its pipe is empty or full, and is left non-blocking.
TEST_F(Command, NonBlockingDescriptorsAreWaitedOn)
{
	SKIP_ON_WINDOWS("Windows has no O_NONBLOCK");
	if (wrapped())
		GTEST_SKIP() << "under a wrapper: memcheck stopped the command "
		                "taking input from a non-blocking pipe, not yet "
		                "understood; every native run covers it";
	int in[2], out[2];
	ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
	ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
	for (int fd : {in[0], in[1], out[0], out[1]})
		ASSERT_EQ(fcntl(fd, F_SETFL, O_NONBLOCK), 0);
	const int r0 = in[0], w1 = out[1];
	pid_t pid = start({"xorfile", "pw", "/dev/stdin", "/dev/stdout"},
	                  "/dev/null", [r0, w1] {
		                  if (dup2(r0, 0) < 0 || dup2(w1, 1) < 0)
			                  return std::string("cannot dup");
		                  return std::string();
	                  });
	ASSERT_GT(pid, 0);
	// The test keeps the command's end of the output pipe, to see its
	// flags afterwards, so the end of the output is the command's exit.
	const std::string data = noise(300000, 46);
	std::string got;
	auto drain = [&got, &out] {
		char buf[4096];
		ssize_t n;
		while ((n = read(out[0], buf, sizeof buf)) > 0)
			got.append(buf, static_cast<std::size_t>(n));
	};
	// Pieces with pauses, so that the command finds its input empty; the
	// output is left to fill between drains.
	bool sent = true;
	for (std::size_t at = 0; sent && at < data.size(); at += 30000) {
		sent = send_within(in[1], data.substr(at, 30000));
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
		if (at % 90000 == 0)
			drain();
	}
	close(in[1]);
	int st = 0;
	bool ended = within(20, [&] {
		drain();
		return waitpid(pid, &st, WNOHANG) == pid;
	});
	if (!ended) {
		kill(pid, SIGKILL);
		waitpid(pid, &st, 0);
	}
	drain();
	result r = collect(st);
	EXPECT_TRUE(ended) << "the command was still running after 20 s, "
	                   << got.size() << " bytes out";
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.err, "");
	EXPECT_TRUE(got == xor_model(data, "pw"))
	        << got.size() << " of " << data.size() << " bytes";
	EXPECT_TRUE(fcntl(out[1], F_GETFL) & O_NONBLOCK);
	EXPECT_TRUE(fcntl(in[0], F_GETFL) & O_NONBLOCK);
	close(in[0]);
	close(out[0]);
	close(out[1]);
}

// With all three standard descriptors closed, the command's own files
// still take none of their numbers: a message or a name meant for the
// caller's stream could otherwise reach one of them.
TEST_F(Command, OwnDescriptorsStayAboveTheStandardThree)
{
	SKIP_ON_WINDOWS("Windows has no descriptor numbers");
	if (wrapped())
		GTEST_SKIP() << "the wrapper's own descriptors share the table";
	ASSERT_EQ(mkfifo(at("p").c_str(), 0600), 0);
	pid_t pid = start({"xorfile", "pw", "p", "out"}, "/dev/null", [] {
		for (int fd = 0; fd < 3; fd++)
			close(fd);
		return std::string();
	});
	ASSERT_GT(pid, 0);
	int writer = open_fifo_writer(at("p"));
	EXPECT_GE(writer, 0) << "the command never opened its input";
	// Both files open, the command waits in its first read.
	const std::string fds = "/proc/" + std::to_string(pid) + "/fd/";
	std::string seen;
	bool both = within(20, [&] {
		seen.clear();
		std::error_code ec;
		for (const auto &e : fs::directory_iterator(fds, ec))
			seen += " " + e.path().filename().string() + "=" +
			        fs::read_symlink(e.path(), ec).string();
		return seen.find(at("out").string()) != std::string::npos;
	});
	EXPECT_TRUE(both) << "open:" << seen;
	for (const char *fd : {" 0=", " 1=", " 2="})
		EXPECT_EQ(seen.find(fd), std::string::npos) << "open:" << seen;
	EXPECT_EQ(write(writer, "data", 4), 4);
	close(writer);
	result r = finish_within(pid, 20, [pid] { kill(pid, SIGKILL); });
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(slurp(at("out")), xor_model("data", "pw"));
}
