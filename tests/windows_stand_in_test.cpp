// The Windows layer's reads, writes and file identity against stand-ins
// for the system calls they make, for what Wine cannot be made to do: a
// console read cut off by Ctrl-C, a non-waiting pipe that takes nothing, a
// write cut short, a volume that answers only the older identity query.
// The layer's source is compiled into this test with its calls renamed.
#include <windows.h>

#include <cstdint>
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
// older query's.
struct identity {
	bool wide;
	ULONGLONG volume;
	unsigned char id[16];
	DWORD volume32, high, low;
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
	*info = BY_HANDLE_FILE_INFORMATION{};
	info->dwVolumeSerialNumber = i.volume32;
	info->nFileIndexHigh = i.high;
	info->nFileIndexLow = i.low;
	return TRUE;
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

} // namespace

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
}
