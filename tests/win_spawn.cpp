// Starts a program with a command line that Wine cannot be given from
// Unix: "\uXXXX" in an argument stands for that UTF-16 unit, so that a
// lone surrogate can reach the program.  Standard streams are inherited;
// the exit status is the program's.  With --argv0, the command line
// starts with NAME instead of PROGRAM, as any caller of CreateProcessW may
// choose.
//
//   win_spawn.exe [--argv0 NAME] PROGRAM [ARG...]
#include <cstdio>
#include <cwchar>
#include <string>

#include <windows.h>

#include <shellapi.h>
#include <winternl.h>

#include "win_quote.hpp"

// CreateProcessW cannot start a program whose path is MAX_PATH characters
// or more under Wine; the native call beneath it can.
extern "C" NTSTATUS NTAPI RtlCreateProcessParameters(
        PRTL_USER_PROCESS_PARAMETERS *params, PUNICODE_STRING image,
        PUNICODE_STRING dll_path, PUNICODE_STRING cwd,
        PUNICODE_STRING command_line, PWSTR environment, PUNICODE_STRING title,
        PUNICODE_STRING desktop, PUNICODE_STRING shell,
        PUNICODE_STRING runtime);
extern "C" NTSTATUS NTAPI
RtlDestroyProcessParameters(PRTL_USER_PROCESS_PARAMETERS params);
struct process_information {
	ULONG size;
	HANDLE process, thread;
	CLIENT_ID client;
	unsigned char image[256];
};
extern "C" NTSTATUS NTAPI RtlCreateUserProcess(
        PUNICODE_STRING image, ULONG attributes,
        PRTL_USER_PROCESS_PARAMETERS params, PSECURITY_DESCRIPTOR process_sd,
        PSECURITY_DESCRIPTOR thread_sd, HANDLE parent, BOOLEAN inherit,
        HANDLE debug_port, HANDLE exception_port, process_information *info);

static bool start_native(const wchar_t *program, std::wstring &line,
                         PROCESS_INFORMATION *pi)
{
	std::wstring full(32768, L'\0');
	full.resize(GetFullPathNameW(program, 32768, full.data(), nullptr));
	std::wstring nt = L"\\??\\" + full;
	UNICODE_STRING image, command;
	RtlInitUnicodeString(&image, nt.c_str());
	RtlInitUnicodeString(&command, line.c_str());
	PRTL_USER_PROCESS_PARAMETERS params = nullptr;
	if (RtlCreateProcessParameters(&params, &image, nullptr, nullptr,
	                               &command, nullptr, nullptr, nullptr,
	                               nullptr, nullptr) != 0)
		return false;
	// Standard input, output and error, after the console's two fields.
	params->Reserved2[2] = GetStdHandle(STD_INPUT_HANDLE);
	params->Reserved2[3] = GetStdHandle(STD_OUTPUT_HANDLE);
	params->Reserved2[4] = GetStdHandle(STD_ERROR_HANDLE);
	process_information info{};
	info.size = sizeof info;
	NTSTATUS st = RtlCreateUserProcess(&image, OBJ_CASE_INSENSITIVE, params,
	                                   nullptr, nullptr, nullptr, TRUE,
	                                   nullptr, nullptr, &info);
	RtlDestroyProcessParameters(params);
	if (st != 0)
		return false;
	ResumeThread(info.thread);
	pi->hProcess = info.process;
	pi->hThread = info.thread;
	return true;
}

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
	int first = argv != nullptr && n > 2 &&
	                            std::wcscmp(argv[1], L"--argv0") == 0
	                    ? 3
	                    : 1;
	if (argv == nullptr || n < first + 1) {
		std::fprintf(stderr, "usage: win_spawn [--argv0 NAME] PROGRAM "
		                     "[ARG...]\n");
		return 125;
	}
	std::wstring line = quote(first == 3 ? argv[2] : argv[first]);
	for (int i = first + 1; i < n; i++)
		line += L" " + quote(unescape(argv[i]));
	STARTUPINFOW si{};
	si.cb = sizeof si;
	PROCESS_INFORMATION pi{};
	bool started = first == 3 ? start_native(argv[first], line, &pi)
	                          : CreateProcessW(argv[first], line.data(),
	                                           nullptr, nullptr, TRUE, 0,
	                                           nullptr, nullptr, &si, &pi);
	if (!started) {
		std::fprintf(stderr, "win_spawn: starting %ls failed: %lu\n",
		             argv[first], GetLastError());
		return 125;
	}
	WaitForSingleObject(pi.hProcess, INFINITE);
	DWORD status = 125;
	GetExitCodeProcess(pi.hProcess, &status);
	CloseHandle(pi.hProcess);
	CloseHandle(pi.hThread);
	return static_cast<int>(status);
}
