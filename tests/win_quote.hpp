// Quoting for a Windows command line, as CommandLineToArgvW and the C
// runtime undo it: backslashes double only before a quote.
#ifndef XORFILE_TESTS_WIN_QUOTE_HPP
#define XORFILE_TESTS_WIN_QUOTE_HPP

#include <string>

inline std::wstring quote(const std::wstring &arg)
{
	std::wstring q = L"\"";
	std::size_t slashes = 0;
	for (wchar_t c : arg) {
		if (c == L'\\') {
			slashes++;
			continue;
		}
		q.append(c == L'"' ? 2 * slashes + 1 : slashes, L'\\');
		slashes = 0;
		q += c;
	}
	q.append(2 * slashes, L'\\');
	return q + L"\"";
}

#endif
