#include "xor_copy.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using bytes = std::vector<unsigned char>;

static bytes str(const std::string &s)
{
	return bytes(s.begin(), s.end());
}

static bytes model(const bytes &in, const bytes &key)
{
	bytes out(in.size());
	for (std::size_t i = 0; i < in.size(); i++)
		out[i] = static_cast<unsigned char>(in[i] ^ key[i % key.size()]);
	return out;
}

// A new file name in the temporary directory, removed by the caller.
static std::string temp_name()
{
	static int count = 0;
	static std::mt19937 rng(std::random_device{}());
	return (std::filesystem::temp_directory_path() /
	        ("xor_copy_test-" + std::to_string(rng()) + "-" +
	         std::to_string(count++)))
	        .string();
}

static bytes read_all(const std::string &name)
{
	std::ifstream f(name, std::ios::binary);
	return bytes(std::istreambuf_iterator<char>(f), {});
}

// A stream on a new file holding data, at its start, untouched by stdio
// so that its buffering can still be chosen.
static std::FILE *stream_of(const bytes &data, const std::string &name)
{
	std::ofstream(name, std::ios::binary)
	        .write(reinterpret_cast<const char *>(data.data()),
	               static_cast<std::streamsize>(data.size()));
	return std::fopen(name.c_str(), "rb");
}

// Runs the transform between two real files, unbuffered as the command
// runs it or with stdio's default buffering.
static bytes run_copy(const bytes &in, const bytes &key, bool unbuffered)
{
	const std::string in_name = temp_name(), out_name = temp_name();
	std::FILE *fin = stream_of(in, in_name);
	std::FILE *fout = std::fopen(out_name.c_str(), "wb");
	EXPECT_NE(fin, nullptr);
	EXPECT_NE(fout, nullptr);
	if (fin == nullptr || fout == nullptr) {
		if (fin != nullptr)
			std::fclose(fin);
		if (fout != nullptr)
			std::fclose(fout);
		return {};
	}
	if (unbuffered) {
		std::setvbuf(fin, nullptr, _IONBF, 0);
		std::setvbuf(fout, nullptr, _IONBF, 0);
	}
	xor_copy(fin, fout, key.data(), key.size());
	EXPECT_FALSE(std::ferror(fin));
	EXPECT_FALSE(std::ferror(fout));
	EXPECT_EQ(std::fgetc(fin), EOF) << "input not read to its end";
	std::fclose(fin);
	EXPECT_EQ(std::fclose(fout), 0);
	bytes out = read_all(out_name);
	std::remove(in_name.c_str());
	std::remove(out_name.c_str());
	return out;
}

static bytes random_bytes(std::mt19937 &rng, std::size_t n)
{
	std::uniform_int_distribution<int> d(0, 255);
	bytes b(n);
	for (auto &c : b)
		c = static_cast<unsigned char>(d(rng));
	return b;
}

struct table_case {
	const char *what;
	bytes key, in, out;
};

TEST(XorCopy, TableOfCases)
{
	const table_case cases[] = {
		{"empty input", str("key"), {}, {}},
		{"one-byte key", {0x5a}, {0x00, 0x01, 0x5a, 0xff, 0xa5},
		 {0x5a, 0x5b, 0x00, 0xa5, 0xff}},
		{"key longer than input", str("abcdef"), str("xyz"),
		 {'x' ^ 'a', 'y' ^ 'b', 'z' ^ 'c'}},
		{"byte equal to its key byte", str("abc"), str("abcabca"),
		 {0, 0, 0, 0, 0, 0, 0}},
		{"CR, LF, Ctrl-Z and NUL are data", {0x01, 0x02},
		 {13, 10, 26, 0, 26, 'x'},
		 {12, 8, 27, 2, 27, 'x' ^ 0x02}},
		{"key position ignores lines", {0x10, 0x20, 0x30},
		 str("a\nb\nc\n"),
		 {'a' ^ 0x10, '\n' ^ 0x20, 'b' ^ 0x30, '\n' ^ 0x10,
		  'c' ^ 0x20, '\n' ^ 0x30}},
		{"key bytes above 127", {0x80, 0xff}, {0xff, 0xff, 0x00},
		 {0x7f, 0x00, 0x80}},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		EXPECT_EQ(run_copy(c.in, c.key, false), c.out);
		EXPECT_EQ(run_copy(c.in, c.key, true), c.out);
	}
}

// Sizes and key lengths straddle the block and the expanded key, where the
// key position has to carry over from one block or run to the next; keys
// longer than the expanded key are used as they stand.
TEST(XorCopy, MatchesPerByteModelAroundBlockBoundaries)
{
	constexpr std::size_t B = xor_block_size;
	const std::size_t sizes[] = {1, 2, B - 1, B, B + 1, 2 * B - 1, 2 * B,
	                             2 * B + 1, 3 * B + 17};
	constexpr std::size_t E = xor_expanded_key_size;
	const std::size_t key_lens[] = {1, 2, 3, 7, 16, 255, 4096, E / 2,
	                                E / 2 + 1, E - 1, E, E + 1, 131071,
	                                B - 1, B, B + 1, 2 * B + 1};
	std::mt19937 rng(20261215);
	for (std::size_t size : sizes) {
		bytes in = random_bytes(rng, size);
		for (std::size_t len : key_lens) {
			SCOPED_TRACE("size " + std::to_string(size) + ", key " +
			             std::to_string(len));
			bytes key = random_bytes(rng, len);
			ASSERT_EQ(run_copy(in, key, true), model(in, key));
		}
	}
}

TEST(XorCopy, SecondPassGivesInputBackAndDoubledKeyIsSameCipher)
{
	std::mt19937 rng(7);
	bytes in = random_bytes(rng, xor_block_size + 12345);
	bytes key = str("s3cret pass");
	bytes twice = key;
	twice.insert(twice.end(), key.begin(), key.end());

	bytes once = run_copy(in, key, true);
	EXPECT_NE(once, in);
	EXPECT_EQ(run_copy(once, key, true), in);
	EXPECT_EQ(run_copy(in, twice, true), once);
}

// Cutting the data anywhere, as short reads do, must not move the key.
TEST(XorBuffer, PositionRunsOnAcrossPieces)
{
	std::mt19937 rng(11);
	for (std::size_t len : {1u, 3u, 64u, 1000u, 70001u}) {
		bytes key = random_bytes(rng, len);
		bytes ek(3 * len + 100);
		std::size_t ek_len =
		        xor_expand_key(ek.data(), ek.size(), key.data(), len);
		ASSERT_EQ(ek_len % len, 0u);
		ASSERT_GE(ek_len, len);
		bytes in = random_bytes(rng, 300000);
		bytes buf = in;
		std::uniform_int_distribution<std::size_t> piece(0, 9000);
		std::size_t k = 0;
		for (std::size_t at = 0; at < buf.size();) {
			std::size_t n = std::min(piece(rng), buf.size() - at);
			k = xor_buffer(buf.data() + at, n, ek.data(), ek_len,
			               len, k);
			at += n;
		}
		EXPECT_EQ(k, in.size() % len);
		EXPECT_EQ(buf, model(in, key)) << "key length " << len;
	}
}

TEST(XorExpandKey, RepeatsWholeKeysOrRefusesOneTooLong)
{
	const unsigned char key[] = {1, 2, 3};
	unsigned char ek[8] = {};
	ASSERT_EQ(xor_expand_key(ek, sizeof ek, key, 3), 6u);
	EXPECT_EQ(bytes(ek, ek + 6), (bytes{1, 2, 3, 1, 2, 3}));
	EXPECT_EQ(xor_expand_key(ek, 2, key, 3), 0u);
	EXPECT_EQ(xor_expand_key(ek, 3, key, 3), 3u);
}

// The transform stops at the first failed write instead of reading on.
TEST(XorCopy, StopsAtFirstFailedWrite)
{
	const std::string in_name = temp_name();
	std::FILE *in = stream_of(bytes(3 * xor_block_size, 'x'), in_name);
	std::FILE *out = std::fopen(XORFILE_FULL_DEVICE, "wb");
	ASSERT_NE(in, nullptr);
	ASSERT_NE(out, nullptr);
	std::setvbuf(in, nullptr, _IONBF, 0);
	std::setvbuf(out, nullptr, _IONBF, 0);
	const unsigned char key[] = {'k'};
	xor_copy(in, out, key, 1);
	EXPECT_TRUE(std::ferror(out));
	EXPECT_FALSE(std::ferror(in));
	EXPECT_EQ(std::ftell(in), static_cast<long>(xor_block_size));
	std::fclose(in);
	std::fclose(out);
	std::remove(in_name.c_str());
}

TEST(XorCopy, ReadErrorLeavesErrorOnInput)
{
	// Offset 0 of our own memory is unmapped: the read fails with EIO.
	const std::string out_name = temp_name();
	std::FILE *in = std::fopen("/proc/self/mem", "rb");
	std::FILE *out = std::fopen(out_name.c_str(), "wb");
	ASSERT_NE(in, nullptr);
	ASSERT_NE(out, nullptr);
	const unsigned char key[] = {'k'};
	xor_copy(in, out, key, 1);
	EXPECT_TRUE(std::ferror(in));
	EXPECT_FALSE(std::ferror(out));
	std::fclose(in);
	std::fclose(out);
	EXPECT_TRUE(read_all(out_name).empty());
	std::remove(out_name.c_str());
}
