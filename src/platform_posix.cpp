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
#include <sys/stat.h>
#include <unistd.h>

// Without 64-bit offsets, files past 2 GiB neither open nor grow.
static_assert(sizeof(off_t) >= 8, "build with _FILE_OFFSET_BITS=64");

bool sys_arguments(int *, char ***)
{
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
			std::strcpy(found + len + 1, argv0);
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
	if (argv0 != nullptr && argv0[0] != '\0')
		return argv0;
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

// The descriptor that name stands for, or -1 for the name of a file.
// Shells, awk and the BSDs' own /dev/fd take these names for the
// descriptor the command was given; Linux opens the file behind it anew,
// which would throw away what the shell set up (a position, >>) and
// cannot open a socket at all.  Only these exact spellings.
static int descriptor_named(const char *name)
{
	static const char *const streams[] = {"/dev/stdin", "/dev/stdout",
	                                      "/dev/stderr"};
	for (int fd = 0; fd < 3; fd++)
		if (std::strcmp(name, streams[fd]) == 0)
			return fd;
	for (const char *dir : {"/dev/fd/", "/proc/self/fd/"}) {
		std::size_t len = std::strlen(dir);
		if (std::strncmp(name, dir, len) != 0 || name[len] == '\0')
			continue;
		long fd = 0;
		for (const char *p = name + len; *p != '\0'; p++) {
			if (*p < '0' || *p > '9' || fd > (INT_MAX - 9) / 10)
				return -1;
			fd = fd * 10 + (*p - '0');
		}
		return static_cast<int>(fd);
	}
	return -1;
}

// A descriptor of our own on fd's open file, which must be open for
// access (O_RDONLY or O_WRONLY): it shares the position, and closing it
// leaves fd as it was.
static int duplicate(int fd, int access)
{
	int flags = fcntl(fd, F_GETFL);
	if (flags < 0 ||
	    ((flags & O_ACCMODE) != access && (flags & O_ACCMODE) != O_RDWR))
		return -1;
	return fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

// A terminal opened by a process that has none would become its
// controlling terminal: O_NOCTTY on both opens.
bool sys_open_input(const char *name, sys_file *in)
{
	int given = descriptor_named(name);
	int fd = given >= 0 ? duplicate(given, O_RDONLY)
	                    : open(name, O_RDONLY | O_CLOEXEC | O_NOCTTY);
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

// The output names the file that the input reads.  A regular file would
// be emptied under the read, and a FIFO fed its own output for ever;
// terminals, sockets and devices carry two streams and may be named twice.
static bool same_file(const struct stat &in, const struct stat &st)
{
	return (S_ISREG(in.st_mode) || S_ISFIFO(in.st_mode)) &&
	       st.st_dev == in.st_dev && st.st_ino == in.st_ino;
}

// The output is looked up first, so that a file its user may not write is
// still called the input; then opened without O_TRUNC and compared again,
// so that no window is left between the check and the open; only then
// emptied.
sys_open_result sys_open_output(const char *name, sys_file in, sys_file *out)
{
	// A file-size limit is then a failed write, reported as one, not a
	// signal that ends the command without a word.
	std::signal(SIGXFSZ, SIG_IGN);

	struct stat in_st, st;
	if (fstat(static_cast<int>(in), &in_st) != 0)
		return sys_open_failed;
	int given = descriptor_named(name);
	if ((given >= 0 ? fstat(given, &st) : stat(name, &st)) == 0 &&
	    same_file(in_st, st))
		return sys_same_file;
	int fd = given >= 0
	                 ? duplicate(given, O_WRONLY)
	                 : open(name, O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY,
	                        0666);
	if (fd < 0)
		return sys_open_failed;
	sys_open_result result = sys_opened;
	if (fstat(fd, &st) != 0)
		result = sys_open_failed;
	else if (same_file(in_st, st))
		result = sys_same_file;
	// A descriptor is written where the shell left it, never emptied.
	else if (given < 0 && S_ISREG(st.st_mode) && ftruncate(fd, 0) != 0)
		result = sys_open_failed;
	if (result != sys_opened)
		close(fd);
	else
		*out = fd;
	return result;
}

std::ptrdiff_t sys_read(sys_file in, void *buf, std::size_t size)
{
	for (;;) {
		ssize_t n = read(static_cast<int>(in), buf, size);
		// A signal before any byte came is no failure of the input.
		if (n >= 0 || errno != EINTR)
			return n;
	}
}

bool sys_write(sys_file out, const void *buf, std::size_t n)
{
	const auto *p = static_cast<const char *>(buf);
	while (n > 0) {
		ssize_t w = write(static_cast<int>(out), p, n);
		if (w < 0 && errno == EINTR)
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

void sys_message(const char *format, ...)
{
	std::va_list ap;
	va_start(ap, format);
	std::vfprintf(stderr, format, ap);
	va_end(ap);
}
