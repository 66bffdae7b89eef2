// The Windows system layer's own logic, apart from the command: run under
// Wine.
#include "platform_windows.hpp"

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include <malloc.h>
#include <windows.h>

#include <gtest/gtest.h>

static std::string hex(const std::string &s)
{
	std::string out;
	char b[4];
	for (unsigned char c : s) {
		std::snprintf(b, sizeof b, "%02x ", c);
		out += b;
	}
	return out;
}

static std::string hex(const std::wstring &w)
{
	std::string out;
	char b[8];
	for (wchar_t c : w) {
		std::snprintf(
		        b, sizeof b, "%04x ",
		        static_cast<unsigned>(static_cast<unsigned short>(c)));
		out += b;
	}
	return out;
}

static std::string to_utf8(const std::wstring &w)
{
	char *s = sys_utf8_from_utf16(w.data(), w.size());
	std::string out = s != nullptr ? s : "(no memory)";
	std::free(s);
	return out;
}

static std::wstring to_utf16(const std::string &s)
{
	wchar_t *w = sys_utf16_from_utf8(s.c_str(), false);
	std::wstring out = w != nullptr ? w : L"(no memory)";
	std::free(w);
	return out;
}

// Every length boundary of UTF-8 and every edge of the surrogate range:
// the bytes are what Linux takes for the same text, so a password typed on
// either system is the same key, and a name converts back to exactly the
// UTF-16 it came from.
TEST(Utf16, EachBoundaryBothWays)
{
	struct {
		std::wstring units;
		std::string bytes;
	} cases[] = {
	        {L"", ""},
	        {{0x7f}, "\x7f"},
	        {{0x80}, "\xc2\x80"},
	        {{0x7ff}, "\xdf\xbf"},
	        {{0x800}, "\xe0\xa0\x80"},
	        {{0xd7ff}, "\xed\x9f\xbf"},
	        {{0xe000}, "\xee\x80\x80"},
	        {{0xfffd}, "\xef\xbf\xbd"},
	        {{0xffff}, "\xef\xbf\xbf"},
	        {{0xd800, 0xdc00}, "\xf0\x90\x80\x80"},
	        {{0xd83d, 0xde00}, "\xf0\x9f\x98\x80"},
	        {{0xdbff, 0xdfff}, "\xf4\x8f\xbf\xbf"},
	        // Unpaired surrogates, each edge of each half.
	        {{0xd800}, "\xed\xa0\x80"},
	        {{0xdbff}, "\xed\xaf\xbf"},
	        {{0xdc00}, "\xed\xb0\x80"},
	        {{0xdfff}, "\xed\xbf\xbf"},
	        {{'a', 0xd800, 'b'},
	         "a\xed\xa0\x80"
	         "b"},
	        // Near pairs: only a high half then a low half is a pair.
	        {{0xd800, 0xe000}, "\xed\xa0\x80\xee\x80\x80"},
	        {{0xdbff, 0xd7ff}, "\xed\xaf\xbf\xed\x9f\xbf"},
	        {{0xdc00, 0xdc00}, "\xed\xb0\x80\xed\xb0\x80"},
	        {{0xdfff, 0xdbff}, "\xed\xbf\xbf\xed\xaf\xbf"},
	        {{0xdc00, 0xd800}, "\xed\xb0\x80\xed\xa0\x80"},
	        {{0xd800, 0xd800, 0xdc00}, "\xed\xa0\x80\xf0\x90\x80\x80"},
	        {{0xd800, 0xdc00, 0xdc00}, "\xf0\x90\x80\x80\xed\xb0\x80"},
	};
	for (const auto &t : cases) {
		SCOPED_TRACE("units " + hex(t.units));
		EXPECT_EQ(hex(to_utf8(t.units)), hex(t.bytes));
		EXPECT_EQ(hex(to_utf16(t.bytes)), hex(t.units));
	}
}

// Bytes that no UTF-16 gives: each byte that starts no whole sequence
// becomes U+FFFD, and the rest is read on from the next byte.
TEST(Utf16, BytesThatAreNoSequence)
{
	struct {
		std::string bytes;
		std::wstring units;
	} cases[] = {
	        {"\x80", {0xfffd}},
	        {"\xbf"
	         "a",
	         {0xfffd, 'a'}},
	        {"\xc2", {0xfffd}},
	        {"\xc2"
	         "a",
	         {0xfffd, 'a'}},
	        // A lead byte is no continuation byte.
	        {"\xc2\xc2\x80", {0xfffd, 0x80}},
	        {"\xe0\xa0", {0xfffd, 0xfffd}},
	        {"\xf0\x90\x80", {0xfffd, 0xfffd, 0xfffd}},
	        {"\xf8\x88\x80\x80\x80",
	         {0xfffd, 0xfffd, 0xfffd, 0xfffd, 0xfffd}},
	        {"\xff"
	         "b",
	         {0xfffd, 'b'}},
	};
	for (const auto &t : cases) {
		SCOPED_TRACE("bytes " + hex(t.bytes));
		EXPECT_EQ(hex(to_utf16(t.bytes)), hex(t.units));
	}
}

// A console line ends in CR LF, which makes the text longer than its bytes;
// the buffer must hold it, as the allocator tells its size.
TEST(Utf16, LineFeedsBecomeCrLfWithinTheBuffer)
{
	struct {
		std::string bytes;
		std::wstring units;
	} cases[] = {
	        {"a\n", L"a\r\n"},
	        {"\n\n", L"\r\n\r\n"},
	        {std::string(300, '\n'),
	         [] {
		         std::wstring w;
		         for (int i = 0; i < 300; i++)
			         w += L"\r\n";
		         return w;
	         }()},
	        {"\xce\xbb\n\xe4\xb8\xad\n", L"\x3bb\r\n\x4e2d\r\n"},
	};
	for (const auto &t : cases) {
		SCOPED_TRACE("bytes " + hex(t.bytes.substr(0, 16)));
		wchar_t *w = sys_utf16_from_utf8(t.bytes.c_str(), true);
		ASSERT_NE(w, nullptr);
		std::wstring got = w;
		EXPECT_GE(_msize(w), (got.size() + 1) * sizeof(wchar_t));
		std::free(w);
		EXPECT_EQ(hex(got), hex(t.units));
	}
}

// The three-byte form of a surrogate, ED A0..BF xx, is what a password
// must not hold; ED 80..9F is ordinary text (U+D000..U+D7FF).
TEST(Password, ValidUnlessItHoldsASurrogate)
{
	struct {
		const char *password;
		bool valid;
	} cases[] = {
	        {"pw", true},
	        {"\xed\x9f\xbf", true},
	        {"\xee\x80\x80", true},
	        {"\xf0\x9f\x98\x80", true},
	        {"\xed\xa0\x80", false},
	        {"\xed\xaf\xbf", false},
	        {"\xed\xb0\x80", false},
	        {"\xed\xbf\x80", false},
	        {"\xed\xbf\xbf", false},
	        {"pw\xed\xbf\xbf", false},
	};
	for (const auto &t : cases) {
		SCOPED_TRACE(hex(std::string(t.password)));
		EXPECT_EQ(sys_password_valid(t.password), t.valid);
	}
}

// Two files are one only with the same volume and the whole 128-bit
// index the same: ReFS gives files ids that differ only in the high half.
TEST(SameFile, VolumeAndTheWholeIndex)
{
	auto id = [](unsigned long long volume, int at, unsigned char add) {
		sys_file_id f{};
		f.volume = volume;
		f.index[0] = 42;
		f.index[at] = static_cast<unsigned char>(f.index[at] + add);
		return f;
	};
	struct {
		const char *what;
		sys_file_id a, b;
		bool same;
	} cases[] = {
	        {"equal", id(7, 0, 0), id(7, 0, 0), true},
	        {"equal, high half set", id(7, 15, 3), id(7, 15, 3), true},
	        {"volume", id(7, 0, 0), id(8, 0, 0), false},
	        {"volume past 32 bits", id(7, 0, 0), id(7 + (1ull << 32), 0, 0),
	         false},
	        {"lowest byte", id(7, 0, 0), id(7, 0, 1), false},
	        {"byte 7", id(7, 7, 1), id(7, 0, 0), false},
	        {"byte 8, the high half", id(7, 8, 1), id(7, 0, 0), false},
	        {"last byte", id(7, 0, 0), id(7, 15, 1), false},
	};
	for (const auto &t : cases) {
		SCOPED_TRACE(t.what);
		EXPECT_EQ(sys_same_file_id(&t.a, &t.b), t.same);
	}
}

// A file that will not open for writing, here because another handle
// shares it for reading only, is still recognised as the input: the
// command says the two are the same file rather than that the output
// cannot be opened.
TEST(SameFile, RecognisedWhenItWillNotOpenForWriting)
{
	char temp[MAX_PATH + 1];
	ASSERT_GT(GetTempPathA(sizeof temp, temp), 0u);
	const std::string name = std::string(temp) + "xorfile-same-" +
	                         std::to_string(GetCurrentProcessId());
	HANDLE made =
	        CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr,
	                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
	ASSERT_NE(made, INVALID_HANDLE_VALUE);
	DWORD done;
	EXPECT_TRUE(WriteFile(made, "data", 4, &done, nullptr));
	CloseHandle(made);
	HANDLE held = CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ,
	                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
	                          nullptr);
	ASSERT_NE(held, INVALID_HANDLE_VALUE);

	sys_file in, out;
	ASSERT_TRUE(sys_open_input(name.c_str(), &in));
	EXPECT_EQ(sys_open_output(name.c_str(), in, &out), sys_same_file);
	// Another file that will not open is not taken for the input.
	EXPECT_EQ(sys_open_output((name + "-missing\\x").c_str(), in, &out),
	          sys_open_failed);
	sys_close(in);
	CloseHandle(held);
	DeleteFileA(name.c_str());
}

static std::wstring long_path(const std::wstring &name)
{
	wchar_t *w = sys_long_path(name.c_str());
	std::wstring out = w != nullptr ? w : L"(no memory)";
	std::free(w);
	return out;
}

static std::string narrow(const std::wstring &w)
{
	std::string s;
	for (wchar_t c : w)
		s += c < 0x80 ? static_cast<char>(c) : '?';
	return s;
}

// Names whose full path is 260 characters or more are given in \\?\ form,
// made absolute first; all others go as typed, devices included.
TEST(LongPath, FormGivenToCreateFile)
{
	std::wstring cwd(32768, L'\0');
	cwd.resize(GetCurrentDirectoryW(32768, cwd.data()));
	ASSERT_FALSE(cwd.empty());
	if (cwd.back() != L'\\')
		cwd += L'\\';
	const std::wstring a(100, L'a'), b(100, L'b'), c(100, L'c');
	// Full paths of 259 and 260 characters, on either side of the limit.
	const std::wstring under =
	        L"C:\\" + a + L"\\" + b + L"\\" + std::wstring(259 - 205, L'x');
	const std::wstring at = under + L"y";
	ASSERT_EQ(under.size(), 259u);
	const std::wstring rel = a + L"\\" + b + L"\\" + c;
	struct {
		std::wstring name, want;
	} cases[] = {
	        {L"in.txt", L"in.txt"},
	        {L"C:\\dir\\in.txt", L"C:\\dir\\in.txt"},
	        {L"C:/dir/../in.txt", L"C:/dir/../in.txt"},
	        {L"NUL", L"NUL"},
	        {L"CON", L"CON"},
	        {L"COM1", L"COM1"},
	        {L"\\\\.\\pipe\\p", L"\\\\.\\pipe\\p"},
	        {under, under},
	        {at, L"\\\\?\\" + at},
	        {L"C:\\" + rel, L"\\\\?\\C:\\" + rel},
	        {L"C:/" + a + L"/" + b + L"/" + c, L"\\\\?\\C:\\" + rel},
	        {L"C:\\" + a + L"\\.\\" + b + L"\\..\\" + b + L"\\" + c,
	         L"\\\\?\\C:\\" + rel},
	        {rel, L"\\\\?\\" + cwd + rel},
	        {a + L"/" + b + L"/" + c, L"\\\\?\\" + cwd + rel},
	        {L"\\\\server\\share\\" + rel,
	         L"\\\\?\\UNC\\server\\share\\" + rel},
	        {L"//server/share/" + a + L"/" + b + L"/" + c,
	         L"\\\\?\\UNC\\server\\share\\" + rel},
	        {L"\\\\?\\C:\\" + rel, L"\\\\?\\C:\\" + rel},
	        {L"\\\\?\\C:\\" + a + L"/" + b, L"\\\\?\\C:\\" + a + L"/" + b},
	        {L"\\\\.\\C:\\" + rel, L"\\\\.\\C:\\" + rel},
	};
	for (const auto &t : cases) {
		SCOPED_TRACE(narrow(t.name));
		EXPECT_EQ(narrow(long_path(t.name)), narrow(t.want));
	}
}

// The built program, or the one XORFILE_EXE names (the zip's).
static std::wstring program()
{
	const char *e = std::getenv("XORFILE_EXE");
	std::string path = e != nullptr ? e : XORFILE_EXE;
	return std::wstring(path.begin(), path.end());
}

static std::string version_string(const std::vector<char> &info,
                                  const wchar_t *name)
{
	std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
	void *value = nullptr;
	UINT len = 0;
	if (!VerQueryValueW(info.data(), key.c_str(), &value, &len) || len == 0)
		return "(none)";
	return narrow(static_cast<const wchar_t *>(value));
}

TEST(Resources, VersionInformation)
{
	DWORD ignored = 0;
	DWORD size = GetFileVersionInfoSizeW(program().c_str(), &ignored);
	ASSERT_GT(size, 0u) << "no version resource: " << GetLastError();
	std::vector<char> info(size);
	ASSERT_TRUE(
	        GetFileVersionInfoW(program().c_str(), 0, size, info.data()));

	void *fixed = nullptr;
	UINT len = 0;
	ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", &fixed, &len));
	const auto *ffi = static_cast<const VS_FIXEDFILEINFO *>(fixed);
	EXPECT_EQ(ffi->dwSignature, 0xfeef04bdu);
	EXPECT_EQ(ffi->dwFileVersionMS,
	          static_cast<DWORD>(XORFILE_VERSION_MAJOR << 16 |
	                             XORFILE_VERSION_MINOR));
	EXPECT_EQ(ffi->dwFileVersionLS,
	          static_cast<DWORD>(XORFILE_VERSION_PATCH << 16));
	EXPECT_EQ(ffi->dwProductVersionMS, ffi->dwFileVersionMS);
	EXPECT_EQ(ffi->dwProductVersionLS, ffi->dwFileVersionLS);
	EXPECT_EQ(ffi->dwFileType, static_cast<DWORD>(VFT_APP));

	EXPECT_EQ(version_string(info, L"ProductName"), "xorfile");
	EXPECT_EQ(version_string(info, L"FileVersion"), XORFILE_VERSION);
	EXPECT_EQ(version_string(info, L"ProductVersion"), XORFILE_VERSION);
	EXPECT_EQ(version_string(info, L"OriginalFilename"), "xorfile.exe");
	EXPECT_EQ(version_string(info, L"FileDescription"),
	          "encipher a file by XOR with a password");
	EXPECT_EQ(version_string(info, L"LegalCopyright"),
	          "Copyright (c) 2026 The xorfile authors. ISC licence.");
}

TEST(Resources, Manifest)
{
	HMODULE m = LoadLibraryExW(program().c_str(), nullptr,
	                           LOAD_LIBRARY_AS_DATAFILE |
	                                   LOAD_LIBRARY_AS_IMAGE_RESOURCE);
	ASSERT_NE(m, nullptr) << GetLastError();
	HRSRC r = FindResourceW(m, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
	ASSERT_NE(r, nullptr) << "no manifest";
	HGLOBAL g = LoadResource(m, r);
	ASSERT_NE(g, nullptr);
	const std::string text(static_cast<const char *>(LockResource(g)),
	                       SizeofResource(m, r));
	FreeLibrary(m);
	for (const char *want :
	     {"<requestedExecutionLevel level=\"asInvoker\" "
	      "uiAccess=\"false\"/>",
	      // Windows 10 and 11 share this one.
	      "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>",
	      ">true</longPathAware>",
	      "name=\"xorfile\" version=\"" XORFILE_VERSION ".0\""}) {
		EXPECT_NE(text.find(want), std::string::npos) << want << "\n"
		                                              << text;
	}
	// Arguments and console stay decoded as they are: no code page here.
	EXPECT_EQ(text.find("activeCodePage"), std::string::npos);
}

// Starts a program by its command line; false (and why) if it will not.
static bool launch(std::wstring line, PROCESS_INFORMATION *pi)
{
	STARTUPINFOW si{};
	si.cb = sizeof si;
	*pi = PROCESS_INFORMATION{};
	bool ok = CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE,
	                         0, nullptr, nullptr, &si, pi);
	EXPECT_TRUE(ok) << "cannot start it: " << GetLastError();
	return ok;
}

// Its exit status once it ends within 20 s; STILL_ACTIVE, after ending
// it, if it does not.
static DWORD wait_for(PROCESS_INFORMATION *pi)
{
	DWORD status = STILL_ACTIVE;
	EXPECT_EQ(WaitForSingleObject(pi->hProcess, 20000), WAIT_OBJECT_0)
	        << "still running after 20 s";
	GetExitCodeProcess(pi->hProcess, &status);
	if (status == STILL_ACTIVE)
		TerminateProcess(pi->hProcess, 1);
	CloseHandle(pi->hThread);
	CloseHandle(pi->hProcess);
	return status;
}

// What the file at path holds now, read while another process writes it.
static std::string contents(const std::wstring &path)
{
	HANDLE h = CreateFileW(path.c_str(), GENERIC_READ,
	                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
	                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
	if (h == INVALID_HANDLE_VALUE)
		return "";
	std::string s;
	char buf[65536];
	DWORD n = 0;
	while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0)
		s.append(buf, n);
	CloseHandle(h);
	return s;
}

// The file once it holds n bytes, or what it holds at a generous deadline.
static std::string contents_of(const std::wstring &path, std::size_t n)
{
	std::string s;
	for (DWORD start = GetTickCount();
	     (s = contents(path)).size() < n && GetTickCount() - start < 20000;)
		Sleep(5);
	return s;
}

// The server's end is overlapped, so that a command that never connects,
// or stops reading, fails the test instead of holding it.
static bool send(HANDLE pipe, const std::string &data)
{
	OVERLAPPED ov{};
	ov.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
	DWORD done = 0;
	bool ok = WriteFile(pipe, data.data(), static_cast<DWORD>(data.size()),
	                    nullptr, &ov) ||
	          GetLastError() == ERROR_IO_PENDING;
	ok = ok && WaitForSingleObject(ov.hEvent, 20000) == WAIT_OBJECT_0 &&
	     GetOverlappedResult(pipe, &ov, &done, FALSE);
	if (!ok)
		CancelIo(pipe);
	CloseHandle(ov.hEvent);
	return ok && done == data.size();
}

// What the server's end receives within the deadline, up to size bytes.
static std::string receive(HANDLE pipe, std::size_t size, DWORD ms)
{
	std::string buf(size, '\0');
	OVERLAPPED ov{};
	ov.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
	DWORD n = 0;
	bool ok = ReadFile(pipe, buf.data(), static_cast<DWORD>(size), nullptr,
	                   &ov) ||
	          GetLastError() == ERROR_IO_PENDING;
	ok = ok && WaitForSingleObject(ov.hEvent, ms) == WAIT_OBJECT_0 &&
	     GetOverlappedResult(pipe, &ov, &n, FALSE);
	if (!ok)
		CancelIo(pipe);
	CloseHandle(ov.hEvent);
	buf.resize(ok ? n : 0);
	return buf;
}

// Whether process connects to the pipe within 20 s.
static bool connected(HANDLE pipe, HANDLE process)
{
	OVERLAPPED ov{};
	ov.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
	bool ok = ConnectNamedPipe(pipe, &ov) ||
	          GetLastError() == ERROR_PIPE_CONNECTED;
	if (!ok && GetLastError() == ERROR_IO_PENDING) {
		HANDLE either[] = {ov.hEvent, process};
		ok = WaitForMultipleObjects(2, either, FALSE, 20000) ==
		     WAIT_OBJECT_0;
		if (!ok)
			CancelIo(pipe);
	}
	CloseHandle(ov.hEvent);
	return ok;
}

// The bytes the command must give for in and the password pw.
static std::string xor_model(const std::string &in, const std::string &pw)
{
	std::string out = in;
	for (std::size_t i = 0; i < out.size(); i++)
		out[i] = static_cast<char>(out[i] ^ pw[i % pw.size()]);
	return out;
}

// A name of this test process's own in the temporary folder; empty if
// the system names no such folder.
static std::wstring temp_name(const wchar_t *what)
{
	wchar_t temp[MAX_PATH + 1];
	if (GetTempPathW(MAX_PATH + 1, temp) == 0)
		return L"";
	return std::wstring(temp) + what + std::to_wstring(GetCurrentProcessId());
}

// The command line that runs the command with these three arguments.
static std::wstring command_line(const std::wstring &pw, const std::wstring &in,
                                 const std::wstring &out)
{
	return L"\"" + program() + L"\" \"" + pw + L"\" \"" + in + L"\" \"" +
	       out + L"\"";
}

// A named pipe that its server holds open is read as it fills: what the
// server has sent reaches the output before it sends more or ends.  Its
// name holds a line feed, which no file's name can: the name reaches the
// system as it was typed, not as a line of text.
TEST(NamedPipe, OutputFollowsAnInputHeldOpen)
{
	const std::string pw = "live key";
	const std::string first = "ten bytes!";
	std::string more(100000, '\0');
	for (std::size_t i = 0; i < more.size(); i++)
		more[i] = static_cast<char>(i * 7 + i / 251);

	const std::wstring id = std::to_wstring(GetCurrentProcessId());
	const std::wstring name = L"\\\\.\\pipe\\xorfile-test-" + id + L"\nend";
	const std::wstring out = temp_name(L"xorfile-pipe-");
	ASSERT_FALSE(out.empty());
	HANDLE pipe = CreateNamedPipeW(
	        name.c_str(), PIPE_ACCESS_OUTBOUND | FILE_FLAG_OVERLAPPED,
	        PIPE_TYPE_BYTE | PIPE_WAIT, 1, 65536, 65536, 0, nullptr);
	ASSERT_NE(pipe, INVALID_HANDLE_VALUE) << GetLastError();

	PROCESS_INFORMATION pi;
	ASSERT_TRUE(launch(command_line(std::wstring(pw.begin(), pw.end()),
	                                name, out),
	                   &pi));
	if (!connected(pipe, pi.hProcess)) {
		ADD_FAILURE() << "the command never opened the pipe";
		CloseHandle(pipe);
		wait_for(&pi);
		return;
	}

	// The whole output once it has come, or at a deadline what came.
	auto follows = [&out, &pw](const std::string &sent) {
		std::string got = contents_of(out, sent.size());
		EXPECT_TRUE(got == xor_model(sent, pw))
		        << got.size() << " of " << sent.size() << " bytes";
	};
	EXPECT_TRUE(send(pipe, first));
	follows(first);
	EXPECT_TRUE(send(pipe, more));
	follows(first + more);

	CloseHandle(pipe);
	EXPECT_EQ(wait_for(&pi), 0u);
	DeleteFileW(out.c_str());
}

// What a server may do on its pipe: a message of no bytes is no end of
// the input, a message longer than the command's buffer comes whole, and
// a server that disconnects after its last byte has ended the input.
TEST(NamedPipe, EveryWayAServerSendsAndEnds)
{
	const std::string pw = "pipe key";
	std::string large(600000, '\0');
	for (std::size_t i = 0; i < large.size(); i++)
		large[i] = static_cast<char>(i * 13 + i / 509);
	const DWORD message = PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE;
	struct {
		const char *what;
		DWORD mode;
		std::vector<std::string> sent;
		bool disconnect;
	} cases[] = {
	        {"an empty message", message, {"abc", "", "def"}, false},
	        {"an empty write on a byte pipe", PIPE_TYPE_BYTE,
	         {"abc", "", "def"}, false},
	        {"a message longer than a block", message, {large, "end"},
	         false},
	        {"disconnected after the last byte", PIPE_TYPE_BYTE,
	         {"abc", "def"}, true},
	        {"a message pipe disconnected", message, {"abc", "def"}, true},
	};
	const std::wstring out = temp_name(L"xorfile-server-");
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		const std::wstring name = L"\\\\.\\pipe\\xorfile-server-" +
		                          std::to_wstring(GetCurrentProcessId());
		HANDLE pipe = CreateNamedPipeW(
		        name.c_str(), PIPE_ACCESS_OUTBOUND | FILE_FLAG_OVERLAPPED,
		        c.mode | PIPE_WAIT, 1, 65536, 65536, 0, nullptr);
		ASSERT_NE(pipe, INVALID_HANDLE_VALUE) << GetLastError();
		PROCESS_INFORMATION pi;
		ASSERT_TRUE(launch(command_line(std::wstring(pw.begin(), pw.end()),
		                                name, out),
		                   &pi));
		std::string all;
		bool ok = connected(pipe, pi.hProcess);
		EXPECT_TRUE(ok) << "the command never opened the pipe";
		// Each piece once the command waits for it.
		for (const auto &m : c.sent) {
			Sleep(100);
			EXPECT_TRUE(ok = ok && send(pipe, m));
			all += m;
		}
		if (ok && c.disconnect) {
			FlushFileBuffers(pipe);
			EXPECT_TRUE(DisconnectNamedPipe(pipe));
		}
		CloseHandle(pipe);
		EXPECT_EQ(wait_for(&pi), 0u);
		std::string got = contents(out);
		EXPECT_TRUE(got == xor_model(all, pw))
		        << got.size() << " of " << all.size() << " bytes";
		DeleteFileW(out.c_str());
	}
}

// A pipe server with one instance: the command's own open of the output
// takes it, not a look at whether it is the input.
TEST(NamedPipe, OutputToAServerWithOneInstance)
{
	const std::wstring name = L"\\\\.\\pipe\\xorfile-sink-" +
	                          std::to_wstring(GetCurrentProcessId());
	const std::wstring in = temp_name(L"xorfile-sink-in-");
	HANDLE f = CreateFileW(in.c_str(), GENERIC_WRITE, 0, nullptr,
	                       CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
	ASSERT_NE(f, INVALID_HANDLE_VALUE);
	DWORD done;
	EXPECT_TRUE(WriteFile(f, "to the sink", 11, &done, nullptr));
	CloseHandle(f);
	HANDLE pipe = CreateNamedPipeW(
	        name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED,
	        PIPE_TYPE_BYTE | PIPE_WAIT, 1, 65536, 65536, 0, nullptr);
	ASSERT_NE(pipe, INVALID_HANDLE_VALUE) << GetLastError();
	PROCESS_INFORMATION pi;
	ASSERT_TRUE(launch(command_line(L"k", in, name), &pi));
	EXPECT_TRUE(connected(pipe, pi.hProcess));
	EXPECT_EQ(wait_for(&pi), 0u);
	EXPECT_EQ(receive(pipe, 64, 5000), xor_model("to the sink", "k"));
	CloseHandle(pipe);
	DeleteFileW(in.c_str());
}

// A log that another program holds open for writing is read; an output
// that cannot be emptied, because another process has it mapped, is
// refused and keeps what it held.
TEST(SharedFiles, HeldForWritingReadAndMappedRefused)
{
	const std::wstring log = temp_name(L"xorfile-log-");
	const std::wstring out = temp_name(L"xorfile-mapped-");
	HANDLE writer = CreateFileW(log.c_str(), GENERIC_WRITE,
	                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
	                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
	                            nullptr);
	ASSERT_NE(writer, INVALID_HANDLE_VALUE);
	DWORD done;
	EXPECT_TRUE(WriteFile(writer, "log line\n", 9, &done, nullptr));
	PROCESS_INFORMATION pi;
	ASSERT_TRUE(launch(command_line(L"k", log, out), &pi));
	EXPECT_EQ(wait_for(&pi), 0u);
	EXPECT_EQ(contents(out), xor_model("log line\n", "k"));
	CloseHandle(writer);

	HANDLE held = CreateFileW(out.c_str(), GENERIC_READ | GENERIC_WRITE,
	                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
	                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
	ASSERT_NE(held, INVALID_HANDLE_VALUE);
	HANDLE mapping = CreateFileMappingW(held, nullptr, PAGE_READONLY, 0, 0,
	                                    nullptr);
	ASSERT_NE(mapping, nullptr);
	void *view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
	ASSERT_NE(view, nullptr);
	if (SetEndOfFile(held)) {
		GTEST_SKIP() << "here a mapped file can be emptied";
	}
	ASSERT_TRUE(launch(command_line(L"k", log, out), &pi));
	EXPECT_EQ(wait_for(&pi), 255u);
	EXPECT_EQ(contents(out), xor_model("log line\n", "k"));
	UnmapViewOfFile(view);
	CloseHandle(mapping);
	CloseHandle(held);
	DeleteFileW(out.c_str());
	DeleteFileW(log.c_str());
}

// A handle already closed does not close again.
TEST(Close, TwiceIsAFailure)
{
	const std::wstring name = temp_name(L"xorfile-close-");
	HANDLE h = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr,
	                       CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
	ASSERT_NE(h, INVALID_HANDLE_VALUE);
	auto f = reinterpret_cast<sys_file>(h);
	EXPECT_TRUE(sys_close(f));
	EXPECT_FALSE(sys_close(f));
	DeleteFileW(name.c_str());
}

// The span blanked is exactly the password's as the command line is
// split: the password becomes stars, and every other argument is as it
// was, whatever the quotes and backslashes.
TEST(Password, BlankedSpanIsTheArgument)
{
	const wchar_t *lines[] = {
	        L"x.exe pw in out",
	        L"x.exe \"p w\" in out",
	        L"\"C:\\Program Files\\x.exe\"\t pw\tin out",
	        L"x.exe \"a\"\"b c\" in out",
	        L"x.exe \"a\"\"\"b c\" in out",
	        L"x.exe \"\"\"a\"\"\" in out",
	        L"x.exe a\"\" b in",
	        L"x.exe a\\\"b c\" in",
	        L"x.exe a\\\\\"b c\" in out",
	        L"x.exe a\\\\\\\"b c in",
	        L"x.exe \"a\\\\\" in out",
	        L"x.exe \"a\\\" b\" in out",
	        L"x.exe a\\b\\\\ in out",
	        L"x.exe \"\" in out",
	        L"x.exe \"unclosed in out",
	        L"\"C:\\bin\\xorfile.exe\"secret in out",
	        L"\"C:\\bin\\xorfile.exe\"\"s t\" in out",
	        L"x.exe \\a\\\\\"b c\" in out",
	};
	auto split = [](const std::wstring &line) {
		int n = 0;
		wchar_t **v = CommandLineToArgvW(line.c_str(), &n);
		std::vector<std::wstring> args(v, v + (v != nullptr ? n : 0));
		LocalFree(v);
		return args;
	};
	for (const wchar_t *line : lines) {
		SCOPED_TRACE(to_utf8(line));
		std::wstring blanked = line;
		sys_blank_password(blanked.data());
		std::vector<std::wstring> before = split(line),
		                          after = split(blanked);
		ASSERT_GE(before.size(), 2u);
		ASSERT_EQ(after.size(), before.size()) << to_utf8(blanked);
		EXPECT_EQ(after[0], before[0]);
		EXPECT_EQ(after[1].find_first_not_of(L'*'), std::wstring::npos)
		        << to_utf8(blanked);
		for (std::size_t i = 2; i < before.size(); i++)
			EXPECT_EQ(after[i], before[i]) << to_utf8(blanked);
	}
}

// The command keeps the password only in its own copy: main's argv and the
// C runtime's, the ANSI command line and the parsed wide copy, none of
// which it uses after the start, are wiped too.
TEST(Password, NoCopyLeftInTheArgumentsAfterHiding)
{
	std::string helper = XORFILE_WIN_HIDE;
	PROCESS_INFORMATION pi;
	ASSERT_TRUE(launch(L"\"" + std::wstring(helper.begin(), helper.end()) +
	                           L"\" s3cret-pass",
	                   &pi));
	EXPECT_EQ(wait_for(&pi), 0u)
	        << "a copy is left (1), or the helper failed (2)";
}
