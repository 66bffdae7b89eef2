// Windows.  The system speaks UTF-16; the program speaks bytes.  Arguments
// and the program's path are turned into UTF-8, an unpaired surrogate into
// the three bytes UTF-8 would give its code point, so that every name goes
// back to the wide calls exactly as it came.
#include "platform_windows.hpp"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include <windows.h>

#include <shellapi.h>

// Bytes needed for the UTF-8 form of n UTF-16 units, or, with out, writes
// them.
static std::size_t utf16_to_utf8(const wchar_t *w, std::size_t n, char *out)
{
	std::size_t len = 0;
	for (std::size_t i = 0; i < n; i++) {
		unsigned long c = static_cast<unsigned short>(w[i]);
		if (c >= 0xd800 && c < 0xdc00 && i + 1 < n &&
		    w[i + 1] >= 0xdc00 && w[i + 1] < 0xe000) {
			c = 0x10000 + ((c - 0xd800) << 10) +
			    (static_cast<unsigned long>(w[i + 1]) - 0xdc00);
			i++;
		}
		unsigned char b[4];
		std::size_t m;
		if (c < 0x80) {
			b[0] = static_cast<unsigned char>(c);
			m = 1;
		} else if (c < 0x800) {
			b[0] = static_cast<unsigned char>(0xc0 | c >> 6);
			b[1] = static_cast<unsigned char>(0x80 | (c & 0x3f));
			m = 2;
		} else if (c < 0x10000) {
			b[0] = static_cast<unsigned char>(0xe0 | c >> 12);
			b[1] = static_cast<unsigned char>(0x80 |
			                                  (c >> 6 & 0x3f));
			b[2] = static_cast<unsigned char>(0x80 | (c & 0x3f));
			m = 3;
		} else {
			b[0] = static_cast<unsigned char>(0xf0 | c >> 18);
			b[1] = static_cast<unsigned char>(0x80 |
			                                  (c >> 12 & 0x3f));
			b[2] = static_cast<unsigned char>(0x80 |
			                                  (c >> 6 & 0x3f));
			b[3] = static_cast<unsigned char>(0x80 | (c & 0x3f));
			m = 4;
		}
		if (out != nullptr)
			std::memcpy(out + len, b, m);
		len += m;
	}
	return len;
}

wchar_t *sys_utf16_from_utf8(const char *s, bool crlf)
{
	// A byte gives at most one unit, a line feed two.
	std::size_t n = std::strlen(s);
	auto *w = static_cast<wchar_t *>(
	        std::malloc((2 * n + 1) * sizeof(wchar_t)));
	if (w == nullptr)
		return nullptr;
	std::size_t len = 0;
	const auto *p = reinterpret_cast<const unsigned char *>(s);
	for (std::size_t i = 0; i < n;) {
		unsigned long c = p[i];
		std::size_t m = c < 0x80             ? 1
		                : (c & 0xe0) == 0xc0 ? 2
		                : (c & 0xf0) == 0xe0 ? 3
		                : (c & 0xf8) == 0xf0 ? 4
		                                     : 0;
		bool ok = m > 0 && i + m <= n;
		for (std::size_t j = 1; ok && j < m; j++)
			ok = (p[i + j] & 0xc0) == 0x80;
		if (!ok) {
			w[len++] = 0xfffd;
			i++;
			continue;
		}
		if (m > 1)
			c &= 0x3fu >> (m - 1);
		for (std::size_t j = 1; j < m; j++)
			c = c << 6 | (p[i + j] & 0x3fu);
		i += m;
		if (c == '\n' && crlf)
			w[len++] = L'\r';
		if (c >= 0x10000) {
			c -= 0x10000;
			w[len++] = static_cast<wchar_t>(0xd800 + (c >> 10));
			w[len++] = static_cast<wchar_t>(0xdc00 + (c & 0x3ff));
		} else {
			w[len++] = static_cast<wchar_t>(c);
		}
	}
	w[len] = L'\0';
	return w;
}

char *sys_utf8_from_utf16(const wchar_t *w, std::size_t n)
{
	std::size_t len = utf16_to_utf8(w, n, nullptr);
	auto *s = static_cast<char *>(std::malloc(len + 1));
	if (s == nullptr)
		return nullptr;
	utf16_to_utf8(w, n, s);
	s[len] = '\0';
	return s;
}

// The C runtime's argv went through the ANSI code page, which turns every
// character outside it into '?'; the wide command line has them all.
// Nothing else is set up for the whole process.
bool sys_start(int *argc, char ***argv)
{
	int n = 0;
	wchar_t **wargv = CommandLineToArgvW(GetCommandLineW(), &n);
	if (wargv == nullptr)
		return false;
	auto **args = static_cast<char **>(
	        std::calloc(static_cast<std::size_t>(n) + 1, sizeof(char *)));
	bool ok = args != nullptr;
	for (int i = 0; ok && i < n; i++) {
		args[i] = sys_utf8_from_utf16(wargv[i], std::wcslen(wargv[i]));
		ok = args[i] != nullptr;
	}
	// The parsed copy holds the password too.
	for (int i = 0; i < n; i++)
		SecureZeroMemory(wargv[i],
		                 std::wcslen(wargv[i]) * sizeof(wchar_t));
	LocalFree(wargv);
	if (!ok) {
		for (int i = 0; args != nullptr && i < n; i++)
			std::free(args[i]);
		std::free(args);
		return false;
	}
	// The C runtime's own split of the command line, not used from here,
	// and the copy of it that main was given (mingw-w64 copies it).
	if (*argc > 1)
		SecureZeroMemory((*argv)[1], std::strlen((*argv)[1]));
	if (__argc > 1 && __argv[1] != nullptr)
		SecureZeroMemory(__argv[1], std::strlen(__argv[1]));
	*argc = n;
	*argv = args;
	return true;
}

// The module's own path, however long; Windows truncates silently when
// the buffer is short, so grow it until the answer fits.
const char *sys_program_path(const char *argv0)
{
	for (DWORD size = MAX_PATH; size <= 65536; size *= 2) {
		auto *w = static_cast<wchar_t *>(
		        std::malloc(size * sizeof(wchar_t)));
		if (w == nullptr)
			break;
		DWORD n = GetModuleFileNameW(nullptr, w, size);
		if (n > 0 && n < size) {
			char *path = sys_utf8_from_utf16(w, n);
			std::free(w);
			if (path != nullptr)
				return path;
			break;
		}
		std::free(w);
		if (n == 0)
			break;
	}
	return argv0 != nullptr && argv0[0] != '\0' ? argv0 : "xorfile.exe";
}

// An unpaired surrogate is the only thing in UTF-16 that UTF-8 cannot
// carry; its three-byte form starts with 0xED 0xA0..0xBF.
bool sys_password_valid(const char *password)
{
	const auto *p = reinterpret_cast<const unsigned char *>(password);
	for (; *p != '\0'; p++)
		if (p[0] == 0xed && p[1] >= 0xa0 && p[1] <= 0xbf)
			return false;
	return true;
}

// Where argument 1 stands in a command line, by the rules that
// CommandLineToArgvW split it with: the program's name up to its closing
// quote (what follows the quote at once is argument 1) or the first
// blank; then, outside quotes, a blank ends an argument.  A quote after an even
// run of backslashes opens or closes quotes, after an odd run it is a
// character; and in a run of quotes every third is a character, the count
// starting again after it.
template <typename C> static void password_span(C *line, C **begin, C **end)
{
	C *p = line;
	if (*p == '"') {
		for (p++; *p != '\0' && *p != '"'; p++)
			;
		if (*p != '\0')
			p++;
	} else {
		for (; *p != '\0' && *p != ' ' && *p != '\t'; p++)
			;
	}
	for (; *p == ' ' || *p == '\t'; p++)
		;
	*begin = p;
	int quotes = 0;
	std::size_t slashes = 0;
	while (*p != '\0' && (quotes != 0 || (*p != ' ' && *p != '\t'))) {
		if (*p == '\\') {
			slashes++;
			p++;
			continue;
		}
		if (*p == '"') {
			if (slashes % 2 == 0)
				quotes++;
			for (p++; *p == '"'; p++)
				if (++quotes == 3)
					quotes = 0;
			if (quotes == 2)
				quotes = 0;
		} else {
			p++;
		}
		slashes = 0;
	}
	*end = p;
}

template <typename C> static void blank_password(C *line)
{
	C *begin, *end;
	password_span(line, &begin, &end);
	for (; begin < end; begin++)
		*begin = '*';
}

void sys_blank_password(wchar_t *line)
{
	blank_password(line);
}

// Other processes read a process's command line from its own memory (the
// buffer GetCommandLineW returns), as on Linux; overwriting the password
// there hides it from Task Manager and the like for the rest of the run.
// The system's record of the process's start keeps it.
void sys_hide_password(char *password)
{
	SecureZeroMemory(password, std::strlen(password));
	blank_password(GetCommandLineW());
	blank_password(GetCommandLineA());
}

// A HANDLE is what sys_file holds on Windows.
static HANDLE handle_of(sys_file f)
{
	return reinterpret_cast<HANDLE>(f); // NOLINT(performance-no-int-to-ptr)
}

static wchar_t *wide_copy(const wchar_t *w, std::size_t n)
{
	auto *c =
	        static_cast<wchar_t *>(std::malloc((n + 1) * sizeof(wchar_t)));
	if (c != nullptr) {
		std::wmemcpy(c, w, n);
		c[n] = L'\0';
	}
	return c;
}

// Windows refuses a path of MAX_PATH characters or more unless it is in
// \\?\ form, which it takes as it stands: so that form must hold the full
// path, with \ for / and no . or .. left, which GetFullPathNameW makes.
wchar_t *sys_long_path(const wchar_t *name)
{
	std::size_t n = std::wcslen(name);
	if (std::wcsncmp(name, L"\\\\?\\", 4) == 0 ||
	    std::wcsncmp(name, L"\\\\.\\", 4) == 0)
		return wide_copy(name, n);
	// The size asked for counts the terminator.
	DWORD size = GetFullPathNameW(name, 0, nullptr, nullptr);
	if (size <= MAX_PATH)
		return wide_copy(name, n);
	auto *full =
	        static_cast<wchar_t *>(std::malloc(size * sizeof(wchar_t)));
	if (full == nullptr)
		return nullptr;
	DWORD len = GetFullPathNameW(name, size, full, nullptr);
	if (len == 0 || len >= size) {
		std::free(full);
		return wide_copy(name, n);
	}
	bool unc = full[0] == L'\\' && full[1] == L'\\';
	const wchar_t *prefix = unc ? L"\\\\?\\UNC" : L"\\\\?\\";
	const wchar_t *rest = unc ? full + 1 : full;
	std::size_t p = std::wcslen(prefix), r = std::wcslen(rest);
	auto *out = static_cast<wchar_t *>(
	        std::malloc((p + r + 1) * sizeof(wchar_t)));
	if (out != nullptr) {
		// The prefix, then the rest with its terminator.
		// NOLINTNEXTLINE(bugprone-not-null-terminated-result)
		std::wmemcpy(out, prefix, p);
		// NOLINTNEXTLINE(bugprone-not-null-terminated-result)
		std::wmemcpy(out + p, rest, r + 1);
	}
	std::free(full);
	return out;
}

// Shared for reading and writing, so that an output naming the input
// opens and is recognised instead of failing on a sharing violation.
// Without FILE_FLAG_BACKUP_SEMANTICS a directory does not open.
static HANDLE open_handle(const char *name, DWORD access, DWORD disposition)
{
	wchar_t *typed = sys_utf16_from_utf8(name, false);
	wchar_t *w = typed != nullptr ? sys_long_path(typed) : nullptr;
	std::free(typed);
	if (w == nullptr)
		return INVALID_HANDLE_VALUE;
	HANDLE h = CreateFileW(w, access, FILE_SHARE_READ | FILE_SHARE_WRITE,
	                       nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
	                       nullptr);
	std::free(w);
	return h;
}

// Opening a name never waits here, and the comparison after the opens
// sees every disk file: nothing to look at before.
bool sys_same_names(const char *, const char *)
{
	return false;
}

bool sys_open_input(const char *name, sys_file *in)
{
	HANDLE h = open_handle(name, GENERIC_READ, OPEN_EXISTING);
	if (h == INVALID_HANDLE_VALUE)
		return false;
	*in = reinterpret_cast<sys_file>(h);
	return true;
}

// Index numbers repeat across volumes.
bool sys_same_file_id(const sys_file_id *a, const sys_file_id *b)
{
	return a->volume == b->volume &&
	       std::memcmp(a->index, b->index, sizeof a->index) == 0;
}

// With wide, the 128-bit identifier (ReFS, Dev Drive: there the 64-bit
// index can be the same for two files) and the volume's 64-bit serial
// number; else the older query's 32-bit serial number and 64-bit index, in
// the low half.
static bool file_id(HANDLE h, bool wide, sys_file_id *id)
{
	*id = sys_file_id{};
	if (wide) {
		FILE_ID_INFO info;
		if (!GetFileInformationByHandleEx(h, FileIdInfo, &info,
		                                  sizeof info))
			return false;
		id->volume = info.VolumeSerialNumber;
		static_assert(sizeof info.FileId.Identifier == sizeof id->index,
		              "a file id is 128 bits");
		std::memcpy(id->index, info.FileId.Identifier,
		            sizeof id->index);
		return true;
	}
	BY_HANDLE_FILE_INFORMATION info;
	if (!GetFileInformationByHandle(h, &info))
		return false;
	id->volume = info.dwVolumeSerialNumber;
	for (int i = 0; i < 4; i++) {
		id->index[i] = static_cast<unsigned char>(info.nFileIndexLow >>
		                                          (8 * i));
		id->index[4 + i] = static_cast<unsigned char>(
		        info.nFileIndexHigh >> (8 * i));
	}
	return true;
}

// The output names the disk file that the input reads, which it would
// empty under the read.  Pipes and devices are two streams.  The two ids
// compared come from the same query: the wide one where both handles
// answer it, else the older one for both.
static bool same_file(HANDLE in, HANDLE h)
{
	if (GetFileType(in) != FILE_TYPE_DISK ||
	    GetFileType(h) != FILE_TYPE_DISK)
		return false;
	sys_file_id a, b;
	if (file_id(in, true, &a) && file_id(h, true, &b))
		return sys_same_file_id(&a, &b);
	return file_id(in, false, &a) && file_id(h, false, &b) &&
	       sys_same_file_id(&a, &b);
}

// Whether name is the disk file that in reads, looked at without asking
// to write it.
static bool names_input(const char *name, HANDLE in)
{
	if (GetFileType(in) != FILE_TYPE_DISK)
		return false;
	HANDLE h = open_handle(name, FILE_READ_ATTRIBUTES, OPEN_EXISTING);
	if (h == INVALID_HANDLE_VALUE)
		return false;
	bool same = same_file(in, h);
	CloseHandle(h);
	return same;
}

// Opened without truncation (OPEN_ALWAYS) and compared with the open input
// by volume and file id, which sees through hard links, other spellings
// and other case; only then emptied.  A name that will not open for
// writing (a read-only file, or one another program shares for reading
// only) is looked at too, so that the input named again is still called
// the same file.  Only then: looking at a name opens it, which for a
// named pipe is a connection that the command's own open needs.
sys_open_result sys_open_output(const char *name, sys_file in, sys_file *out)
{
	HANDLE h = open_handle(name, GENERIC_WRITE, OPEN_ALWAYS);
	if (h == INVALID_HANDLE_VALUE)
		return names_input(name, handle_of(in)) ? sys_same_file
		                                        : sys_open_failed;
	sys_open_result result = sys_opened;
	if (same_file(handle_of(in), h))
		result = sys_same_file;
	else if (GetFileType(h) == FILE_TYPE_DISK && !SetEndOfFile(h))
		result = sys_open_failed;
	if (result != sys_opened)
		CloseHandle(h);
	else
		*out = reinterpret_cast<sys_file>(h);
	return result;
}

// A pipe has ended when its writer has closed it or its server has
// disconnected.  A message of no bytes, which a writer may send, is not
// the end, and a message longer than buf comes in pieces.  Bytes that
// arrive with a failure are passed on; the next read meets the failure.
// Ctrl-C on a console makes the read return nothing, with
// ERROR_OPERATION_ABORTED, while the handler that ends the process runs
// on another thread: that is no end of the input, and the read waits
// again until the handler has ended the process.
std::ptrdiff_t sys_read(sys_file in, void *buf, std::size_t size)
{
	HANDLE h = handle_of(in);
	DWORD part = size < 0x40000000 ? static_cast<DWORD>(size) : 0x40000000;
	for (;;) {
		DWORD n = 0;
		SetLastError(ERROR_SUCCESS);
		bool ok = ReadFile(h, buf, part, &n, nullptr) != 0;
		DWORD error = GetLastError();
		if (n > 0)
			return static_cast<std::ptrdiff_t>(n);
		if (ok && (GetFileType(h) == FILE_TYPE_PIPE ||
		           error == ERROR_OPERATION_ABORTED))
			continue;
		if (ok || error == ERROR_BROKEN_PIPE ||
		    error == ERROR_PIPE_NOT_CONNECTED)
			return 0;
		return -1;
	}
}

bool sys_write(sys_file out, const void *buf, std::size_t n)
{
	const auto *p = static_cast<const char *>(buf);
	while (n > 0) {
		DWORD part =
		        n < 0x40000000 ? static_cast<DWORD>(n) : 0x40000000;
		DWORD done = 0;
		if (!WriteFile(handle_of(out), p, part, &done, nullptr) ||
		    done == 0)
			return false;
		p += done;
		n -= done;
	}
	return true;
}

bool sys_close(sys_file f)
{
	return CloseHandle(handle_of(f)) != 0;
}

// A console shows UTF-16 and takes it through WriteConsoleW; anything
// else (a file, a pipe) gets UTF-8, with the line ends of text.
// printf's own interface, for printf's formats.  A message that cannot be
// written has nowhere else to go: what the writes return is not looked at.
void sys_message(const char *format, ...) // NOLINT(cert-dcl50-cpp)
{
	std::va_list ap, again;
	va_start(ap, format);
	va_copy(again, ap);
	int len = std::vsnprintf(nullptr, 0, format, ap);
	va_end(ap);
	char *line = len >= 0 ? static_cast<char *>(std::malloc(
	                                static_cast<std::size_t>(len) + 1))
	                      : nullptr;
	if (line != nullptr)
		(void)std::vsnprintf(line, static_cast<std::size_t>(len) + 1,
		                     format, again);
	va_end(again);
	if (line == nullptr) {
		(void)std::fputs(format, stderr);
		return;
	}

	HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
	DWORD mode;
	wchar_t *w = nullptr;
	if (GetConsoleMode(err, &mode) &&
	    (w = sys_utf16_from_utf8(line, true)) != nullptr) {
		DWORD done;
		WriteConsoleW(err, w, static_cast<DWORD>(std::wcslen(w)), &done,
		              nullptr);
		std::free(w);
	} else {
		// stderr is a text stream: "\n" goes out as CR LF.
		(void)std::fputs(line, stderr);
		(void)std::fflush(stderr);
	}
	std::free(line);
}
