// The Windows layer's reads, writes and file identity against stand-ins
// for the system calls they make, for what Wine cannot be made to do: a
// console read cut off by Ctrl-C, a non-waiting pipe that takes nothing, a
// write cut short, a volume that answers only the older identity query,
// memory that runs out, a query that fails.  The layer's source is
// compiled into this test with its calls renamed, and the test is linked
// with malloc and calloc wrapped, so that one allocation can be made to
// fail.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <cstring>
#include <deque>
#include <map>
#include <string>

#include <gtest/gtest.h>

namespace
{

// What one call of the stand-in answers: its result, the bytes it moved
// and the error it leaves.
struct answer {
	BOOL ok;
	DWORD bytes;
	DWORD error;
};

std::deque<answer> script;
int calls;
std::string written;
DWORD file_type = FILE_TYPE_DISK;

// Each handle's identity: the 128-bit query's (if it answers) and the
// older query's (unless it fails).
struct identity {
	bool wide;
	ULONGLONG volume;
	unsigned char id[16];
	DWORD volume32, high, low;
	bool old_fails;
};
std::map<HANDLE, identity> identities;

answer next()
{
	calls++;
	if (script.empty() || calls > 100)
		return {FALSE, 0, ERROR_INVALID_FUNCTION};
	answer a = script.front();
	script.pop_front();
	return a;
}

BOOL WINAPI stand_in_ReadFile(HANDLE, LPVOID buf, DWORD size, LPDWORD n,
                              LPOVERLAPPED)
{
	answer a = next();
	*n = a.bytes < size ? a.bytes : size;
	std::memset(buf, 'r', *n);
	SetLastError(a.error);
	return a.ok;
}

BOOL WINAPI stand_in_WriteFile(HANDLE, LPCVOID buf, DWORD size, LPDWORD n,
                               LPOVERLAPPED)
{
	answer a = next();
	*n = a.bytes < size ? a.bytes : size;
	written.append(static_cast<const char *>(buf), *n);
	SetLastError(a.error);
	return a.ok;
}

DWORD WINAPI stand_in_GetFileType(HANDLE)
{
	return file_type;
}

BOOL WINAPI stand_in_GetFileInformationByHandleEx(HANDLE h,
                                                  FILE_INFO_BY_HANDLE_CLASS,
                                                  LPVOID info, DWORD)
{
	const identity &i = identities[h];
	if (!i.wide)
		return FALSE;
	auto *wide = static_cast<FILE_ID_INFO *>(info);
	wide->VolumeSerialNumber = i.volume;
	std::memcpy(wide->FileId.Identifier, i.id, sizeof i.id);
	return TRUE;
}

BOOL WINAPI
stand_in_GetFileInformationByHandle(HANDLE h, LPBY_HANDLE_FILE_INFORMATION info)
{
	const identity &i = identities[h];
	if (i.old_fails)
		return FALSE;
	*info = BY_HANDLE_FILE_INFORMATION{};
	info->dwVolumeSerialNumber = i.volume32;
	info->nFileIndexHigh = i.high;
	info->nFileIndexLow = i.low;
	return TRUE;
}

// The other calls fail when told to, and are the system's otherwise.
bool no_command_line, no_module_name, path_changes;

LPWSTR *WINAPI stand_in_CommandLineToArgvW(LPCWSTR line, int *n)
{
	return no_command_line ? nullptr : CommandLineToArgvW(line, n);
}

DWORD WINAPI stand_in_GetModuleFileNameW(HMODULE m, LPWSTR buf, DWORD size)
{
	return no_module_name ? 0 : GetModuleFileNameW(m, buf, size);
}

// The full path asked for a second time is longer than the first answer
// said: the name changed meaning in between.
DWORD WINAPI stand_in_GetFullPathNameW(LPCWSTR name, DWORD size, LPWSTR buf,
                                       LPWSTR *part)
{
	DWORD n = GetFullPathNameW(name, size, buf, part);
	return path_changes && size > 0 ? size + 1 : n;
}

HANDLE handle(std::intptr_t n)
{
	return reinterpret_cast<HANDLE>(n);
}

void start(std::initializer_list<answer> answers, DWORD type)
{
	script = answers;
	calls = 0;
	written.clear();
	file_type = type;
}

// The allocation that fails: the nth from now, 0 for none.
int failing_allocation;

bool allocation_fails()
{
	return failing_allocation > 0 && --failing_allocation == 0;
}

} // namespace

extern "C" {
void *__real_malloc(std::size_t);
void *__real_calloc(std::size_t, std::size_t);

void *__wrap_malloc(std::size_t n)
{
	return allocation_fails() ? nullptr : __real_malloc(n);
}

void *__wrap_calloc(std::size_t n, std::size_t size)
{
	return allocation_fails() ? nullptr : __real_calloc(n, size);
}
}

#define CommandLineToArgvW stand_in_CommandLineToArgvW
#define GetModuleFileNameW stand_in_GetModuleFileNameW
#define GetFullPathNameW stand_in_GetFullPathNameW
#define ReadFile stand_in_ReadFile
#define WriteFile stand_in_WriteFile
#define GetFileType stand_in_GetFileType
#define GetFileInformationByHandleEx stand_in_GetFileInformationByHandleEx
#define GetFileInformationByHandle stand_in_GetFileInformationByHandle
#include "platform_windows.cpp"
#undef ReadFile
#undef WriteFile
#undef GetFileType
#undef GetFileInformationByHandleEx
#undef GetFileInformationByHandle
#undef CommandLineToArgvW
#undef GetModuleFileNameW
#undef GetFullPathNameW

// What one read returns after the system's answers: an interrupted
// console read and an empty message are read again, an ended pipe is the
// end, bytes that come with a failure are bytes.
TEST(StandIn, ReadsAsEachAnswerMeans)
{
	const sys_file f = 1;
	struct {
		const char *what;
		DWORD type;
		std::initializer_list<answer> answers;
		std::ptrdiff_t want;
	} cases[] = {
	        {"Ctrl-C on a console, then a line",
	         FILE_TYPE_CHAR,
	         {{TRUE, 0, ERROR_OPERATION_ABORTED}, {TRUE, 5, 0}},
	         5},
	        {"an empty message, then one",
	         FILE_TYPE_PIPE,
	         {{TRUE, 0, 0}, {TRUE, 7, 0}},
	         7},
	        {"the end of a file", FILE_TYPE_DISK, {{TRUE, 0, 0}}, 0},
	        {"the end of a console", FILE_TYPE_CHAR, {{TRUE, 0, 0}}, 0},
	        {"a writer gone",
	         FILE_TYPE_PIPE,
	         {{FALSE, 0, ERROR_BROKEN_PIPE}},
	         0},
	        {"a server disconnected",
	         FILE_TYPE_PIPE,
	         {{FALSE, 0, ERROR_PIPE_NOT_CONNECTED}},
	         0},
	        {"part of a long message",
	         FILE_TYPE_PIPE,
	         {{FALSE, 3, ERROR_MORE_DATA}},
	         3},
	        {"a failure",
	         FILE_TYPE_DISK,
	         {{FALSE, 0, ERROR_ACCESS_DENIED}},
	         -1},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		start(c.answers, c.type);
		char buf[16];
		EXPECT_EQ(sys_read(f, buf, sizeof buf), c.want);
		EXPECT_EQ(calls, static_cast<int>(c.answers.size()));
	}
}

// A write goes on from where the last one stopped, and a write that moves
// nothing (a full pipe in PIPE_NOWAIT mode takes nothing, for ever) fails
// at once.
TEST(StandIn, WritesGoOnFromWhereTheyStopped)
{
	const sys_file f = 1;
	const std::string data = "0123456789";
	struct {
		const char *what;
		std::initializer_list<answer> answers;
		bool ok;
		std::string written;
	} cases[] = {
	        {"whole", {{TRUE, 10, 0}}, true, data},
	        {"in three pieces",
	         {{TRUE, 3, 0}, {TRUE, 4, 0}, {TRUE, 3, 0}},
	         true,
	         data},
	        {"nothing moved", {{TRUE, 0, 0}}, false, ""},
	        {"a piece, then nothing",
	         {{TRUE, 4, 0}, {TRUE, 0, 0}},
	         false,
	         "0123"},
	        {"a failure after a piece",
	         {{TRUE, 6, 0}, {FALSE, 0, ERROR_DISK_FULL}},
	         false,
	         "012345"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		start(c.answers, FILE_TYPE_PIPE);
		EXPECT_EQ(sys_write(f, data.data(), data.size()), c.ok);
		EXPECT_EQ(written, c.written);
		EXPECT_EQ(calls, static_cast<int>(c.answers.size()));
	}
}

// The two ids compared always come from one query: the 128-bit one where
// both handles answer it, else the older one for both.
TEST(StandIn, SameFileComparesLikeWithLike)
{
	const HANDLE a = handle(1), b = handle(2);
	// One file as each query names it: the wide serial has bits past 32,
	// the wide id differs from the older index.
	auto file = [](bool wide, unsigned char high_byte) {
		identity i{};
		i.wide = wide;
		i.volume = 0x1234567800000042ull;
		i.id[0] = 0x11;
		i.id[15] = high_byte;
		i.volume32 = 0x42;
		i.low = 0x99;
		return i;
	};
	struct {
		const char *what;
		identity a, b;
		bool same;
	} cases[] = {
	        {"both wide", file(true, 0), file(true, 0), true},
	        {"both wide, the high half differs", file(true, 0),
	         file(true, 1), false},
	        {"the input answers only the older query", file(false, 0),
	         file(true, 0), true},
	        {"the output answers only the older query", file(true, 0),
	         file(false, 0), true},
	        {"neither answers the wide query", file(false, 0),
	         file(false, 0), true},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		start({}, FILE_TYPE_DISK);
		identities[a] = c.a;
		identities[b] = c.b;
		EXPECT_EQ(same_file(a, b), c.same);
	}
	// Another file on the older query's terms.
	identity other = file(false, 0);
	other.low = 0x98;
	identities[a] = file(true, 0);
	identities[b] = other;
	EXPECT_FALSE(same_file(a, b));
	// The older query failing on either side is no match.
	identity silent = file(false, 0);
	silent.old_fails = true;
	identities[a] = file(false, 0);
	identities[b] = silent;
	EXPECT_FALSE(same_file(a, b));
	identities[a] = silent;
	identities[b] = file(false, 0);
	EXPECT_FALSE(same_file(a, b));
}

// Memory that runs out is a failure the caller is told of, never a fault:
// each allocation of the layer in turn fails, then its query fails.
TEST(StandIn, EachFailureIsAnswered)
{
	failing_allocation = 1;
	EXPECT_EQ(sys_utf16_from_utf8("x", false), nullptr);
	failing_allocation = 1;
	EXPECT_EQ(sys_utf8_from_utf16(L"x", 1), nullptr);

	// Starting: the list of arguments, then an argument, then the
	// system's split of the command line.  The caller's arguments stay
	// as they were.
	char arg0[] = "xorfile";
	char *args[] = {arg0, nullptr};
	for (int nth : {1, 2}) {
		SCOPED_TRACE("allocation " + std::to_string(nth));
		int argc = 1;
		char **argv = args;
		failing_allocation = nth;
		EXPECT_FALSE(sys_start(&argc, &argv));
		EXPECT_EQ(argv, args);
	}
	no_command_line = true;
	int argc = 1;
	char **argv = args;
	EXPECT_FALSE(sys_start(&argc, &argv));
	no_command_line = false;

	// The usage line's path: the buffer, then its conversion, then the
	// query; the name typed stands in, or the program's own.
	for (int nth : {1, 2}) {
		SCOPED_TRACE("allocation " + std::to_string(nth));
		failing_allocation = nth;
		EXPECT_STREQ(sys_program_path("typed.exe"), "typed.exe");
	}
	no_module_name = true;
	EXPECT_STREQ(sys_program_path("typed.exe"), "typed.exe");
	EXPECT_STREQ(sys_program_path(""), "xorfile.exe");
	EXPECT_STREQ(sys_program_path(nullptr), "xorfile.exe");
	no_module_name = false;

	// A long name: no room for its full path is no name; a full path
	// that will not fit what was asked for leaves the name as typed.
	const std::wstring long_name = L"C:\\" + std::wstring(300, L'a');
	failing_allocation = 1;
	EXPECT_EQ(sys_long_path(long_name.c_str()), nullptr);
	path_changes = true;
	wchar_t *same = sys_long_path(long_name.c_str());
	path_changes = false;
	ASSERT_NE(same, nullptr);
	EXPECT_EQ(std::wstring(same), long_name);
	std::free(same);

	// Opening: no room for the name's wide form.
	sys_file f = 0;
	failing_allocation = 1;
	EXPECT_FALSE(sys_open_input("stand-in.txt", &f));
	// A name that does not open is not the input, nor is any name an
	// input that is no disk file.
	start({}, FILE_TYPE_DISK);
	EXPECT_FALSE(names_input("no such file", handle(1)));
	start({}, FILE_TYPE_PIPE);
	EXPECT_FALSE(names_input("no such file", handle(1)));
	failing_allocation = 0;
}

// With no room to put a message together, its text still goes out as it
// stands.
TEST(StandIn, MessageWithNoMemoryIsItsFormat)
{
	std::fflush(stderr);
	const int saved = _dup(2);
	ASSERT_GE(saved, 0);
	const int file = _open("stand-in-stderr.txt",
	                       _O_CREAT | _O_TRUNC | _O_WRONLY, _S_IWRITE);
	ASSERT_GE(file, 0);
	ASSERT_EQ(_dup2(file, 2), 0);
	_close(file);
	failing_allocation = 1;
	sys_message("Error: Unable to read %s.\n", "in");
	failing_allocation = 0;
	std::fflush(stderr);
	_dup2(saved, 2);
	_close(saved);
	std::string got;
	if (FILE *f = std::fopen("stand-in-stderr.txt", "rb")) {
		char buf[128];
		std::size_t n = std::fread(buf, 1, sizeof buf, f);
		got.assign(buf, n);
		std::fclose(f);
	}
	std::remove("stand-in-stderr.txt");
	EXPECT_EQ(got, "Error: Unable to read %s.\r\n");
}
