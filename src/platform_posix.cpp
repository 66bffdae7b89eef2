// Linux and other POSIX systems.
#include "platform_posix.hpp"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

// Without 64-bit offsets, files past 2 GiB neither open nor grow.
static_assert(sizeof(off_t) >= 8, "build with _FILE_OFFSET_BITS=64");

// A file-size limit is then a failed write, reported as one, not a signal
// that ends the command without a word.
bool sys_start(int *, char ***)
{
	// Cannot fail: SIGXFSZ is a signal that may be ignored.
	(void)std::signal(SIGXFSZ, SIG_IGN);
	return true;
}

bool sys_resolve_program(const char *argv0, const char *path_list,
                         char *resolved, std::size_t size)
{
	char found[PATH_MAX];
	if (argv0 == nullptr || argv0[0] == '\0' || size < sizeof found)
		return false;
	if (std::strchr(argv0, '/') != nullptr)
		return realpath(argv0, resolved) != nullptr;
	if (path_list == nullptr)
		return false;
	for (const char *entry = path_list;; entry++) {
		const char *end = std::strchr(entry, ':');
		std::size_t len =
		        end != nullptr ? static_cast<std::size_t>(end - entry)
		                       : std::strlen(entry);
		const char *dir = len > 0 ? entry : ".";
		len = len > 0 ? len : 1;
		struct stat st;
		if (len + 1 + std::strlen(argv0) < sizeof found) {
			std::memcpy(found, dir, len);
			found[len] = '/';
			std::memcpy(found + len + 1, argv0,
			            std::strlen(argv0) + 1);
			if (stat(found, &st) == 0 && S_ISREG(st.st_mode) &&
			    access(found, X_OK) == 0)
				return realpath(found, resolved) != nullptr;
		}
		if (end == nullptr)
			return false;
		entry = end;
	}
}

const char *sys_program_path(const char *argv0)
{
	static char path[PATH_MAX];
	ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
	if (n > 0) {
		path[n] = '\0';
		return path;
	}
	if (sys_resolve_program(argv0, std::getenv("PATH"), path, sizeof path))
		return path;
	// GCOVR_EXCL_BR_START: argv0 is null only for argc 0, which Linux no
	// longer gives.
	if (argv0 != nullptr && argv0[0] != '\0')
		return argv0;
	// GCOVR_EXCL_BR_STOP
	return "xorfile";
}

bool sys_password_valid(const char *)
{
	return true;
}

// Linux shows a process's arguments from its own memory, so blanking them
// there takes the password out of ps and /proc/PID/cmdline.
void sys_hide_password(char *password)
{
	std::memset(password, 0, std::strlen(password));
}

// name as the kernel reads it, with repeated slashes and "." components
// taken out, into out (size bytes); false when it does not fit or ends in
// a slash or ".", which asks for a directory.
static bool tidied(const char *name, char *out, std::size_t size)
{
	std::size_t len = 0;
	const char *p = name;
	bool last_kept = true;
	if (*p == '/')
		out[len++] = '/';
	while (*p != '\0') {
		while (*p == '/')
			p++;
		const char *end = std::strchr(p, '/');
		std::size_t n = end != nullptr
		                        ? static_cast<std::size_t>(end - p)
		                        : std::strlen(p);
		last_kept = !(n == 0 || (n == 1 && *p == '.'));
		if (last_kept) {
			bool slash = len > 0 && out[len - 1] != '/';
			// GCOVR_EXCL_START: a tidied name is never longer than
			// the name, and the one caller's buffer holds that.
			if (len + slash + n >= size)
				return false;
			// GCOVR_EXCL_STOP
			if (slash)
				out[len++] = '/';
			std::memcpy(out + len, p, n);
			len += n;
		}
		p += n;
	}
	out[len] = '\0';
	return last_kept && len > 0;
}

// The descriptor number that follows prefix, which ends in a slash, in a
// tidied name (which does not, so something follows), spelled as the
// kernel takes it: digits, no leading zero.  -1 for none.
static int number_after(const char *name, const char *prefix)
{
	std::size_t len = std::strlen(prefix);
	if (std::strncmp(name, prefix, len) != 0)
		return -1;
	const char *p = name + len;
	if (*p == '0' && p[1] != '\0')
		return -1;
	long fd = 0;
	for (; *p != '\0'; p++) {
		if (*p < '0' || *p > '9' || fd > (INT_MAX - 9) / 10)
			return -1;
		fd = fd * 10 + (*p - '0');
	}
	return static_cast<int>(fd);
}

// The descriptor that a tidied absolute name spells, or -1.
static int descriptor_spelled(const char *name)
{
	static const char *const streams[] = {"/dev/stdin", "/dev/stdout",
	                                      "/dev/stderr"};
	for (int fd = 0; fd < 3; fd++)
		if (std::strcmp(name, streams[fd]) == 0)
			return fd;
	// Room for any number a long holds.
	char own[40];
	(void)std::snprintf(own, sizeof own, "/proc/%ld/fd/",
	                    static_cast<long>(getpid()));
	for (const char *dir :
	     {"/dev/fd/", "/proc/self/fd/", "/proc/thread-self/fd/",
	      static_cast<const char *>(own)}) {
		int fd = number_after(name, dir);
		if (fd >= 0)
			return fd;
	}
	return -1;
}

// The descriptor of the caller's that name stands for, or -1 for the name
// of a file.  Shells, awk and the BSDs' own /dev/fd take these names for
// the descriptor the command was given; Linux opens the file behind it
// anew, which would throw away what the shell set up (a position, >>) and
// cannot open a socket at all.  So every name the kernel takes for a
// descriptor is one: its spellings, and a symbolic link that leads to one,
// followed link by link as the kernel would (containers link their logs
// to /dev/stdout).
static int descriptor_named(const char *name)
{
	char path[PATH_MAX], target[PATH_MAX];
	if (std::strlen(name) >= sizeof path)
		return -1;
	std::memcpy(path, name, std::strlen(name) + 1);
	for (int links = 0; links <= 40; links++) {
		char tidy[PATH_MAX];
		if (tidied(path, tidy, sizeof tidy) && tidy[0] == '/') {
			int fd = descriptor_spelled(tidy);
			if (fd >= 0)
				return fd;
		}
		ssize_t n = readlink(path, target, sizeof target);
		// GCOVR_EXCL_BR_START: Linux makes no link whose target is
		// PATH_MAX bytes long; a system that does is taken to have no
		// descriptor there.
		if (n <= 0 || static_cast<std::size_t>(n) == sizeof target)
			return -1;
		// GCOVR_EXCL_BR_STOP
		// A relative target is relative to the link's directory.
		const char *slash = std::strrchr(path, '/');
		std::size_t dir =
		        target[0] == '/' || slash == nullptr
		                ? 0
		                : static_cast<std::size_t>(slash - path) + 1;
		if (dir + static_cast<std::size_t>(n) >= sizeof path)
			return -1;
		std::memcpy(path + dir, target, static_cast<std::size_t>(n));
		path[dir + static_cast<std::size_t>(n)] = '\0';
	}
	return -1;
}

// The command's own descriptors stay above the standard three, which its
// caller may have left closed: one of ours there would take the messages
// meant for standard error, or a name meant for the caller's stream.
static int above_standard(int fd)
{
	if (fd < 0 || fd > 2)
		return fd;
	int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
	if (close(fd) != 0 && moved >= 0) {
		close(moved);
		return -1;
	}
	return moved;
}

// A descriptor of our own on the caller's descriptor fd, which must be
// open for access (O_RDONLY or O_WRONLY): it shares the position, and
// closing it leaves fd as it was.
static int duplicate(int fd, int access)
{
	int flags = fcntl(fd, F_GETFL);
	if (flags < 0 ||
	    ((flags & O_ACCMODE) != access && (flags & O_ACCMODE) != O_RDWR))
		return -1;
	return fcntl(fd, F_DUPFD_CLOEXEC, 3);
}

// What name is now, through the caller's descriptor where it names one.
static bool look(const char *name, struct stat *st)
{
	int given = descriptor_named(name);
	return (given >= 0 ? fstat(given, st) : stat(name, st)) == 0;
}

// A regular file would be emptied under the read, and a FIFO fed its own
// output for ever; terminals, sockets and devices carry two streams and
// may be named twice.
static bool same_file(const struct stat &in, const struct stat &st)
{
	return (S_ISREG(in.st_mode) || S_ISFIFO(in.st_mode)) &&
	       st.st_dev == in.st_dev && st.st_ino == in.st_ino;
}

// Looked at by stat, not lstat, so that a link to the input is the input;
// and before anything opens, so that a file its user may not write is
// still called the input.
bool sys_same_names(const char *input_name, const char *output_name)
{
	struct stat in_st, st;
	return look(input_name, &in_st) && look(output_name, &st) &&
	       same_file(in_st, st);
}

// A terminal opened by a process that has none would become its
// controlling terminal: O_NOCTTY on both opens.
bool sys_open_input(const char *name, sys_file *in)
{
	int given = descriptor_named(name);
	int fd = given >= 0 ? duplicate(given, O_RDONLY)
	                    : above_standard(open(name, O_RDONLY | O_CLOEXEC |
	                                                        O_NOCTTY));
	if (fd < 0)
		return false;
	struct stat st;
	if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
		close(fd);
		return false;
	}
	*in = fd;
	return true;
}

// Opened without O_TRUNC and compared with the input, so that a name
// replaced since sys_same_names looked is still caught; only then emptied.
// By then the input is the command's only descriptor of its own, and a
// name for it is no descriptor of the caller's.
sys_open_result sys_open_output(const char *name, sys_file in, sys_file *out)
{
	struct stat in_st, st;
	if (fstat(static_cast<int>(in), &in_st) != 0)
		return sys_open_failed;
	int given = descriptor_named(name);
	int fd = given == static_cast<int>(in) ? -1
	         : given >= 0
	                 ? duplicate(given, O_WRONLY)
	                 : above_standard(open(name,
	                                       O_WRONLY | O_CREAT | O_CLOEXEC |
	                                               O_NOCTTY,
	                                       0666));
	if (fd < 0)
		return sys_open_failed;
	sys_open_result result = fstat(fd, &st) != 0    ? sys_open_failed
	                         : same_file(in_st, st) ? sys_same_file
	                                                : sys_opened;
	// A descriptor is written where the shell left it, never emptied.
	if (result == sys_opened && given < 0 && S_ISREG(st.st_mode) &&
	    ftruncate(fd, 0) != 0)
		result = sys_open_failed;
	if (result != sys_opened)
		close(fd);
	else
		*out = fd;
	return result;
}

// A descriptor the caller left non-blocking is waited on until it is
// ready; its O_NONBLOCK is left as it is, since it belongs to an open file
// that other processes share.  False when the wait itself fails.
static bool ready(int fd, short events)
{
	struct pollfd p = {fd, events, 0};
	// With no time limit, poll returns only for an event or a failure;
	// whatever event came back, the call made again says what it is.
	while (poll(&p, 1, -1) < 0)
		if (errno != EINTR)
			return false;
	return true;
}

static bool would_block()
{
	// GCOVR_EXCL_BR_START: the two are one number on Linux, two on
	// some other systems.
	return errno == EAGAIN || errno == EWOULDBLOCK;
	// GCOVR_EXCL_BR_STOP
}

std::ptrdiff_t sys_read(sys_file in, void *buf, std::size_t size)
{
	for (;;) {
		ssize_t n = read(static_cast<int>(in), buf, size);
		// A signal before any byte came is no failure of the input.
		if (n >= 0 || (errno != EINTR && !would_block()))
			return n;
		if (errno != EINTR && !ready(static_cast<int>(in), POLLIN))
			return -1;
	}
}

bool sys_write(sys_file out, const void *buf, std::size_t n)
{
	const auto *p = static_cast<const char *>(buf);
	while (n > 0) {
		ssize_t w = write(static_cast<int>(out), p, n);
		if (w < 0 && errno == EINTR)
			continue;
		if (w < 0 && would_block() &&
		    ready(static_cast<int>(out), POLLOUT))
			continue;
		if (w <= 0)
			return false;
		p += w;
		n -= static_cast<std::size_t>(w);
	}
	return true;
}

bool sys_close(sys_file f)
{
	return close(static_cast<int>(f)) == 0;
}

// printf's own interface, for printf's formats.
void sys_message(const char *format, ...) // NOLINT(cert-dcl50-cpp)
{
	std::va_list ap;
	va_start(ap, format);
	// A message that cannot be written has nowhere else to go.  The
	// analyzer does not see va_start through std::va_list:
	// NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized)
	(void)std::vfprintf(stderr, format, ap);
	va_end(ap);
}
