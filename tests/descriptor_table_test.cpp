// The command against every state a caller can leave its standard
// descriptors in, crossed with every kind of name: a seeded random matrix
// checked against a model of what each case must do.
#include "command_fixture.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <termios.h>

namespace
{

enum kind {
	closed,
	null_device,
	read_only,
	write_only,
	appending,
	read_write,
	a_pipe,
	non_blocking_pipe,
	a_socket,
	a_terminal,
};
constexpr const char *kind_names[] = {"closed",  "/dev/null",         "file <",
                                      "file >",  "file >>",           "file <>",
                                      "pipe",    "non-blocking pipe", "socket",
                                      "terminal"};

bool is_file(kind k)
{
	return k == read_only || k == write_only || k == appending ||
	       k == read_write;
}

bool is_pipe(kind k)
{
	return k == a_pipe || k == non_blocking_pipe;
}

// A pipe on standard input is its read end; on the others, its write end.
bool readable(kind k, int fd)
{
	return k == null_device || k == read_only || k == read_write ||
	       k == a_socket || k == a_terminal || (is_pipe(k) && fd == 0);
}

bool writable(kind k, int fd)
{
	return k == null_device || k == write_only || k == appending ||
	       k == read_write || k == a_socket || k == a_terminal ||
	       (is_pipe(k) && fd != 0);
}

// One standard descriptor as the caller leaves it: the command's end
// (given), the test's end of a pipe, socket or terminal (ours), the file
// behind it and what it holds, and what the test sends it.
struct stream {
	kind k = closed;
	int given = -1, ours = -1;
	std::string file, old, feed, got;
	std::size_t sent = 0;
	bool ended = false;
};

// A name for descriptor fd, in one of the spellings the kernel takes.
std::string descriptor_name(int fd, unsigned pick)
{
	static const char *const streams[] = {"/dev/stdin", "/dev/stdout",
	                                      "/dev/stderr"};
	std::string n = std::to_string(fd);
	switch (pick % 5) {
	case 0:
		return fd < 3 ? streams[fd] : "/dev/fd/" + n;
	case 1:
		return "/dev/fd/" + n;
	case 2:
		return "/proc/self/fd/" + n;
	case 3:
		return "//dev/./fd//" + n;
	default:
		return ""; // a link to /dev/fd/N, made by the caller
	}
}

class DescriptorTable : public Command
{
      protected:
	std::string open_stream(stream &s, int fd, kind k, std::mt19937 &rng_)
	{
		auto rng = [&rng_] { return static_cast<unsigned>(rng_()); };
		s.k = k;
		s.feed = noise(rng() % 20000, rng());
		if (is_file(k)) {
			s.file = at("f" + std::to_string(fd)).string();
			s.old = "what descriptor " + std::to_string(fd) +
			        " held\n" + noise(rng() % 3000, rng());
			spit(s.file, s.old);
			int flags[] = {O_RDONLY, O_WRONLY, O_WRONLY | O_APPEND,
			               O_RDWR};
			s.given = open(s.file.c_str(),
			               flags[k - read_only] | O_CLOEXEC);
		} else if (k == null_device) {
			s.given = open("/dev/null", O_RDWR | O_CLOEXEC);
		} else if (is_pipe(k)) {
			int p[2];
			if (pipe2(p, O_CLOEXEC) != 0)
				return "no pipe";
			s.given = fd == 0 ? p[0] : p[1];
			s.ours = fd == 0 ? p[1] : p[0];
			if (k == non_blocking_pipe &&
			    fcntl(s.given, F_SETFL, O_NONBLOCK) != 0)
				return "cannot set O_NONBLOCK";
		} else if (k == a_socket) {
			int sv[2];
			if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0,
			               sv) != 0)
				return "no socket";
			s.given = sv[1];
			s.ours = sv[0];
		} else if (k == a_terminal) {
			s.ours = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
			if (s.ours < 0 || grantpt(s.ours) != 0 ||
			    unlockpt(s.ours) != 0)
				return "no terminal";
			s.given = open(ptsname(s.ours),
			               O_RDWR | O_NOCTTY | O_CLOEXEC);
			// Lines as typed, no echo, bytes out as written.
			struct termios t;
			if (s.given < 0 || tcgetattr(s.given, &t) != 0)
				return "no terminal";
			t.c_lflag = (t.c_lflag | ICANON) & ~tcflag_t(ECHO);
			t.c_oflag &= ~tcflag_t(OPOST);
			if (tcsetattr(s.given, TCSANOW, &t) != 0)
				return "cannot set the terminal";
			s.feed = "a typed line\n";
		}
		if (k != closed && s.given < 0)
			return "cannot open " + std::string(kind_names[k]);
		if (s.ours >= 0 && fcntl(s.ours, F_SETFL, O_NONBLOCK) != 0)
			return "cannot set O_NONBLOCK";
		return "";
	}

	// Sends what is left to send and takes what has come, without
	// waiting.
	static void pump(stream &s, int fd)
	{
		if (s.ours < 0)
			return;
		bool sends = s.k == a_socket || s.k == a_terminal ||
		             (is_pipe(s.k) && fd == 0);
		while (sends && s.sent < s.feed.size()) {
			ssize_t w = write(s.ours, s.feed.data() + s.sent,
			                  s.feed.size() - s.sent);
			if (w <= 0)
				break;
			s.sent += static_cast<std::size_t>(w);
		}
		if (sends && s.sent == s.feed.size() && !s.ended) {
			s.ended = true;
			if (is_pipe(s.k)) {
				close(s.ours);
				s.ours = -1;
				return;
			}
			if (s.k == a_socket)
				shutdown(s.ours, SHUT_WR);
			else if (write(s.ours, "\x04", 1) != 1)
				ADD_FAILURE()
				        << "cannot end the terminal's line";
		}
		char buf[65536];
		ssize_t n;
		while ((n = read(s.ours, buf, sizeof buf)) > 0)
			s.got.append(buf, static_cast<std::size_t>(n));
	}
};

} // namespace

TEST_F(DescriptorTable, EveryStateOfTheStandardDescriptorsAndEveryName)
{
	SKIP_ON_WINDOWS("Windows has no names for descriptors");
	if (wrapped())
		GTEST_SKIP() << "a wrapper needs the standard descriptors the "
		                "table closes (valgrind ends with 127); every "
		                "native run covers it";
	const char *env = std::getenv("XORFILE_TABLE_SEED");
	const unsigned seed =
	        env != nullptr
	                ? static_cast<unsigned>(std::strtoul(env, nullptr, 10))
	                : 20261216u;
	std::mt19937 rng(seed);
	const int count = 200;
	const std::string data = noise(7000, seed);
	for (int n = 0; n < count; n++) {
		stream s[3];
		kind kinds[3];
		for (auto &k : kinds)
			k = static_cast<kind>(rng() % 10);
		// A name for each file: "in" or "out", or a descriptor 0-3
		// (3 is never open) in some spelling.
		int named[2];
		std::string names[2];
		for (int i = 0; i < 2; i++) {
			auto pick = static_cast<unsigned>(rng());
			named[i] = pick % 3 == 0
			                   ? -1
			                   : static_cast<int>(pick / 3 % 4);
			names[i] = named[i] < 0 ? (i == 0 ? "in" : "out")
			                        : descriptor_name(named[i],
			                                          pick / 12);
			if (names[i].empty()) {
				names[i] = i == 0 ? "in.lnk" : "out.lnk";
				fs::remove(at(names[i]));
				fs::create_symlink(
				        "/dev/fd/" + std::to_string(named[i]),
				        at(names[i]));
			}
		}
		std::ostringstream what;
		what << "seed " << seed << " (XORFILE_TABLE_SEED), case " << n
		     << ": 0 " << kind_names[kinds[0]] << ", 1 "
		     << kind_names[kinds[1]] << ", 2 " << kind_names[kinds[2]]
		     << "; xorfile pw " << names[0] << " " << names[1];
		SCOPED_TRACE(what.str());
		fs::remove(at("out"));
		spit(at("in"), data);
		bool ready = true;
		for (int fd = 0; fd < 3; fd++) {
			std::string why =
			        open_stream(s[fd], fd, kinds[fd], rng);
			EXPECT_EQ(why, "");
			ready = ready && why.empty();
		}
		int given[3] = {s[0].given, s[1].given, s[2].given};
		pid_t pid = -1;
		if (ready)
			pid = start(
			        {"xorfile", "pw", names[0], names[1]},
			        "/dev/null", [given] {
				        for (int fd = 0; fd < 3; fd++)
					        if (given[fd] < 0
					                    ? close(fd) != 0 &&
					                              errno !=
					                                      EBADF
					                    : dup2(given[fd],
					                           fd) < 0)
						        return std::string(
						                "cannot set "
						                "up");
				        return std::string();
			        });
		for (auto &st : s)
			if (st.given >= 0)
				close(st.given);
		if (pid <= 0) {
			for (auto &st : s)
				if (st.ours >= 0)
					close(st.ours);
			continue;
		}
		int status = 0;
		bool ended = within(10, [&] {
			for (int fd = 0; fd < 3; fd++)
				pump(s[fd], fd);
			return waitpid(pid, &status, WNOHANG) == pid;
		});
		if (!ended) {
			kill(pid, SIGKILL);
			waitpid(pid, &status, 0);
		}
		for (int fd = 0; fd < 3; fd++) {
			pump(s[fd], fd);
			if (s[fd].ours >= 0)
				close(s[fd].ours);
		}
		result r = collect(status);
		ASSERT_TRUE(ended) << "still running after 10 s";

		// The model: refused as the same file, or unable to open
		// either, or enciphered to where the output stands.
		auto kind_of = [&kinds](int fd) {
			return fd >= 0 && fd < 3 ? kinds[fd] : closed;
		};
		kind in_kind = kind_of(named[0]), out_kind = kind_of(named[1]);
		std::string message;
		if (named[0] >= 0 && named[0] == named[1] &&
		    (is_file(in_kind) || is_pipe(in_kind)))
			message = "Error: " + names[0] + " and " + names[1] +
			          " are the same file.\n";
		else if (named[0] >= 0 && !readable(in_kind, named[0]))
			message = "Error: Unable to open " + names[0] +
			          " for reading.\n";
		else if (named[1] >= 0 && !writable(out_kind, named[1]))
			message = "Error: Unable to open " + names[1] +
			          " for writing.\n";
		// Descriptor 3 is never open: only a failing case names it.
		std::string input = data;
		if (named[0] >= 0 && named[0] < 3)
			input = is_file(in_kind)         ? s[named[0]].old
			        : in_kind == null_device ? ""
			                                 : s[named[0]].feed;
		const std::string enc = xor_model(input, "pw");
		// What a write of bytes leaves in a stream's file, at the
		// position the caller set up.
		auto written = [](const stream &st, const std::string &bytes) {
			if (st.k == appending)
				return st.old + bytes;
			if (st.k == read_only || bytes.size() >= st.old.size())
				return st.k == read_only ? st.old : bytes;
			return bytes + st.old.substr(bytes.size());
		};
		if (message.empty()) {
			EXPECT_EQ(r.status, 0);
		} else {
			EXPECT_EQ(r.status, 255);
			EXPECT_FALSE(fs::exists(at("out")));
		}
		EXPECT_EQ(r.out + r.err, "");
		EXPECT_TRUE(slurp(at("in")) == data);
		if (named[1] < 0 && message.empty()) {
			EXPECT_TRUE(slurp(at("out")) == enc) << "out";
		}
		for (int fd = 0; fd < 3; fd++) {
			SCOPED_TRACE("descriptor " + std::to_string(fd));
			std::string bytes;
			if (message.empty() && named[1] == fd)
				bytes = enc;
			else if (!message.empty() && fd == 2 &&
			         writable(kinds[2], 2))
				bytes = message;
			const stream &st = s[fd];
			if (is_file(st.k)) {
				EXPECT_TRUE(slurp(st.file) ==
				            written(st, bytes))
				        << slurp(st.file).size() << " bytes: "
				        << slurp(st.file).substr(0, 80);
			} else if (st.k != null_device && st.k != closed) {
				EXPECT_TRUE(st.got == bytes)
				        << st.got.size()
				        << " bytes: " << st.got.substr(0, 80);
			}
		}
	}
}
