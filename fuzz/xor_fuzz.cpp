// Checks the transform, through real files, against its per-byte
// definition and checks that a second pass gives the data back.
//
// Input: [repeat] [key length, 2 bytes] [key] [data].  The data is streamed
// repeat + 1 times over, so that small inputs reach past block boundaries.
#include "xor_copy.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <unistd.h>

static std::FILE *unbuffered_tmpfile()
{
	std::FILE *f = std::tmpfile();
	if (f == nullptr)
		std::abort();
	std::setvbuf(f, nullptr, _IONBF, 0);
	return f;
}

// Runs xor_copy from a file holding data and returns what it wrote.
static std::vector<unsigned char> pass(const std::vector<unsigned char> &data,
                                       const unsigned char *key,
                                       std::size_t key_len)
{
	static std::FILE *in = unbuffered_tmpfile();
	static std::FILE *out = unbuffered_tmpfile();
	if (ftruncate(fileno(in), 0) != 0 || ftruncate(fileno(out), 0) != 0)
		std::abort();
	if (!data.empty() &&
	    pwrite(fileno(in), data.data(), data.size(), 0) !=
	            static_cast<ssize_t>(data.size()))
		std::abort();
	std::rewind(in);
	std::rewind(out);
	xor_copy(in, out, key, key_len);
	if (std::ferror(in) || std::ferror(out) || std::fgetc(in) != EOF)
		std::abort();
	std::vector<unsigned char> got(data.size() + 1);
	ssize_t n = pread(fileno(out), got.data(), got.size(), 0);
	if (n < 0)
		std::abort();
	got.resize(static_cast<std::size_t>(n));
	return got;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *bytes,
                                      std::size_t size)
{
	if (size < 4)
		return 0;
	std::size_t repeat = bytes[0] + 1u;
	std::size_t key_len =
	        1 + static_cast<std::size_t>(bytes[1] | bytes[2] << 8) %
	                    (size - 3);
	const unsigned char *key = bytes + 3;
	const unsigned char *body = key + key_len;
	std::size_t body_len = size - 3 - key_len;

	std::vector<unsigned char> data;
	data.reserve(body_len * repeat);
	for (std::size_t r = 0; r < repeat; r++)
		data.insert(data.end(), body, body + body_len);

	std::vector<unsigned char> once = pass(data, key, key_len);
	if (once.size() != data.size())
		std::abort();
	for (std::size_t i = 0; i < data.size(); i++)
		if (once[i] != (data[i] ^ key[i % key_len]))
			std::abort();
	if (pass(once, key, key_len) != data)
		std::abort();
	return 0;
}
