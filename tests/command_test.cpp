// The built command as a black box: argument vectors, messages, files.
#include "command_fixture.hpp"

#include <sched.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/syscall.h>

// The program's full path as the system reports it: under Wine, the Unix
// path on drive Z: with backslashes.
static std::string usage(const fs::path &program = exe)
{
	std::string path = fs::canonical(program).string();
	if (target_windows()) {
		std::replace(path.begin(), path.end(), '/', '\\');
		path = "Z:" + path;
	}
	return line("Usage: " + path + " password input_file output_file.");
}

static std::string full_device()
{
	return target_windows() ? "Z:\\dev\\full" : "/dev/full";
}

TEST_F(Command, WrongArgumentCountPrintsUsageAndTouchesNoFile)
{
	const std::vector<std::vector<std::string>> argvs = {
		{},
		{"typed-name"},
		{"typed-name", "pw"},
		{"typed-name", "pw", "in"},
		{"typed-name", "pw", "in", "out", "extra"},
		{"typed-name", "pw", "in", "out", "extra", "more"},
		{"typed-name", "", "in", "new", "x"},
	};
	spit(at("in"), "keep me");
	spit(at("out"), "old output");
	for (const auto &argv : argvs) {
		SCOPED_TRACE("argc " + std::to_string(argv.size()));
		result r = finish(start(argv));
		EXPECT_EQ(r.status, 255);
		EXPECT_EQ(r.err, usage());
		EXPECT_EQ(r.out, "");
		EXPECT_EQ(listing(), (std::vector<std::string>{"in", "out"}));
		EXPECT_EQ(slurp(at("out")), "old output");
	}
}

// Longer than Windows' old 260-character limit, which a fixed buffer
// would cut short.
TEST_F(Command, UsageNamesALongProgramPathInFull)
{
	fs::path deep = dir;
	for (char c : std::string("abcdef"))
		deep /= std::string(60, c);
	fs::create_directories(deep);
	fs::path copy = deep / fs::path(exe).filename();
	fs::copy_file(exe, copy);
	result r = finish(start({copy.string()}, "/dev/null", nullptr,
	                        copy.string()));
	EXPECT_EQ(r.status, 255);
	EXPECT_EQ(r.err, usage(copy));
	EXPECT_GT(r.err.size(), 400u);

	// The path is the module's own, whatever the caller put first on the
	// command line.
	if (!target_windows())
		return;
	const char *spawner = std::getenv("XORFILE_WIN_SPAWN");
	ASSERT_NE(spawner, nullptr) << "XORFILE_WIN_SPAWN names win_spawn.exe";
	r = finish(start({"win_spawn", "--argv0", "other.exe", copy.string()},
	                 "/dev/null", nullptr, spawner));
	EXPECT_EQ(r.status, 255);
	EXPECT_EQ(r.err, usage(copy));
}

TEST_F(Command, EmptyPasswordIsRefusedBeforeAnyFileIsOpened)
{
	spit(at("in"), "data");
	spit(at("out"), "old output");
	const std::pair<std::string, std::string> cases[] = {
		{"in", "out"}, {"in", "new"}, {"missing", "out"}};
	for (const auto &[in, out] : cases) {
		SCOPED_TRACE(in + " -> " + out);
		result r = run({"", in, out});
		EXPECT_EQ(r.status, 255);
		EXPECT_EQ(r.err, line("Error: The password must not be empty."));
		EXPECT_EQ(r.out, "");
	}
	EXPECT_EQ(listing(), (std::vector<std::string>{"in", "out"}));
	EXPECT_EQ(slurp(at("out")), "old output");
}

// Opening a FIFO that has no writer blocks: a password check moved after
// the open of the input would hang here instead of answering at once.
TEST_F(Command, EmptyPasswordIsRefusedWithoutWaitingOnTheInput)
{
	SKIP_ON_WINDOWS("Wine's server would block opening the FIFO");
	ASSERT_EQ(mkfifo(at("fifo").c_str(), 0600), 0);
	pid_t pid = start({"xorfile", "", "fifo", "out"});
	ASSERT_GT(pid, 0);
	result r = finish_within(pid, 20, [&] {
		int fd = open_fifo_writer(at("fifo"), 1);
		if (fd >= 0)
			close(fd);
	});
	EXPECT_EQ(r.status, 255);
	EXPECT_EQ(r.err, line("Error: The password must not be empty."));
	EXPECT_FALSE(fs::exists(at("out")));
}

TEST_F(Command, OpenFailuresNameTheFileAndLeaveTheOutputAlone)
{
	spit(at("in"), "data");
	spit(at("out"), "old output");
	fs::create_directory(at("d"));
	struct {
		std::string in, out, err;
	} cases[] = {
		{"missing", "out",
		 "Error: Unable to open missing for reading."},
		{"missing", "created?",
		 "Error: Unable to open missing for reading."},
		{"d", "out", "Error: Unable to open d for reading."},
		{"in", "nodir/out",
		 "Error: Unable to open nodir/out for writing."},
		{"in", "d", "Error: Unable to open d for writing."},
		{"no such %s %n file", "out",
		 "Error: Unable to open no such %s %n file for reading."},
		{"in", "d/%x/%s out",
		 "Error: Unable to open d/%x/%s out for writing."},
		{"\xce\xb1\xce\xb2\xce\xb3 \xe4\xb8\xad\xe6\x96\x87 \xf0\x9f\x98\x80", "out",
		 "Error: Unable to open \xce\xb1\xce\xb2\xce\xb3 \xe4\xb8\xad\xe6\x96\x87 "
		 "\xf0\x9f\x98\x80 for reading."},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.in + " -> " + c.out);
		result r = run({"pw", c.in, c.out});
		EXPECT_EQ(r.status, 255);
		EXPECT_EQ(r.err, line(c.err));
		EXPECT_EQ(r.out, "");
		EXPECT_EQ(slurp(at("out")), "old output");
		EXPECT_EQ(slurp(at("in")), "data");
		EXPECT_EQ(listing(),
		          (std::vector<std::string>{"d", "in", "out"}));
		EXPECT_TRUE(fs::is_empty(at("d")));
	}
}

TEST_F(Command, EnciphersSilentlyAndDeciphersBack)
{
	spit(at("plain"), "ABCDEFG");
	result r = run({"abc", "plain", "secret"});
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.out, "");
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(slurp(at("secret")), xor_model("ABCDEFG", "abc"));

	r = run({"abc", "secret", "back"});
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(slurp(at("back")), "ABCDEFG");
}

TEST_F(Command, LargeBinaryFileRoundTrips)
{
	// Several blocks and a tail, every byte value, an odd key length.
	std::string data = noise(3 * xor_block_size + 4321, 1);
	// UTF-8, so that Windows takes the same bytes from its UTF-16.
	std::string key = "\x01\xc3\xbf\x1a\r\n key";
	spit(at("plain"), data);
	ASSERT_EQ(run({key, "plain", "secret"}).status, 0);
	EXPECT_EQ(slurp(at("secret")), xor_model(data, key));
	ASSERT_EQ(run({key, "secret", "back"}).status, 0);
	EXPECT_EQ(slurp(at("back")), data);
}

TEST_F(Command, OutputIsEmptiedOrCreatedAndEndsAsLongAsTheInput)
{
	spit(at("empty"), "");
	spit(at("short"), "abc");
	spit(at("long"), std::string(100000, 'z'));
	spit(at("out"), std::string(5000, 'o'));

	ASSERT_EQ(run({"pw", "short", "out"}).status, 0);
	EXPECT_EQ(slurp(at("out")), xor_model("abc", "pw"));

	ASSERT_EQ(run({"pw", "empty", "out"}).status, 0);
	EXPECT_TRUE(fs::exists(at("out")));
	EXPECT_EQ(fs::file_size(at("out")), 0u);

	ASSERT_EQ(run({"pw", "empty", "new"}).status, 0);
	EXPECT_TRUE(fs::exists(at("new")));
	EXPECT_EQ(fs::file_size(at("new")), 0u);
}

// 0666 less the umask, as a Unix tool creates files; a new output whose
// mode the umask leaves unwritable is still written through its open.
TEST_F(Command, NewOutputModeIsOpenModeLessUmask)
{
	SKIP_ON_WINDOWS("Windows files have no Unix mode");
	spit(at("in"), "abc");
	const std::pair<mode_t, mode_t> cases[] = {
		{022, 0644}, {0, 0666}, {077, 0600}, {0277, 0400}};
	for (const auto &[mask, mode] : cases) {
		SCOPED_TRACE("umask " + std::to_string(mask));
		fs::remove(at("new"));
		result r = run({"pw", "in", "new"}, "/dev/null", [mask = mask] {
			umask(mask);
			return std::string();
		});
		EXPECT_EQ(r.status, 0);
		EXPECT_EQ(r.err, "");
		struct stat st;
		ASSERT_EQ(stat(at("new").c_str(), &st), 0);
		EXPECT_EQ(st.st_mode & 07777, mode);
		EXPECT_EQ(slurp(at("new")), xor_model("abc", "pw"));
	}
}

// The output is only written, so its owner needs no read permission on it.
TEST_F(Command, WriteOnlyOutputIsWritten)
{
	SKIP_ON_WINDOWS("privileges are dropped with setuid");
	if (geteuid() != 0)
		GTEST_SKIP() << "needs root, to run the command as another user";
	fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read |
	                             fs::perms::group_exec |
	                             fs::perms::others_read |
	                             fs::perms::others_exec);
	spit(at("in"), "secret text");
	spit(at("out"), "old output, longer than the new");
	ASSERT_EQ(chown(at("out").c_str(), 65534, 65534), 0);
	ASSERT_EQ(chmod(at("out").c_str(), 0222), 0);
	// A copy the other user can reach, wherever the build tree is.
	fs::copy_file(exe, at("xorfile"));
	result r = finish(start(
	        {"xorfile", "pw", "in", "out"}, "/dev/null",
	        [] {
		        if (setgid(65534) != 0 || setuid(65534) != 0)
			        return std::string("cannot switch to user 65534");
		        return std::string();
	        },
	        at("xorfile").string()));
	SKIP_IF_PREPARE_FAILED(r);
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(slurp(at("out")), xor_model("secret text", "pw"));
}

TEST_F(Command, ArgumentsAreTakenAsTheyStand)
{
	const std::string in = "my file %s %n.txt", out = "out %d.bin";
	spit(at(in), "hello world");
	spit(at("-n"), "dash");
	struct {
		std::string pw, in, out;
	} cases[] = {
		{"pass word", in, out},
		{"-n", "-n", "--"},
		{"%s%n", in, "%n"},
		{"p\xc3\xa4ss w\xc3\xb6rd \xe2\x9c\x93\xf0\x9f\x98\x80",
		 in, "\xce\xb5\xce\xbb\xce\xbb\xce\xb7\xce\xbd\xce\xb9\xce\xba\xce\xac.xor"},
		{"\xe4\xb8\xad\xe6\x96\x87", "\xce\xb5\xce\xbb\xce\xbb\xce\xb7\xce\xbd\xce\xb9\xce\xba\xce\xac.xor",
		 "\xe4\xb8\xad \xf0\x9f\x98\x80.bin"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.pw + " " + c.in + " " + c.out);
		result r = run({c.pw, c.in, c.out});
		EXPECT_EQ(r.status, 0);
		EXPECT_EQ(r.err, "");
		EXPECT_EQ(slurp(at(c.out)), xor_model(slurp(at(c.in)), c.pw));
	}
}

TEST_F(Command, SameFileIsRefusedAndKeepsEveryByte)
{
	const std::string data = "precious data";
	spit(at("f"), data);
	fs::create_symlink("f", at("sym"));
	fs::create_hard_link(at("f"), at("hard"));
	std::vector<std::pair<std::string, std::string>> cases = {
		{"f", "f"}, {"f", "./f"}, {"f", "sym"},
		{"sym", "f"}, {"f", "hard"}, {"hard", "sym"},
		{"f", (dir / "f").string()},
	};
	// Windows names ignore case, and take either slash.
	if (target_windows())
		cases.insert(cases.end(), {{"f", "F"}, {"HARD", ".\\f"}});
	for (const auto &[in, out] : cases) {
		SCOPED_TRACE(in + " -> " + out);
		result r = run({"pw", in, out});
		EXPECT_EQ(r.status, 255);
		EXPECT_EQ(r.err, line("Error: " + in + " and " + out +
		                      " are the same file."));
		EXPECT_EQ(r.out, "");
		EXPECT_EQ(slurp(at("f")), data);
	}
}

// A file its user may not write, named as both, is still called the
// same file, not one that cannot be opened for writing.
TEST_F(Command, SameFileIsRecognisedWhenItCannotBeWritten)
{
	spit(at("f"), "read-only data");
	fs::permissions(at("f"), fs::perms::owner_read | fs::perms::group_read |
	                                 fs::perms::others_read);
	// Root writes whatever the mode says: run the command as another
	// user, from a copy that user can reach.
	prepare_fn as_other_user = nullptr;
	std::string program = exe;
	if (geteuid() == 0 && !target_windows()) {
		fs::permissions(dir, fs::perms::owner_all |
		                             fs::perms::group_read |
		                             fs::perms::group_exec |
		                             fs::perms::others_read |
		                             fs::perms::others_exec);
		fs::copy_file(exe, at("xorfile"));
		program = at("xorfile").string();
		as_other_user = [] {
			if (setgid(65534) != 0 || setuid(65534) != 0)
				return std::string(
				        "cannot switch to user 65534");
			return std::string();
		};
	}
	// The look by name follows a symbolic link, as the open would.
	fs::create_symlink("f", at("link"));
	for (const char *out : {"f", "link"}) {
		SCOPED_TRACE(out);
		result r = finish(start({"xorfile", "pw", "f", out}, "/dev/null",
		                        as_other_user, program));
		SKIP_IF_PREPARE_FAILED(r);
		EXPECT_EQ(r.status, 255);
		EXPECT_EQ(r.err, line(std::string("Error: f and ") + out +
		                      " are the same file."));
		EXPECT_EQ(slurp(at("f")), "read-only data");
	}
}

TEST_F(Command, SpecialFilesAreNotComparedAsTheSameFile)
{
	result r = run({"pw", "/dev/null", "/dev/null"});
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.err, "");

	SKIP_ON_WINDOWS("/dev/stdin is opened by Wine's server, not the command");
	// Standard input and output as the named files; the output lands in
	// the file standard output was sent to.
	spit(at("data"), "through stdio");
	r = run({"pw", "/dev/stdin", "/dev/stdout"}, at("data").string());
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(r.out, xor_model("through stdio", "pw"));
}

// A device is written in place from its first byte: neither appended to
// (which a block device refuses at its end) nor emptied.
TEST_F(Command, BlockDeviceIsWrittenFromItsStart)
{
	SKIP_ON_WINDOWS("loop devices are Linux's");
	if (geteuid() != 0)
		GTEST_SKIP() << "needs root, to set up a loop device";
	spit(at("disk"), std::string(64 * 1024, 'o'));
	int ctl = open("/dev/loop-control", O_RDWR | O_CLOEXEC);
	int n = ctl >= 0 ? ioctl(ctl, LOOP_CTL_GET_FREE) : -1;
	const std::string dev = "/dev/loop" + std::to_string(n);
	int backing = open(at("disk").c_str(), O_RDWR | O_CLOEXEC);
	int loop = n >= 0 ? open(dev.c_str(), O_RDWR | O_CLOEXEC) : -1;
	bool attached = loop >= 0 && ioctl(loop, LOOP_SET_FD, backing) == 0;
	const std::string why = std::strerror(errno);
	if (ctl >= 0)
		close(ctl);
	close(backing);
	if (!attached) {
		if (loop >= 0)
			close(loop);
		GTEST_SKIP() << "no loop device here: " << why;
	}

	const std::string data = noise(1000, 5);
	spit(at("in"), data);
	result r = run({"pw", "in", dev});
	std::string written(4096, '\0');
	ssize_t got = pread(loop, written.data(), written.size(), 0);
	ioctl(loop, LOOP_CLR_FD);
	close(loop);

	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.err, "");
	ASSERT_EQ(got, 4096);
	EXPECT_EQ(written.substr(0, 1000), xor_model(data, "pw"));
	EXPECT_EQ(written.substr(1000), std::string(3096, 'o'));
}

TEST_F(Command, FullDiskIsAWriteError)
{
	spit(at("in"), std::string(1000, 'a'));
	result r = run({"pw", "in", full_device()});
	EXPECT_EQ(r.status, 255);
	EXPECT_EQ(r.err, line("Error: Unable to write " + full_device() + "."));
	EXPECT_EQ(r.out, "");

	// Nothing to write, so nothing failed.
	spit(at("empty"), "");
	r = run({"pw", "empty", full_device()});
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.err, "");
}

TEST_F(Command, ReadErrorIsReportedNotTakenForTheEnd)
{
	// Reading our own memory at offset 0, which is unmapped, gives EIO.
	result r = run({"pw", "/proc/self/mem", "out"});
	EXPECT_EQ(r.status, 255);
	EXPECT_EQ(r.err, line("Error: Unable to read /proc/self/mem."));
	EXPECT_EQ(r.out, "");
	EXPECT_EQ(slurp(at("out")), "");

	r = run({"pw", "/proc/self/mem", full_device()});
	EXPECT_EQ(r.status, 255);
	EXPECT_EQ(r.err, line("Error: Unable to read /proc/self/mem."));
}

// Whether the process at proc (a /proc/PID directory), running the command
// itself, sleeps in one of the system calls nrs within the deadline.
static bool blocked_in(const std::string &proc, std::vector<long> nrs,
                       int seconds)
{
	return within(seconds, [&] {
		std::error_code ec;
		std::istringstream line(slurp(proc + "/syscall"));
		long nr = -1;
		line >> nr;
		return std::find(nrs.begin(), nrs.end(), nr) != nrs.end() &&
		       fs::read_symlink(proc + "/exe", ec) == fs::canonical(exe);
	});
}

// The system calls that open a file: glibc's open() is openat, musl's
// open where the system has it.
static const std::vector<long> open_calls = {
#ifdef SYS_open
        SYS_open,
#endif
        SYS_openat};

// Without /proc (a chroot, a container, or a system that has none) the
// usage line still gives the full path, found as the shell found the
// program; failing that, the name it was started by, or its own name.
TEST_F(Command, UsageNamesTheFullPathWithoutProc)
{
	SKIP_ON_WINDOWS("/proc is Linux's");
#ifdef XORFILE_SANITIZED
	GTEST_SKIP() << "the sanitizer's runtime needs /proc";
#endif
	if (wrapped())
		GTEST_SKIP() << "the wrapper needs /proc or answers for it";
	const std::string name = fs::path(exe).filename().string();
	const std::string bin = fs::path(exe).parent_path().string();
	struct {
		std::string argv0, path_list, want;
	} cases[] = {
	        {name, bin + ":/usr/bin:/bin", usage()},
	        {"typed-name", "/usr/bin:/bin",
	         line("Usage: typed-name password input_file output_file.")},
	        {"", bin,
	         line("Usage: xorfile password input_file output_file.")},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE("argv[0] \"" + c.argv0 + "\", PATH " +
		             c.path_list);
		const std::string path_list = c.path_list;
		result r = finish(start({c.argv0}, "/dev/null", [path_list] {
			if (unshare(CLONE_NEWNS) != 0 ||
			    mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE,
			          nullptr) != 0 ||
			    mount("tmpfs", "/proc", "tmpfs", 0, "size=1m") != 0)
				return std::string("mount namespaces are not "
				                   "allowed here: ") +
				       std::strerror(errno);
			if (fs::exists("/proc/self/exe"))
				return std::string("/proc is still there");
			setenv("PATH", path_list.c_str(), 1);
			return std::string();
		}));
		SKIP_IF_PREPARE_FAILED(r);
		EXPECT_EQ(r.status, 255);
		EXPECT_EQ(r.err, c.want);
	}
}

// A FIFO holds the command in its open of the input; the password must be
// gone from its command line by then.
TEST_F(Command, PasswordIsBlankedInTheProcessList)
{
	SKIP_ON_WINDOWS("see PasswordIsBlankedInTheWindowsCommandLine");
	if (wrapped())
		GTEST_SKIP() << "the process list shows the wrapper's arguments";
	const std::string pw = "hunter2-secret";
	ASSERT_EQ(mkfifo(at("fifo").c_str(), 0600), 0);
	pid_t pid = start({"xorfile", pw, "fifo", "out"});
	ASSERT_GT(pid, 0);

	// Read while the open still waits for a writer: once one connects,
	// the password would be gone whatever the order.
	const std::string proc = "/proc/" + std::to_string(pid);
	ASSERT_TRUE(blocked_in(proc, open_calls, 20))
	        << "the command never waited in the open of its input";
	std::string cmdline = slurp(proc + "/cmdline");
	EXPECT_EQ(cmdline.find(pw), std::string::npos) << cmdline;
	EXPECT_EQ(cmdline,
	          std::string("xorfile\0", 8) + std::string(pw.size(), '\0') +
	                  std::string("\0fifo\0out\0", 10));

	int fd = open_fifo_writer(at("fifo"));
	ASSERT_GE(fd, 0) << "the command never opened its input";
	ASSERT_EQ(write(fd, "piped", 5), 5);
	close(fd);
	result r = finish(pid);
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(slurp(at("out")), xor_model("piped", pw));
}

// Inode numbers repeat across filesystems: two fresh tmpfs mounts give
// their first files the same one.  Only the device and inode together
// name a file.
TEST_F(Command, SameInodeOnAnotherFilesystemIsAnotherFile)
{
	SKIP_ON_WINDOWS("Wine's server opens files outside the namespace");
	fs::create_directory(at("a"));
	fs::create_directory(at("b"));
	result r = run({"pw", "a/f", "b/f"}, "/dev/null", [] {
		if (unshare(CLONE_NEWNS) != 0 ||
		    mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE,
		          nullptr) != 0 ||
		    mount("tmpfs", "a", "tmpfs", 0, "size=1m") != 0 ||
		    mount("tmpfs", "b", "tmpfs", 0, "size=1m") != 0)
			return std::string("mount namespaces are not allowed "
			                   "here: ") +
			       std::strerror(errno);
		spit("a/f", "input on the first filesystem");
		spit("b/f", "output on the second, to be replaced");
		struct stat sa, sb;
		if (stat("a/f", &sa) != 0 || stat("b/f", &sb) != 0 ||
		    sa.st_ino != sb.st_ino || sa.st_dev == sb.st_dev)
			return std::string("the two files did not get the "
			                   "same inode number");
		return std::string();
	});
	SKIP_IF_PREPARE_FAILED(r);
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.err, "");
}

TEST_F(Command, OutOfMemoryIsReportedBeforeAnyFileIsOpened)
{
	SKIP_ON_WINDOWS("the allocation is failed through LD_PRELOAD");
#ifdef XORFILE_SANITIZED
	GTEST_SKIP() << "the sanitizer's allocator stands in for malloc";
#endif
#ifdef XORFILE_STATIC
	GTEST_SKIP() << "the command is linked statically: no LD_PRELOAD";
#endif
	if (wrapped() && !emulated())
		GTEST_SKIP() << "the wrapper replaces malloc itself";
	// A length nothing else in the process is likely to allocate.
	const std::string pw(4093, 'p');
	spit(at("in"), "data");
	result r = run({pw, "in", "out"}, "/dev/null", [] {
		// Through the emulator, to the program it runs, not to
		// the emulator itself.
		const char *var = emulated() ? "QEMU_SET_ENV" : "LD_PRELOAD";
		std::string value = emulated() ? std::string("LD_PRELOAD=") +
		                                         XORFILE_FAIL_MALLOC_LIB
		                               : XORFILE_FAIL_MALLOC_LIB;
		setenv("XORFILE_FAIL_MALLOC", "4093", 1);
		setenv(var, value.c_str(), 1);
		return std::string();
	});
	EXPECT_EQ(r.status, 255);
	EXPECT_EQ(r.err, "Error: Out of memory.\n");
	EXPECT_EQ(r.out, "");
	EXPECT_EQ(listing(), (std::vector<std::string>{"in"}));
}

// The key is the password's UTF-8 bytes on every system, so a file
// enciphered on one deciphers on another: the expected bytes here are the
// same for every build.
TEST_F(Command, NonAsciiPasswordGivesTheSameBytesEverywhere)
{
	std::string data;
	for (int i = 0; i < 3 * 256; i++)
		data += static_cast<char>(i);
	const std::string pw = "p\xc3\xa4ss \xce\xbb \xe4\xb8\xad \xf0\x9f\x98\x80";
	const unsigned char key[] = {'p',  0xc3, 0xa4, 's',  's',  ' ',
	                             0xce, 0xbb, ' ',  0xe4, 0xb8, 0xad,
	                             ' ',  0xf0, 0x9f, 0x98, 0x80};
	ASSERT_EQ(pw, std::string(key, key + sizeof key));
	std::string want = data;
	for (std::size_t i = 0; i < want.size(); i++)
		want[i] = static_cast<char>(want[i] ^ key[i % sizeof key]);
	spit(at("plain"), data);
	result r = run({pw, "plain", "secret"});
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(slurp(at("secret")), want);
	// The known answer's first bytes, so that a model fault cannot hide.
	EXPECT_EQ(slurp(at("secret")).substr(0, 4), "p\xc2\xa6p");
}

// At each length boundary of UTF-8 the key is the same bytes on every
// system, and a name with the character opens: through Wine's own
// conversion of the arguments and, on Windows, from UTF-16 units given
// directly.
TEST_F(Command, CharactersAtEachUtf8BoundaryAreTheSameBytesEverywhere)
{
	const struct {
		const char *utf8, *units;
	} chars[] = {
	        {"\x7f", "\\u007f"},
	        {"\xc2\x80", "\\u0080"},
	        {"\xdf\xbf", "\\u07ff"},
	        {"\xe0\xa0\x80", "\\u0800"},
	        {"\xed\x9f\xbf", "\\ud7ff"},
	        {"\xee\x80\x80", "\\ue000"},
	        {"\xef\xbf\xbd", "\\ufffd"},
	        {"\xf0\x90\x80\x80", "\\ud800\\udc00"},
	        {"\xf4\x8f\xbf\xbf", "\\udbff\\udfff"},
	};
	const char *spawner = std::getenv("XORFILE_WIN_SPAWN");
	const std::string data = noise(1000, 11);
	for (const auto &c : chars) {
		const std::string key = std::string("k") + c.utf8;
		SCOPED_TRACE(key);
		const std::string in = std::string("in-") + c.utf8;
		const std::string out = std::string("out-") + c.utf8;
		spit(at(in), data);
		result r = run({key, in, out});
		EXPECT_EQ(r.status, 0);
		EXPECT_EQ(r.err, "");
		EXPECT_EQ(slurp(at(out)), xor_model(data, key));
		fs::remove(at(out));
		if (!target_windows())
			continue;
		ASSERT_NE(spawner, nullptr);
		r = finish(start({"win_spawn", exe, std::string("k") + c.units,
		                  std::string("in-") + c.units,
		                  std::string("out-") + c.units},
		                 "/dev/null", nullptr, spawner));
		EXPECT_EQ(r.status, 0);
		EXPECT_EQ(r.err, "");
		EXPECT_EQ(slurp(at(out)), xor_model(data, key));
	}
}

// Folders nested past the 260 characters that Windows once allowed a
// path: the names open by their absolute path, relative to the current
// folder, and with forward slashes.  On Windows each reaches the system in
// its \\?\ form, the full path; Wine's trace of CreateFileW shows it.
TEST_F(Command, NamesPastTheOldPathLimitOpen)
{
	std::string rel;
	for (char c : std::string("abcde"))
		rel += std::string(60, c) + "/";
	fs::create_directories(at(rel));
	const auto native = [](std::string s) {
		if (target_windows())
			std::replace(s.begin(), s.end(), '/', '\\');
		return s;
	};
	const std::string abs = (target_windows() ? "Z:" : "") +
	                        native(dir.string() + "/" + rel);
	const std::string data = noise(5000, 3);
	spit(at(rel + "plain"), data);
	const std::string names[] = {abs, native(rel), rel};
	for (const auto &n : names) {
		SCOPED_TRACE(n);
		fs::remove(at(rel + "secret"));
		fs::remove(at(rel + "back"));
		result r = run({"pw", n + "plain", n + "secret"});
		EXPECT_EQ(r.status, 0);
		EXPECT_EQ(r.err, "");
		EXPECT_EQ(slurp(at(rel + "secret")), xor_model(data, "pw"));
		r = run({"pw", n + "secret", n + "back"});
		EXPECT_EQ(r.status, 0);
		EXPECT_EQ(r.err, "");
		EXPECT_EQ(slurp(at(rel + "back")), data);
	}
	// One long file by two of its names is still one file.
	result r = run({"pw", abs + "plain", rel + "plain"});
	EXPECT_EQ(r.status, 255);
	EXPECT_EQ(r.err, line("Error: " + abs + "plain and " + rel +
	                      "plain are the same file."));
	EXPECT_EQ(slurp(at(rel + "plain")), data);

	spit(at("short"), "short");
	r = run({"pw", abs + "plain", target_windows() ? "NUL" : "/dev/null"});
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.err, "");

	if (!target_windows())
		return;
	// What CreateFileW was given, as Wine's trace quotes it: backslashes
	// doubled, a long name cut short.
	const auto given = [](const std::string &name) {
		std::string q;
		for (char c : name)
			q += c == '\\' ? std::string("\\\\") : std::string(1, c);
		return "trace:file:CreateFileW L\"" +
		       (q.size() > 200 ? q.substr(0, 200) : q + "\" ");
	};
	const auto count = [](const std::string &text, const std::string &what) {
		std::size_t n = 0;
		for (auto at = text.find(what); at != std::string::npos;
		     at = text.find(what, at + 1))
			n++;
		return n;
	};
	const auto traced = [] {
		setenv("XORFILE_WINEDEBUG", "trace+file", 1);
		return std::string();
	};
	const std::string full = "\\\\?\\" + abs;
	for (const auto &n : names) {
		SCOPED_TRACE(n);
		r = run({"pw", n + "plain", n + "secret"}, "/dev/null", traced);
		EXPECT_EQ(r.status, 0);
		// The input, then the output.
		EXPECT_EQ(count(r.err, given(full)), 2u);
	}
	r = run({"pw", "short", "NUL"}, "/dev/null", traced);
	EXPECT_EQ(r.status, 0);
	EXPECT_NE(r.err.find(given("short")), std::string::npos) << r.err;
	EXPECT_NE(r.err.find(given("NUL")), std::string::npos);
	EXPECT_EQ(listing(),
	          (std::vector<std::string>{std::string(60, 'a'), "short"}));
}

// Elsewhere than on Windows the password is bytes, and any bytes go,
// even those that are no UTF-8 (see
// PasswordThatIsNotTextIsRefusedOnWindows).
TEST_F(Command, PasswordThatIsNotTextIsTakenAsBytes)
{
	SKIP_ON_WINDOWS("there the password must be text");
	spit(at("in"), "data");
	const std::string pw = "\xed\xa0\x80\xff";
	result r = run({pw, "in", "out"});
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(slurp(at("out")), xor_model("data", pw));
}

// Wine's own failures are told apart from the command's: only a status
// the command never gives, with nothing from the command on standard
// error, is run again.
TEST(WineFailure, ToldApartFromTheCommands)
{
	struct {
		result r;
		bool wine;
	} cases[] = {
	        {{1, "", ""}, true},
	        {{1, "", "wine client error:19: recvmsg: Connection reset by peer\n"},
	         true},
	        {{0, "", ""}, false},
	        {{255, "", ""}, false},
	        {{1, "", "Error: Unable to open d for reading.\r\n"}, false},
	        {{1, "", "wine: oops\nError: Unable to write out.\r\n"}, false},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.r.err);
		EXPECT_EQ(wine_failed(c.r), c.wine);
	}
}
