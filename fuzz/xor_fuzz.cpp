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

#include <fcntl.h>
#include <unistd.h>

// A failed check, said before the abort that libFuzzer takes for a find.
[[noreturn]] static void fail(const char *what)
{
	std::fprintf(stderr, "xor_fuzz: %s\n", what);
	std::abort();
}

// A new temporary file, already unlinked: a descriptor to write it and,
// with read, one open only for reading, as the command opens its input.
static int temp_file(int *read_only)
{
	char name[] = "/tmp/xor_fuzz.XXXXXX";
	int fd = mkstemp(name);
	if (fd < 0)
		fail("no temporary file");
	if (read_only != nullptr && (*read_only = open(name, O_RDONLY)) < 0)
		fail("cannot open the temporary file for reading");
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
		fail("cannot reset the files");
	if (!data.empty() && pwrite(in_w, data.data(), data.size(), 0) !=
	                             static_cast<ssize_t>(data.size()))
		fail("cannot write the input");
	unsigned char past;
	if (xor_copy(in, out, key, key_len) != xor_done ||
	    sys_read(in, &past, 1) != 0)
		fail("xor_copy did not read its input to the end");
	std::vector<unsigned char> got(data.size() + 1);
	ssize_t n = pread(out, got.data(), got.size(), 0);
	if (n < 0)
		fail("cannot read the output");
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
	        1 +
	        static_cast<std::size_t>(bytes[1] | bytes[2] << 8) % (size - 3);
	const unsigned char *key = bytes + 3;
	const unsigned char *body = key + key_len;
	std::size_t body_len = size - 3 - key_len;

	std::vector<unsigned char> data;
	data.reserve(body_len * repeat);
	for (std::size_t r = 0; r < repeat; r++)
		data.insert(data.end(), body, body + body_len);

	std::vector<unsigned char> once = pass(data, key, key_len);
	if (once.size() != data.size())
		fail("the output is not as long as the input");
	for (std::size_t i = 0; i < data.size(); i++)
		if (once[i] != (data[i] ^ key[i % key_len]))
			fail("an output byte is not the input byte XOR the key "
			     "byte");
	if (pass(once, key, key_len) != data)
		fail("a second pass does not give the input back");
	return 0;
}
