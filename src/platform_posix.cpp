// Linux and other POSIX systems.
#include "platform_posix.hpp"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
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

bool sys_open_input(const char *name, sys_file *in)
{
	int fd = open(name, O_RDONLY | O_CLOEXEC);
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

static bool is_input(const struct stat &in, const struct stat &st)
{
	return S_ISREG(in.st_mode) && st.st_dev == in.st_dev &&
	       st.st_ino == in.st_ino;
}

// An output naming the input is refused before a byte of it is lost.  It
// is looked up first, so that a file its user may not write is still
// called the input; then opened without O_TRUNC and compared again, so
// that no window is left between the check and the open.
bool sys_open_output(const char *name, sys_file in, sys_file *out, bool *same)
{
	struct stat in_st, st;
	if (fstat(static_cast<int>(in), &in_st) != 0)
		return false;
	if (stat(name, &st) == 0 && is_input(in_st, st)) {
		*same = true;
		return false;
	}
	int fd = open(name, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
	if (fd < 0)
		return false;
	if (fstat(fd, &st) != 0) {
		close(fd);
		return false;
	}
	if (is_input(in_st, st)) {
		*same = true;
		close(fd);
		return false;
	}
	if (S_ISREG(st.st_mode) && ftruncate(fd, 0) != 0) {
		close(fd);
		return false;
	}
	*out = fd;
	return true;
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
