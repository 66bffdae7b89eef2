// The black-box suite's cases that only a Windows program has, run under
// Wine with the helpers win_spawn and win_peek (Windows programs that start
// the command from inside Windows where Wine cannot be asked to); the
// Windows layer's own logic is tested in windows_test.cpp.
#include "command_fixture.hpp"

#include <regex>

#include <termios.h>

// Listed only where the command is a Windows program (tests/CMakeLists.txt
// leaves this suite out of the native runs).
class WindowsCommand : public Command
{
};

// On a console the message goes out as UTF-16 through the console's own
// call, so every character shows whatever the console's code page.  Wine
// gives a program whose standard streams are a terminal such a console;
// its screen, as the terminal receives it, is the line alone once the
// cursor codes are taken out.  The console moves to a new line on a line
// feed alone too, so the CR LF that the call must be given shows only in
// Wine's trace of it.
TEST_F(WindowsCommand, MessageOnAConsoleShowsEveryCharacter)
{
	if (!target_windows())
		GTEST_SKIP() << "a Windows console, under Wine";
	const std::string name = "n\xc3\xa4me-\xce\xbb-\xe4\xb8\xad";
	// Runs the command with its standard input and error on a new
	// terminal, the session's own, with no line-end translation by the
	// terminal; returns what the terminal received.
	auto on_console = [&](const char *debug, result *r) {
		int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
		EXPECT_GE(master, 0);
		if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
			return std::string("(no terminal)");
		const std::string slave = ptsname(master);
		pid_t pid = start(
		        {"xorfile", "pw", name, "out"}, "/dev/null",
		        [slave, debug] {
			        setsid();
			        int tty = open(slave.c_str(), O_RDWR);
			        struct termios t;
			        if (tty < 0 || tcgetattr(tty, &t) != 0)
				        return std::string("no terminal: ") +
				               std::strerror(errno);
			        cfmakeraw(&t);
			        if (tcsetattr(tty, TCSANOW, &t) != 0 ||
			            dup2(tty, 0) < 0 || dup2(tty, 2) < 0)
				        return std::string("no terminal: ") +
				               std::strerror(errno);
			        if (debug != nullptr)
				        setenv("XORFILE_WINEDEBUG", debug, 1);
			        return std::string();
		        });
		EXPECT_GT(pid, 0);
		*r = finish_within(pid, 30, [pid] { kill(pid, SIGKILL); });
		// What the terminal received stays readable after the
		// command ended.
		std::string screen;
		char buf[4096];
		ssize_t n;
		while ((n = read(master, buf, sizeof buf)) > 0)
			screen.append(buf, static_cast<std::size_t>(n));
		close(master);
		return screen;
	};

	result r;
	std::string screen = on_console(nullptr, &r);
	SKIP_IF_PREPARE_FAILED(r);
	EXPECT_EQ(r.status, 255);
	EXPECT_EQ(r.out, "");
	const std::string text = std::regex_replace(
	        screen, std::regex("\x1b\\[[0-9;?]*[A-Za-z]"), "");
	EXPECT_EQ(text, "Error: Unable to open " + name + " for reading.\r\n")
	        << screen;
	EXPECT_EQ(listing(), std::vector<std::string>{});

	screen = on_console("trace+console", &r);
	EXPECT_EQ(r.status, 255);
	const std::regex call("WriteConsoleW \\([0-9A-Fa-f]+,L\"([^\"]*)\"");
	std::vector<std::string> lines;
	for (std::sregex_iterator i(screen.begin(), screen.end(), call), end;
	     i != end; ++i)
		lines.push_back((*i)[1]);
	ASSERT_EQ(lines.size(), 1u) << screen;
	const std::string ending = " for reading.\\r\\n";
	EXPECT_TRUE(lines[0].rfind("Error: Unable to open n", 0) == 0 &&
	            lines[0].size() > ending.size() &&
	            lines[0].substr(lines[0].size() - ending.size()) == ending)
	        << lines[0];
}

// Windows keeps the command line in the process's memory too; a helper
// reads it there while the command waits on a pipe.
TEST_F(WindowsCommand, PasswordIsBlankedInTheWindowsCommandLine)
{
	if (!target_windows())
		GTEST_SKIP() << "a Windows program, under Wine";
	// Windows keeps the command line in the process's memory too;
	// a helper reads it there while the command waits on a pipe.
	const char *peek = std::getenv("XORFILE_WIN_PEEK");
	ASSERT_NE(peek, nullptr) << "XORFILE_WIN_PEEK names win_peek.exe";
	// Quoted or not, with quotes, backslashes and tabs inside: only
	// the password's place in the line is blanked.
	const std::string pws[] = {"hunter2 \"secret\"", "hunter2",
	                           "hunter2\\ \\\"x\\", "hunter2\tx",
	                           "p\xc3\xa4ss hunter2"};
	const std::regex blanked(R"(xorfile\.exe" \*+ "\\\\\.\\pipe\\)");
	for (const auto &pw : pws) {
		SCOPED_TRACE(pw);
		result r = finish(start({"win_peek", exe, pw, "out"},
		                        "/dev/null", nullptr, peek));
		EXPECT_EQ(r.status, 0);
		EXPECT_EQ(r.err, "");
		EXPECT_EQ(r.out.find("hunter2"), std::string::npos) << r.out;
		EXPECT_TRUE(std::regex_search(r.out, blanked)) << r.out;
		EXPECT_EQ(slurp(at("out")), xor_model("piped", pw));
	}
	// The program's name as a shell gives it: quoted with the
	// spaces of C:\Program Files, or bare, and then any run of
	// spaces and tabs.  Only the password is blanked.
	fs::create_directory(at("Program Files"));
	const std::string spaced = at("Program Files/xorfile.exe");
	fs::copy_file(exe, spaced);
	const struct {
		std::string program, separator, bare, lead;
	} starts[] = {
	        {spaced, " ", "", "\"" + spaced + "\" "},
	        {spaced, "\t", "", "\"" + spaced + "\"\t"},
	        {spaced, " \t  ", "", "\"" + spaced + "\" \t  "},
	        {exe, "\t", "bare", std::string(exe) + "\t"},
	};
	for (const auto &s : starts) {
		SCOPED_TRACE(s.lead);
		const std::string pw = "hunter2 x";
		std::vector<std::string> argv{"win_peek", s.program, pw, "out",
		                              s.separator};
		if (!s.bare.empty())
			argv.push_back(s.bare);
		result r = finish(start(argv, "/dev/null", nullptr, peek));
		EXPECT_EQ(r.status, 0);
		EXPECT_EQ(r.err, "");
		ASSERT_EQ(r.out.rfind(s.lead, 0), 0u) << r.out;
		EXPECT_EQ(r.out.substr(s.lead.size(), pw.size() + 3),
		          std::string(pw.size() + 2, '*') + " ")
		        << r.out;
		EXPECT_EQ(slurp(at("out")), xor_model("piped", pw));
	}
}

// Windows hands the program UTF-16, which may hold an unpaired surrogate
// that no UTF-8 password typed elsewhere can match; it is refused rather
// than replaced.
TEST_F(WindowsCommand, PasswordThatIsNotTextIsRefusedOnWindows)
{
	if (!target_windows())
		GTEST_SKIP() << "a Windows program, under Wine";
	spit(at("in"), "data");
	const char *spawner = std::getenv("XORFILE_WIN_SPAWN");
	ASSERT_NE(spawner, nullptr) << "XORFILE_WIN_SPAWN names win_spawn.exe";
	for (const char *pw :
	     {"pw\\ud800", "\\udbff", "\\udc00", "\\udfc0", "\\udfff",
	      "\\ude00\\ud83d", "\\ud800\\ue000", "\\udc00\\udc00"}) {
		SCOPED_TRACE(pw);
		result r = finish(start({"win_spawn", exe, pw, "in", "out"},
		                        "/dev/null", nullptr, spawner));
		EXPECT_EQ(r.status, 255);
		EXPECT_EQ(r.err, line("Error: The password must be valid "
		                      "Unicode text."));
		EXPECT_EQ(listing(), (std::vector<std::string>{"in"}));
	}
	// A pair is a character: U+1F600 is F0 9F 98 80.
	result r =
	        finish(start({"win_spawn", exe, "\\ud83d\\ude00", "in", "out"},
	                     "/dev/null", nullptr, spawner));
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(slurp(at("out")), xor_model("data", "\xf0\x9f\x98\x80"));
}
