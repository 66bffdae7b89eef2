// Linux and other POSIX systems.
#include "platform_posix.hpp"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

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

std::FILE *sys_open_input(const char *name)
{
	std::FILE *in = std::fopen(name, "rb");
	if (in == nullptr)
		return nullptr;
	struct stat st;
	if (fstat(fileno(in), &st) != 0 || S_ISDIR(st.st_mode)) {
		std::fclose(in);
		return nullptr;
	}
	return in;
}

// The output is opened without O_TRUNC and compared with the open input,
// so an output naming the input is refused before a byte of it is lost,
// with no window between the check and the open.
std::FILE *sys_open_output(const char *name, std::FILE *in, bool *same)
{
	struct stat in_st;
	if (fstat(fileno(in), &in_st) != 0)
		return nullptr;
	int fd = open(name, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
	if (fd < 0)
		return nullptr;
	struct stat st;
	if (fstat(fd, &st) != 0) {
		close(fd);
		return nullptr;
	}
	if (S_ISREG(in_st.st_mode) && st.st_dev == in_st.st_dev &&
	    st.st_ino == in_st.st_ino) {
		*same = true;
		close(fd);
		return nullptr;
	}
	if (S_ISREG(st.st_mode) && ftruncate(fd, 0) != 0) {
		close(fd);
		return nullptr;
	}
	std::FILE *f = fdopen(fd, "wb");
	if (f == nullptr)
		close(fd);
	return f;
}

// One read, as a filter reads: a file fills the buffer but at its end; a
// pipe, a terminal or a socket gives what has arrived, waiting only while
// nothing has.  stdio's fread would wait on until the buffer was full,
// holding back what came first.  A failure still marks the stream, as
// fread would: putting a byte to a stream open only for reading fails and
// sets its error mark.
std::size_t sys_read(std::FILE *in, void *buf, std::size_t size)
{
	for (;;) {
		ssize_t n = read(fileno(in), buf, size);
		if (n >= 0)
			return static_cast<std::size_t>(n);
		// A signal before any byte came is no failure of the input.
		if (errno != EINTR)
			break;
	}
	int e = errno;
	std::fputc(0, in);
	errno = e;
	return 0;
}

void sys_message(const char *format, ...)
{
	std::va_list ap;
	va_start(ap, format);
	std::vfprintf(stderr, format, ap);
	va_end(ap);
}
