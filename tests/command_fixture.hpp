// Runs the built command as a black box: exact argument vectors in, exit
// status, standard output, standard error and files out.
#ifndef XORFILE_TESTS_COMMAND_FIXTURE_HPP
#define XORFILE_TESTS_COMMAND_FIXTURE_HPP

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "xor_copy.hpp"

namespace fs = std::filesystem;

extern char **environ;

// The command under test: this build's own, or the one XORFILE_EXE names
// (a Windows build runs this suite against its xorfile.exe).
inline const char *const exe = std::getenv("XORFILE_EXE") != nullptr
                                       ? std::getenv("XORFILE_EXE")
                                       : XORFILE_EXE;

// The system the command was built for; XORFILE_TARGET=windows when it is
// a Windows program run through Wine.
inline bool target_windows()
{
	const char *t = std::getenv("XORFILE_TARGET");
	return t != nullptr && std::string(t) == "windows";
}

#define SKIP_ON_WINDOWS(why)                                                   \
	do {                                                                   \
		if (target_windows())                                          \
			GTEST_SKIP() << "not under Wine: " << (why);           \
	} while (0)

// A test whose prepare step (see Command::spawn) found it cannot run here
// skips, saying why.
#define SKIP_IF_PREPARE_FAILED(r)                                              \
	do {                                                                   \
		if ((r).status == Command::skip_status)                        \
			GTEST_SKIP() << (r).err;                               \
	} while (0)

// A message line as the command writes it: text line ends are CR LF on
// Windows.
inline std::string line(const std::string &text)
{
	return text + (target_windows() ? "\r\n" : "\n");
}

// Set to a command line such as "valgrind -q --error-exitcode=1" to run
// every command under it; a tool's own failure status then fails the test.
inline std::vector<std::string> wrapper()
{
	std::vector<std::string> words;
	const char *w = std::getenv("XORFILE_WRAPPER");
	std::string s = w != nullptr ? w : "";
	for (std::size_t at = 0; at < s.size();) {
		std::size_t end = s.find(' ', at);
		if (end == std::string::npos)
			end = s.size();
		if (end > at)
			words.push_back(s.substr(at, end - at));
		at = end + 1;
	}
	return words;
}

inline bool wrapped()
{
	return !wrapper().empty();
}

// Whether the wrapper is the emulator of another processor.
inline bool emulated()
{
	return wrapped() &&
	       fs::path(wrapper()[0]).filename().string().rfind("qemu-", 0) == 0;
}

struct result {
	int status;
	std::string out, err;
};

inline std::string slurp(const fs::path &p)
{
	std::ifstream f(p, std::ios::binary);
	return std::string(std::istreambuf_iterator<char>(f), {});
}

inline void spit(const fs::path &p, const std::string &s)
{
	std::ofstream f(p, std::ios::binary | std::ios::trunc);
	f << s;
}

inline std::string xor_model(const std::string &in, const std::string &key)
{
	std::string out = in;
	for (std::size_t i = 0; i < out.size(); i++)
		out[i] = static_cast<char>(out[i] ^ key[i % key.size()]);
	return out;
}

inline std::string noise(std::size_t n, unsigned seed)
{
	std::mt19937 rng(seed);
	std::string s(n, '\0');
	for (auto &c : s)
		c = static_cast<char>(rng());
	return s;
}

// Whether done() comes true within the deadline, asked every few
// milliseconds.
inline bool within(int seconds, const std::function<bool()> &done)
{
	auto deadline = std::chrono::steady_clock::now() +
	                std::chrono::seconds(seconds);
	do {
		if (done())
			return true;
		std::this_thread::sleep_for(std::chrono::milliseconds(2));
	} while (std::chrono::steady_clock::now() < deadline);
	return false;
}

// Field n (counted from 1, as proc(5) does) of /proc/PID/stat; "" when
// there is no such process.  The fields from 3 on follow the last ')',
// since the name in field 2 may hold anything.
inline std::string stat_field(pid_t pid, int n)
{
	std::string stat = slurp("/proc/" + std::to_string(pid) + "/stat");
	std::size_t at = stat.rfind(')');
	std::istringstream fields(
	        at == std::string::npos ? "" : stat.substr(at + 1));
	std::string field;
	for (int i = 3; i <= n && fields >> field; i++)
		;
	return field;
}

// Whether a run of the command under Wine ended by a failure of Wine's
// own: a status the command never gives (126 is a test's prepare step
// saying it cannot run), with nothing on standard error but Wine's words.
inline bool wine_failed(const result &r)
{
	if (r.status == 0 || r.status == 255 || r.status == 126)
		return false;
	std::istringstream lines(r.err);
	for (std::string l; std::getline(lines, l);)
		if (l.rfind("wine", 0) != 0 && l.rfind("err:", 0) != 0)
			return false;
	return true;
}

class Command : public ::testing::Test {
      protected:
	fs::path dir;

	void SetUp() override
	{
		// A command that stops reading early fails the test's next
		// write with EPIPE, which says so, instead of killing it.
		std::signal(SIGPIPE, SIG_IGN);
		std::string tmpl =
		        (fs::temp_directory_path() / "xorfile-test-XXXXXX")
		                .string();
		ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
		dir = tmpl;
	}
	void TearDown() override
	{
		std::error_code ec;
		fs::remove_all(dir, ec);
	}

	fs::path at(const std::string &name) const
	{
		return dir / name;
	}

	// Runs in the child just before the command starts (after its
	// standard streams and directory are set); returns "" to go on, or
	// why the test cannot run here, which skip_status() then reports.
	using prepare_fn = std::function<std::string()>;
	static constexpr int skip_status = 126;

	// Starts program (looked up in PATH when it has no slash) in the
	// test's directory with exactly argv, its entry 0 included, and
	// standard input from stdin_path, under umask 022.
	pid_t spawn(const std::string &program,
	            const std::vector<std::string> &argv,
	            const std::string &stdin_path = "/dev/null",
	            const prepare_fn &prepare = nullptr) const
	{
		std::vector<char *> v;
		for (const auto &a : argv)
			v.push_back(const_cast<char *>(a.c_str()));
		v.push_back(nullptr);
		std::string out = at(".stdout").string();
		std::string err = at(".stderr").string();
		pid_t pid = fork();
		if (pid == 0) {
			int i = open(stdin_path.c_str(), O_RDONLY);
			int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
			             0600);
			int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
			             0600);
			if (i < 0 || o < 0 || e < 0 || dup2(i, 0) < 0 ||
			    dup2(o, 1) < 0 || dup2(e, 2) < 0 ||
			    chdir(dir.c_str()) != 0)
				_exit(127);
			// The command is given the three standard descriptors
			// and what prepare sets up, nothing this process or its
			// own caller (CTest) left open.
			for (int f : {i, o, e})
				if (f > 2)
					close(f);
			for (int f = 3; f < 4096; f++)
				fcntl(f, F_SETFD, FD_CLOEXEC);
			umask(022);
			std::signal(SIGPIPE, SIG_DFL);
			if (prepare) {
				std::string why = prepare();
				if (!why.empty()) {
					why += "\n";
					ssize_t n = write(2, why.data(), why.size());
					_exit(n >= 0 ? skip_status : 127);
				}
			}
			if (program.find('/') == std::string::npos)
				execvpe(program.c_str(), v.data(), environ);
			else
				execve(program.c_str(), v.data(), environ);
			_exit(127);
		}
		return pid;
	}

	// Starts program, a build of the command (under XORFILE_WRAPPER if
	// set), with exactly argv.
	pid_t start(const std::vector<std::string> &argv,
	            const std::string &stdin_path = "/dev/null",
	            const prepare_fn &prepare = nullptr,
	            const std::string &program = exe) const
	{
		std::vector<std::string> w = wrapper();
		if (w.empty())
			return spawn(program, argv, stdin_path, prepare);
		std::vector<std::string> full = w;
		full.push_back(program);
		full.insert(full.end(), argv.begin() + (argv.empty() ? 0 : 1),
		            argv.end());
		return spawn(w[0], full, stdin_path, prepare);
	}

	// What an ended command left: its status and its two streams.
	result collect(int st) const
	{
		result r{WIFEXITED(st) ? WEXITSTATUS(st) : -1,
		         slurp(at(".stdout")), slurp(at(".stderr"))};
		fs::remove(at(".stdout"));
		fs::remove(at(".stderr"));
		return r;
	}

	// Every command has a deadline: a stuck one fails the test and is
	// killed.
	result finish(pid_t pid) const
	{
		return finish_within(pid, 120, [pid] { kill(pid, SIGKILL); });
	}

	// Under Wine, a run that Wine itself failed is made once more, and
	// said; a second such failure fails the test.
	result run(const std::vector<std::string> &args,
	           const std::string &stdin_path = "/dev/null",
	           const prepare_fn &prepare = nullptr) const
	{
		std::vector<std::string> argv{"xorfile"};
		argv.insert(argv.end(), args.begin(), args.end());
		result r = finish(start(argv, stdin_path, prepare));
		if (target_windows() && wine_failed(r)) {
			std::printf("[ WINE     ] status %d, standard error \"%s\": "
			            "Wine's own failure; run once more\n",
			            r.status, r.err.c_str());
			r = finish(start(argv, stdin_path, prepare));
		}
		return r;
	}


	// Waits for pid up to a deadline and returns its wait status; a
	// command still running then is stuck, and unstick (which must make
	// it end) is called.
	static int wait_within(pid_t pid, int seconds,
	                       const std::function<void()> &unstick)
	{
		if (pid <= 0) {
			ADD_FAILURE() << "the command was never started";
			return 127 << 8;
		}
		auto deadline = std::chrono::steady_clock::now() +
		                std::chrono::seconds(seconds);
		int st = 0;
		while (waitpid(pid, &st, WNOHANG) == 0) {
			if (std::chrono::steady_clock::now() > deadline) {
				ADD_FAILURE() << "the command was still running "
				              << "after " << seconds << " s";
				unstick();
				EXPECT_EQ(waitpid(pid, &st, 0), pid);
				break;
			}
			std::this_thread::sleep_for(
			        std::chrono::milliseconds(5));
		}
		return st;
	}

	result finish_within(pid_t pid, int seconds,
	                     const std::function<void()> &unstick) const
	{
		return collect(wait_within(pid, seconds, unstick));
	}

	// Opens the FIFO at p for writing, without blocking, once the
	// command has opened it for reading; -1 if it does not within the
	// deadline.
	static int open_fifo_writer(const fs::path &p, int seconds = 20)
	{
		int fd = -1;
		auto deadline = std::chrono::steady_clock::now() +
		                std::chrono::seconds(seconds);
		while ((fd = open(p.c_str(), O_WRONLY | O_NONBLOCK)) < 0 &&
		       errno == ENXIO &&
		       std::chrono::steady_clock::now() < deadline)
			std::this_thread::sleep_for(
			        std::chrono::milliseconds(5));
		return fd;
	}

	// Writes all of data to fd, a FIFO writer from open_fifo_writer,
	// calling meanwhile (if any) while the FIFO is full.  False, with a
	// failure that says how far it got, when the reader has gone or has
	// taken nothing more for the deadline.
	static bool
	send_within(int fd, const std::string &data, int seconds = 20,
	            const std::function<void()> &meanwhile = nullptr)
	{
		auto deadline = std::chrono::steady_clock::now() +
		                std::chrono::seconds(seconds);
		for (std::size_t done = 0; done < data.size();) {
			ssize_t w = write(fd, data.data() + done,
			                  data.size() - done);
			if (w > 0) {
				done += static_cast<std::size_t>(w);
				deadline = std::chrono::steady_clock::now() +
				           std::chrono::seconds(seconds);
				continue;
			}
			if (w < 0 && errno != EAGAIN) {
				ADD_FAILURE()
				        << "the command stopped reading "
				        << "after " << done << " of "
				        << data.size()
				        << " bytes: " << std::strerror(errno);
				return false;
			}
			if (std::chrono::steady_clock::now() > deadline) {
				ADD_FAILURE()
				        << "the command took nothing for "
				        << seconds << " s after " << done
				        << " of " << data.size() << " bytes";
				return false;
			}
			if (meanwhile)
				meanwhile();
			std::this_thread::sleep_for(
			        std::chrono::milliseconds(1));
		}
		return true;
	}

	std::vector<std::string> listing() const
	{
		std::vector<std::string> names;
		for (const auto &e : fs::directory_iterator(dir))
			names.push_back(e.path().filename().string());
		std::sort(names.begin(), names.end());
		return names;
	}
};

#endif

