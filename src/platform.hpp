// What differs by system, behind one interface: what main.cpp uses, and
// the one read the transform makes.  platform_posix.cpp and
// platform_windows.cpp each implement all of it; what each exposes beyond
// it for its own tests is in platform_posix.hpp and platform_windows.hpp.
// Strings are bytes: on POSIX as the kernel hands them over, on Windows
// UTF-8 converted from the system's UTF-16, unpaired surrogates included
// (as generalised UTF-8), so that a name converts back to exactly the
// UTF-16 it came from.
#ifndef XORFILE_PLATFORM_HPP
#define XORFILE_PLATFORM_HPP

#include <cstddef>
#include <cstdio>

// Replaces argc and argv with the command's arguments as bytes.  False
// when there was no memory for them.
bool sys_arguments(int *argc, char ***argv);

// The full path of the running program for the usage line, never null;
// argv0 (may be null) is the fallback where the system cannot tell.
const char *sys_program_path(const char *argv0);

// False for a password that has no exact byte form on every system: on
// Windows, one holding an unpaired surrogate, which would otherwise turn
// silently into a replacement character.
bool sys_password_valid(const char *password);

// Wipes the password argument where other processes could read it.
void sys_hide_password(char *password);

// Opens name for reading in binary mode; null on failure, and for a
// directory, which may open but cannot be read as a file.
std::FILE *sys_open_input(const char *name);

// Opens name for writing in binary mode, created if missing, emptied if
// present; null on failure.  When name is the file that in reads, sets
// *same and returns null before anything is emptied.
std::FILE *sys_open_output(const char *name, std::FILE *in, bool *same);

// Reads into buf what in has now, up to size bytes: from a file, size
// bytes unless it ends first; from a pipe, a terminal or a socket,
// whatever has arrived, waiting only while nothing has.  0 at the end of
// in, or on a failure, after which ferror(in) is set.  in is open for
// reading only, and unbuffered: bytes in its buffer would be passed over.
std::size_t sys_read(std::FILE *in, void *buf, std::size_t size);

// Writes one message line to standard error; format takes %s only, and
// ends in a newline, which becomes the system's line end.
void sys_message(const char *format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 1, 2)))
#endif
        ;

#endif
