// What platform_posix.cpp exposes beyond platform.hpp, for its tests.
#ifndef XORFILE_PLATFORM_POSIX_HPP
#define XORFILE_PLATFORM_POSIX_HPP

#include "platform.hpp"

// The full path of the program that argv0 started, as a shell would have
// found it (with a slash, the path resolved; without, the first executable
// of that name in path_list, whose empty entries mean the current
// directory).  False when there is none.
bool sys_resolve_program(const char *argv0, const char *path_list,
                         char *resolved, std::size_t size);

#endif
