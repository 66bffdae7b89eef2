// The built command as a black box: argument vectors, messages, files.
#include "command_fixture.hpp"

static std::string usage()
{
	return "Usage: " + fs::canonical(exe).string() +
	       " password input_file output_file.\n";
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

TEST_F(Command, EmptyPasswordIsRefusedBeforeAnyFileIsOpened)
{
	spit(at("in"), "data");
	spit(at("out"), "old output");
	for (const char *out : {"out", "new"}) {
		result r = run({"", "in", out});
		EXPECT_EQ(r.status, 255);
		EXPECT_EQ(r.err, "Error: The password must not be empty.\n");
		EXPECT_EQ(r.out, "");
	}
	EXPECT_EQ(listing(), (std::vector<std::string>{"in", "out"}));
	EXPECT_EQ(slurp(at("out")), "old output");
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
		 "Error: Unable to open missing for reading.\n"},
		{"missing", "created?",
		 "Error: Unable to open missing for reading.\n"},
		{"d", "out", "Error: Unable to open d for reading.\n"},
		{"in", "nodir/out",
		 "Error: Unable to open nodir/out for writing.\n"},
		{"in", "d", "Error: Unable to open d for writing.\n"},
		{"no such %s %n file", "out",
		 "Error: Unable to open no such %s %n file for reading.\n"},
		{"in", "d/%x/%s out",
		 "Error: Unable to open d/%x/%s out for writing.\n"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.in + " -> " + c.out);
		result r = run({"pw", c.in, c.out});
		EXPECT_EQ(r.status, 255);
		EXPECT_EQ(r.err, c.err);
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
	std::string key = "\x01\xff\x1a\r\n key";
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

	// Created with 0666 less the umask (022 here).
	struct stat st;
	ASSERT_EQ(stat(at("new").c_str(), &st), 0);
	EXPECT_EQ(st.st_mode & 07777, 0644u);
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
	const std::pair<std::string, std::string> cases[] = {
		{"f", "f"}, {"f", "./f"}, {"f", "sym"},
		{"sym", "f"}, {"f", "hard"}, {"hard", "sym"},
		{"f", (dir / "f").string()},
	};
	for (const auto &[in, out] : cases) {
		SCOPED_TRACE(in + " -> " + out);
		result r = run({"pw", in, out});
		EXPECT_EQ(r.status, 255);
		EXPECT_EQ(r.err, "Error: " + in + " and " + out +
		                         " are the same file.\n");
		EXPECT_EQ(r.out, "");
		EXPECT_EQ(slurp(at("f")), data);
	}
}

TEST_F(Command, SpecialFilesAreNotComparedAsTheSameFile)
{
	result r = run({"pw", "/dev/null", "/dev/null"});
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.err, "");

	// Standard input and output as the named files; the output lands in
	// the file standard output was sent to.
	spit(at("data"), "through stdio");
	r = run({"pw", "/dev/stdin", "/dev/stdout"}, at("data").string());
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(r.out, xor_model("through stdio", "pw"));
}

TEST_F(Command, FullDiskIsAWriteError)
{
	spit(at("in"), std::string(1000, 'a'));
	result r = run({"pw", "in", "/dev/full"});
	EXPECT_EQ(r.status, 255);
	EXPECT_EQ(r.err, "Error: Unable to write /dev/full.\n");
	EXPECT_EQ(r.out, "");

	// Nothing to write, so nothing failed.
	spit(at("empty"), "");
	r = run({"pw", "empty", "/dev/full"});
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.err, "");
}

TEST_F(Command, ReadErrorIsReportedNotTakenForTheEnd)
{
	// Reading our own memory at offset 0, which is unmapped, gives EIO.
	result r = run({"pw", "/proc/self/mem", "out"});
	EXPECT_EQ(r.status, 255);
	EXPECT_EQ(r.err, "Error: Unable to read /proc/self/mem.\n");
	EXPECT_EQ(r.out, "");
	EXPECT_EQ(slurp(at("out")), "");

	r = run({"pw", "/proc/self/mem", "/dev/full"});
	EXPECT_EQ(r.status, 255);
	EXPECT_EQ(r.err, "Error: Unable to read /proc/self/mem.\n");
}

// A FIFO holds the command in its open of the input; the password must be
// gone from its command line by then.
TEST_F(Command, PasswordIsBlankedInTheProcessList)
{
	if (wrapped())
		GTEST_SKIP() << "the process list shows the wrapper's arguments";
	const std::string pw = "hunter2-secret";
	ASSERT_EQ(mkfifo(at("fifo").c_str(), 0600), 0);
	pid_t pid = start({"xorfile", pw, "fifo", "out"});
	ASSERT_GT(pid, 0);

	int fd = -1;
	auto deadline = std::chrono::steady_clock::now() +
	                std::chrono::seconds(20);
	while ((fd = open(at("fifo").c_str(), O_WRONLY | O_NONBLOCK)) < 0 &&
	       errno == ENXIO && std::chrono::steady_clock::now() < deadline)
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	ASSERT_GE(fd, 0) << "the command never opened its input";

	std::string cmdline =
	        slurp("/proc/" + std::to_string(pid) + "/cmdline");
	EXPECT_EQ(cmdline.find(pw), std::string::npos) << cmdline;
	EXPECT_EQ(cmdline,
	          std::string("xorfile\0", 8) + std::string(pw.size(), '\0') +
	                  std::string("\0fifo\0out\0", 10));

	ASSERT_EQ(fcntl(fd, F_SETFL, 0), 0);
	ASSERT_EQ(write(fd, "piped", 5), 5);
	close(fd);
	result r = finish(pid);
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(slurp(at("out")), xor_model("piped", pw));
}
