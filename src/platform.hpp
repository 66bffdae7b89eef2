// What differs by system, behind one interface: what main.cpp uses, and
// the reads and writes the transform makes.  platform_posix.cpp and
// platform_windows.cpp each implement all of it; what each exposes beyond
// it for its own tests is in platform_posix.hpp and platform_windows.hpp.
// Strings are bytes: on POSIX as the kernel hands them over, on Windows
// UTF-8 converted from the system's UTF-16, unpaired surrogates included
// (as generalised UTF-8), so that a name converts back to exactly the
// UTF-16 it came from.
#ifndef XORFILE_PLATFORM_HPP
#define XORFILE_PLATFORM_HPP

#include <cstddef>
#include <cstdint>

// Sets up what belongs to the whole process, then replaces argc and argv
// with the command's arguments as bytes.  False when there was no memory
// for them.
bool sys_start(int *argc, char ***argv);

// The full path of the running program for the usage line, never null;
// argv0 (may be null) is the fallback where the system cannot tell.
const char *sys_program_path(const char *argv0);

// False for a password that has no exact byte form on every system: on
// Windows, one holding an unpaired surrogate, which would otherwise turn
// silently into a replacement character.
bool sys_password_valid(const char *password);

// Wipes the password argument where other processes could read it.
void sys_hide_password(char *password);

// An open file as the system knows it: a descriptor on POSIX, a HANDLE on
// Windows.  Every call on one says whether it worked, and nothing else
// keeps a file's state.
using sys_file = std::intptr_t;

// Whether the two names are one file that the command must not both read
// and write, looked at before either is opened: a FIFO would otherwise
// hold the input's open until a writer came, and then lose its bytes.
bool sys_same_names(const char *input_name, const char *output_name);

// Opens name for reading; false on failure, and for a directory, which
// may open but cannot be read as a file.  A name that stands for one of
// the descriptors the command was given is that descriptor (see the POSIX
// file).
bool sys_open_input(const char *name, sys_file *in);

// What came of opening the output.
enum sys_open_result { sys_opened, sys_open_failed, sys_same_file };

// Opens name for writing, created if missing, emptied if present (a name
// that stands for a descriptor the command was given is written where it
// stands, never emptied).  sys_same_file, before anything is emptied, when
// the file opened is the one that in reads.
sys_open_result sys_open_output(const char *name, sys_file in, sys_file *out);

// One read of what in has now, up to size bytes: from a file, size bytes
// unless it ends first; from a pipe, a terminal, a socket or a console,
// whatever has arrived, waiting only while nothing has.  The count, 0 at
// the end of in, -1 on a failure.
std::ptrdiff_t sys_read(sys_file in, void *buf, std::size_t size);

// Writes all n bytes of buf at out's own position; false on a failure.
bool sys_write(sys_file out, const void *buf, std::size_t n);

// Closes f; false when the close reports a failure, which for an output
// may be a write that failed late.
bool sys_close(sys_file f);

// Writes one message line to standard error; format takes %s only, and
// ends in a newline, which becomes the system's line end.
void sys_message(const char *format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 1, 2)))
#endif
        ;

#endif
