// Looks at a running xorfile.exe as another process would: starts it with
// a named pipe for its input, and while it waits on the pipe prints the
// command line held in its process environment block, the one Task Manager
// shows.  Then feeds "piped" through the pipe and returns the command's
// exit status.  SEPARATOR (one space by default) goes between the
// program's name and the password; "bare" leaves the name unquoted.
//
//   win_peek.exe XORFILE PASSWORD OUTPUT [SEPARATOR [bare]]
#include <cstdio>
#include <cwchar>
#include <string>

#include <windows.h>

#include <shellapi.h>
#include <winternl.h>

#include "win_quote.hpp"

static bool peek_command_line(HANDLE process, std::wstring *line)
{
	PROCESS_BASIC_INFORMATION pbi{};
	PEB peb{};
	RTL_USER_PROCESS_PARAMETERS params{};
	if (NtQueryInformationProcess(process, ProcessBasicInformation, &pbi,
	                              sizeof pbi, nullptr) != 0 ||
	    !ReadProcessMemory(process, pbi.PebBaseAddress, &peb, sizeof peb,
	                       nullptr) ||
	    !ReadProcessMemory(process, peb.ProcessParameters, &params,
	                       sizeof params, nullptr))
		return false;
	line->assign(params.CommandLine.Length / sizeof(wchar_t), L'\0');
	return ReadProcessMemory(process, params.CommandLine.Buffer,
	                         line->data(), params.CommandLine.Length,
	                         nullptr);
}

static int fail(const char *what)
{
	std::fprintf(stderr, "win_peek: %s failed: %lu\n", what,
	             GetLastError());
	return 125;
}

int main()
{
	int n = 0;
	wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &n);
	if (argv == nullptr || n < 4 || n > 6) {
		std::fprintf(stderr, "usage: win_peek XORFILE PASSWORD OUTPUT "
		                     "[SEPARATOR [bare]]\n");
		return 125;
	}
	std::wstring separator = n > 4 ? argv[4] : L" ";
	bool bare = n > 5 && std::wcscmp(argv[5], L"bare") == 0;
	std::wstring pipe_name = L"\\\\.\\pipe\\xorfile-peek-" +
	                         std::to_wstring(GetCurrentProcessId());
	HANDLE pipe = CreateNamedPipeW(
	        pipe_name.c_str(), PIPE_ACCESS_OUTBOUND | FILE_FLAG_OVERLAPPED,
	        PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
	if (pipe == INVALID_HANDLE_VALUE)
		return fail("CreateNamedPipeW");
	OVERLAPPED ov{};
	ov.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
	if (!ConnectNamedPipe(pipe, &ov) &&
	    GetLastError() != ERROR_IO_PENDING &&
	    GetLastError() != ERROR_PIPE_CONNECTED)
		return fail("ConnectNamedPipe");

	std::wstring line = (bare ? std::wstring(argv[1]) : quote(argv[1])) +
	                    separator + quote(argv[2]) + L" " +
	                    quote(pipe_name) + L" " + quote(argv[3]);
	STARTUPINFOW si{};
	si.cb = sizeof si;
	PROCESS_INFORMATION pi{};
	if (!CreateProcessW(argv[1], line.data(), nullptr, nullptr, TRUE, 0,
	                    nullptr, nullptr, &si, &pi))
		return fail("CreateProcessW");

	// The command has opened its input once the pipe is connected.
	HANDLE waits[] = {ov.hEvent, pi.hProcess};
	if (WaitForMultipleObjects(2, waits, FALSE, 20000) == WAIT_OBJECT_0) {
		std::wstring seen;
		if (!peek_command_line(pi.hProcess, &seen))
			return fail("reading the command line");
		int len = WideCharToMultiByte(CP_UTF8, 0, seen.data(),
		                              static_cast<int>(seen.size()),
		                              nullptr, 0, nullptr, nullptr);
		std::string out(static_cast<std::size_t>(len), '\0');
		WideCharToMultiByte(CP_UTF8, 0, seen.data(),
		                    static_cast<int>(seen.size()), out.data(),
		                    len, nullptr, nullptr);
		std::printf("%s\n", out.c_str());
		std::fflush(stdout);
		DWORD done = 0;
		OVERLAPPED wov{};
		wov.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
		if (!WriteFile(pipe, "piped", 5, nullptr, &wov) &&
		    GetLastError() != ERROR_IO_PENDING)
			return fail("WriteFile");
		if (!GetOverlappedResult(pipe, &wov, &done, TRUE) || done != 5)
			return fail("WriteFile");
	}
	CloseHandle(pipe);
	WaitForSingleObject(pi.hProcess, INFINITE);
	DWORD status = 125;
	GetExitCodeProcess(pi.hProcess, &status);
	return static_cast<int>(status);
}
