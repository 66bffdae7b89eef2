// Starts a program with a command line that Wine cannot be given from
// Unix: "\uXXXX" in an argument stands for that UTF-16 unit, so that a
// lone surrogate can reach the program.  Standard streams are inherited;
// the exit status is the program's.
//
//   win_spawn.exe PROGRAM [ARG...]
#include <cstdio>
#include <cwchar>
#include <string>

#include <windows.h>

#include <shellapi.h>

#include "win_quote.hpp"

static std::wstring unescape(const wchar_t *s)
{
	std::wstring out;
	for (; *s != L'\0'; s++) {
		if (s[0] == L'\\' && s[1] == L'u' && std::wcslen(s) >= 6) {
			out += static_cast<wchar_t>(std::wcstoul(
			        std::wstring(s + 2, 4).c_str(), nullptr, 16));
			s += 5;
		} else {
			out += *s;
		}
	}
	return out;
}

int main()
{
	int n = 0;
	wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &n);
	if (argv == nullptr || n < 2) {
		std::fprintf(stderr, "usage: win_spawn PROGRAM [ARG...]\n");
		return 125;
	}
	std::wstring line;
	for (int i = 1; i < n; i++)
		line += (i > 1 ? L" " : L"") + quote(unescape(argv[i]));
	STARTUPINFOW si{};
	si.cb = sizeof si;
	PROCESS_INFORMATION pi{};
	if (!CreateProcessW(argv[1], line.data(), nullptr, nullptr, TRUE, 0,
	                    nullptr, nullptr, &si, &pi)) {
		std::fprintf(stderr, "win_spawn: CreateProcessW failed: %lu\n",
		             GetLastError());
		return 125;
	}
	WaitForSingleObject(pi.hProcess, INFINITE);
	DWORD status = 125;
	GetExitCodeProcess(pi.hProcess, &status);
	CloseHandle(pi.hProcess);
	CloseHandle(pi.hThread);
	return static_cast<int>(status);
}
