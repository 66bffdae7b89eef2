// Takes its arguments and hides its password as xorfile.exe does, then
// looks for the password where this process keeps its arguments: the C
// runtime's argv and the ANSI command line.  Prints each copy it finds
// and exits 1 if there is any, 0 if there is none.
//
//   win_hide.exe PASSWORD
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <windows.h>

#include "platform.hpp"

int main(int argc, char *argv[])
{
	if (argc != 2)
		return 2;
	// Kept to look for; the C runtime's own copy is the one watched.
	const std::string password = argv[1];
	char *runtime = __argv[1];
	const std::size_t len = password.size();
	if (!sys_arguments(&argc, &argv) || argc != 2)
		return 2;
	sys_hide_password(argv[1]);

	int left = 0;
	for (std::size_t i = 0; i < len; i++)
		if (runtime[i] != '\0') {
			std::puts("the C runtime's argv[1] keeps it");
			left = 1;
			break;
		}
	if (std::strstr(GetCommandLineA(), password.c_str()) != nullptr) {
		std::puts("the ANSI command line keeps it");
		left = 1;
	}
	return left;
}
