// What platform_windows.cpp exposes beyond platform.hpp, for its tests.
#ifndef XORFILE_PLATFORM_WINDOWS_HPP
#define XORFILE_PLATFORM_WINDOWS_HPP

#include "platform.hpp"

// The UTF-8 form of n UTF-16 units, an unpaired surrogate as the three
// bytes of its code point; and the UTF-16 form of such bytes, where a byte
// that starts no sequence becomes U+FFFD, and with crlf each line feed
// becomes CR LF, as a console shows a line.  NUL-terminated, malloc'd;
// null when there was no memory.
char *sys_utf8_from_utf16(const wchar_t *w, std::size_t n);
wchar_t *sys_utf16_from_utf8(const char *s, bool crlf);

// A file as the system identifies it: the serial number of its volume and
// its index there, 128 bits (a 64-bit index in the first 8 bytes).
struct sys_file_id {
	unsigned long long volume;
	unsigned char index[16];
};
bool sys_same_file_id(const sys_file_id *a, const sys_file_id *b);

// name in the form CreateFileW opens at any length.  Unchanged while its
// full path is shorter than the old limit of 260 characters, or when it is
// in \\?\ or \\.\ form already; otherwise its full path (absolute, with /
// as \ and . and .. resolved) in \\?\ form, \\?\UNC\ for a share.
// Malloc'd; null without memory.
wchar_t *sys_long_path(const wchar_t *name);

// Overwrites with '*' the span of line from which CommandLineToArgvW
// takes argument 1, the password.
void sys_blank_password(wchar_t *line);

#endif
