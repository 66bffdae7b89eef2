// Takes its arguments and hides its password as xorfile.exe does, then
// looks for the password wherever this process kept its arguments: main's
// argv, the C runtime's, the ANSI command line, and the wide copy parsed
// from the command line, checked as it is freed.  Prints each copy it
// finds and exits 1 if there is any, 0 if there is none (2 if it could not
// look).  The password is plain ASCII.
//
//   win_hide.exe PASSWORD
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <windows.h>

#include "platform.hpp"

static std::wstring wide_password;
static int frees_seen = 0;
static bool freed_copy_kept = false;
static HLOCAL(WINAPI *real_local_free)(HLOCAL);

// Stands in for LocalFree: looks through each block for the password
// before it goes back to the heap.
static HLOCAL WINAPI watched_local_free(HLOCAL block)
{
	if (block != nullptr) {
		frees_seen++;
		std::wstring units(static_cast<const wchar_t *>(block),
		                   LocalSize(block) / sizeof(wchar_t));
		if (units.find(wide_password) != std::wstring::npos)
			freed_copy_kept = true;
	}
	return real_local_free(block);
}

// Points this program's import of LocalFree at watched_local_free.
static bool watch_local_free()
{
	auto *base =
	        reinterpret_cast<unsigned char *>(GetModuleHandleW(nullptr));
	const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
	const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(
	        base + dos->e_lfanew);
	const IMAGE_DATA_DIRECTORY &dir =
	        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
	auto *imp = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR *>(
	        base + dir.VirtualAddress);
	for (; imp->Name != 0; imp++) {
		if (imp->OriginalFirstThunk == 0)
			continue;
		auto *names = reinterpret_cast<IMAGE_THUNK_DATA *>(
		        base + imp->OriginalFirstThunk);
		auto *slots = reinterpret_cast<IMAGE_THUNK_DATA *>(
		        base + imp->FirstThunk);
		for (; names->u1.AddressOfData != 0; names++, slots++) {
			if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
				continue;
			const auto *by_name =
			        reinterpret_cast<const IMAGE_IMPORT_BY_NAME *>(
			                base + names->u1.AddressOfData);
			if (std::strcmp(reinterpret_cast<const char *>(
			                        by_name->Name),
			                "LocalFree") != 0)
				continue;
			DWORD old;
			if (!VirtualProtect(&slots->u1.Function,
			                    sizeof slots->u1.Function,
			                    PAGE_READWRITE, &old))
				return false;
			real_local_free =
			        reinterpret_cast<HLOCAL(WINAPI *)(HLOCAL)>(
			                slots->u1.Function);
			slots->u1.Function = reinterpret_cast<ULONG_PTR>(
			        &watched_local_free);
			VirtualProtect(&slots->u1.Function,
			               sizeof slots->u1.Function, old, &old);
			return true;
		}
	}
	return false;
}

int main(int argc, char *argv[])
{
	if (argc != 2)
		return 2;
	const std::string password = argv[1];
	wide_password.assign(password.begin(), password.end());
	char *own = argv[1];
	char *runtime = __argv[1];
	const std::size_t len = password.size();
	if (!watch_local_free()) {
		std::puts("cannot watch LocalFree");
		return 2;
	}
	if (!sys_start(&argc, &argv) || argc != 2)
		return 2;
	sys_hide_password(argv[1]);
	if (frees_seen == 0) {
		std::puts("the parsed copy was never freed through LocalFree");
		return 2;
	}

	int left = 0;
	auto look = [len, &left](const char *copy, const char *what) {
		for (std::size_t i = 0; i < len; i++)
			if (copy[i] != '\0') {
				std::printf("%s keeps it\n", what);
				left = 1;
				return;
			}
	};
	look(own, "main's argv[1]");
	look(runtime, "the C runtime's argv[1]");
	if (std::strstr(GetCommandLineA(), password.c_str()) != nullptr) {
		std::puts("the ANSI command line keeps it");
		left = 1;
	}
	if (freed_copy_kept) {
		std::puts("the parsed wide copy was freed with it");
		left = 1;
	}
	return left;
}
