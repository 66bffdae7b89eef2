// Checks the transform, through real files, against its per-byte
// definition and checks that a second pass gives the data back.
//
// Input: [repeat] [key length, 2 bytes] [key] [data].  The data is streamed
// repeat + 1 times over, so that small inputs reach past block boundaries.
#include "xor_copy.hpp"

#include <cstdint>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

// A new temporary file, already unlinked: a descriptor to write it and,
// with read, one open only for reading, as the command opens its input.
static int temp_file(int *read_only)
{
	char name[] = "/tmp/xor_fuzz.XXXXXX";
	int fd = mkstemp(name);
	if (fd < 0)
		std::abort();
	if (read_only != nullptr && (*read_only = open(name, O_RDONLY)) < 0)
		std::abort();
	unlink(name);
	return fd;
}

// Runs xor_copy from a file holding data and returns what it wrote.
static std::vector<unsigned char> pass(const std::vector<unsigned char> &data,
                                       const unsigned char *key,
                                       std::size_t key_len)
{
	static int in = -1;
	static int in_w = temp_file(&in);
	static int out = temp_file(nullptr);
	if (ftruncate(in_w, 0) != 0 || ftruncate(out, 0) != 0 ||
	    lseek(in, 0, SEEK_SET) != 0 || lseek(out, 0, SEEK_SET) != 0)
		std::abort();
	if (!data.empty() && pwrite(in_w, data.data(), data.size(), 0) !=
	                             static_cast<ssize_t>(data.size()))
		std::abort();
	unsigned char past;
	if (xor_copy(in, out, key, key_len) != xor_done ||
	    sys_read(in, &past, 1) != 0)
		std::abort();
	std::vector<unsigned char> got(data.size() + 1);
	ssize_t n = pread(out, got.data(), got.size(), 0);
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
