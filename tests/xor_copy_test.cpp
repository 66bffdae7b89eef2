/*
 * Tests a byte-wise XOR copy from one file to another under a repeating key. Most cases write the
 * input to a temporary file, open both ends with sys_open_input and sys_open_output, and run
 * xor_copy on a detached thread under a 60-second deadline. They then check that the input was
 * read to its end and that the output matches a per-byte model. Other tests call xor_expand_key
 * and xor_buffer directly, passing the key position returned by one xor_buffer call into the next.
 * The last two tests check the result codes for a failed write and a failed read.
 */
#include "xor_copy.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using bytes = std::vector<unsigned char>;

static bytes str(const std::string &s)
{
	return bytes(s.begin(), s.end());
}

// Reference result: byte i is XORed with key[i % key length], so key {1, 2} over three bytes uses
// 1, 2, 1. The key must not be empty, since i % 0 is undefined.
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
	// The random part keeps names apart across separate runs, and count keeps them apart within
	// one run.
	static std::mt19937 rng(std::random_device{}());
	return (std::filesystem::temp_directory_path() /
	        ("xor_copy_test-" + std::to_string(rng()) + "-" +
	         std::to_string(count++)))
	        .string();
}

static bytes read_all(const std::string &name)
{
	std::ifstream f(name, std::ios::binary);
	// A file that cannot be opened reads as empty.
	return bytes(std::istreambuf_iterator<char>(f), {});
}

static void write_all(const std::string &name, const bytes &data)
{
	std::ofstream(name, std::ios::binary)
	        .write(reinterpret_cast<const char *>(data.data()),
	               static_cast<std::streamsize>(data.size()));
}

// xor_copy, run where a deadline can end it: a copy that never ends fails
// the whole test program with what it was given, instead of holding it
// until the test runner's own time-out.
static xor_result copy_within(sys_file in, sys_file out,
                              const unsigned char *key, std::size_t key_len)
{
	// The promise is shared with the detached thread, which may outlive this call, so the lambda
	// holds its own copy of the pointer.
	auto done = std::make_shared<std::promise<xor_result>>();
	std::future<xor_result> result = done->get_future();
	std::thread([=] { done->set_value(xor_copy(in, out, key, key_len)); })
	        .detach();
	if (result.wait_for(std::chrono::seconds(60)) !=
	    std::future_status::ready) {
		std::fprintf(stderr,
		             "FAILED: xor_copy still running after 60 s "
		             "(a key of %zu bytes)\n",
		             key_len);
		std::fflush(stderr);
		// _Exit ends the process without waiting for the detached thread or running destructors.
		std::_Exit(1);
	}
	return result.get();
}

// What is left to read of f, read to its end.
static std::size_t rest_of(sys_file f)
{
	std::vector<unsigned char> buf(xor_block_size);
	std::size_t rest = 0;
	// Stops at end of input (0) or on a read error (negative); bytes read before an error still
	// count.
	for (std::ptrdiff_t n; (n = sys_read(f, buf.data(), buf.size())) > 0;)
		rest += static_cast<std::size_t>(n);
	return rest;
}

// Runs the transform between two real files, opened as the command opens
// them.
static bytes run_copy(const bytes &in, const bytes &key)
{
	const std::string in_name = temp_name(), out_name = temp_name();
	write_all(in_name, in);
	sys_file fin, fout;
	bytes out;
	if (!sys_open_input(in_name.c_str(), &fin)) {
		ADD_FAILURE() << "cannot open " << in_name;
	} else if (sys_open_output(out_name.c_str(), fin, &fout) != sys_opened) {
		ADD_FAILURE() << "cannot open " << out_name;
		// Only the input was opened here, so only it is closed.
		sys_close(fin);
	} else {
		EXPECT_EQ(copy_within(fin, fout, key.data(), key.size()),
		          xor_done);
		// After a successful copy, nothing may be left unread in the input.
		EXPECT_EQ(rest_of(fin), 0u) << "input not read to its end";
		EXPECT_TRUE(sys_close(fin));
		EXPECT_TRUE(sys_close(fout));
		out = read_all(out_name);
	}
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
	// Expected bytes are written out by hand, for example 0x01 ^ 0x5a = 0x5b and 13 ^ 0x01 = 12,
	// so control bytes pass through untranslated.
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
		EXPECT_EQ(run_copy(c.in, c.key), c.out);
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
	// A fixed seed makes any failing size and key pair reproducible.
	std::mt19937 rng(20261215);
	for (std::size_t size : sizes) {
		bytes in = random_bytes(rng, size);
		for (std::size_t len : key_lens) {
			SCOPED_TRACE("size " + std::to_string(size) + ", key " +
			             std::to_string(len));
			bytes key = random_bytes(rng, len);
			// ASSERT stops at the first mismatch, so one bad pair does not flood the log.
			ASSERT_EQ(run_copy(in, key), model(in, key));
		}
	}
}

TEST(XorCopy, SecondPassGivesInputBackAndDoubledKeyIsSameCipher)
{
	std::mt19937 rng(7);
	bytes in = random_bytes(rng, xor_block_size + 12345);
	bytes key = str("s3cret pass");
	// The key repeated twice gives the same stream, because key[i % 2L] equals key[i % L].
	bytes twice = key;
	twice.insert(twice.end(), key.begin(), key.end());

	bytes once = run_copy(in, key);
	// Every key byte is non-zero, so each output byte differs from its input byte.
	EXPECT_NE(once, in);
	EXPECT_EQ(run_copy(once, key), in);
	EXPECT_EQ(run_copy(in, twice), once);
}

// Cutting the data anywhere, as short reads do, must not move the key.
TEST(XorBuffer, PositionRunsOnAcrossPieces)
{
	std::mt19937 rng(11);
	for (std::size_t len : {1u, 3u, 64u, 1000u, 70001u}) {
		bytes key = random_bytes(rng, len);
		// The buffer holds at least three whole keys: for len 70001 it is 210103 bytes, and the
		// expansion uses 210003.
		bytes ek(3 * len + 100);
		std::size_t ek_len =
		        xor_expand_key(ek.data(), ek.size(), key.data(), len);
		ASSERT_EQ(ek_len % len, 0u);
		ASSERT_GE(ek_len, len);
		bytes in = random_bytes(rng, 300000);
		bytes buf = in;
		// Zero-length pieces are allowed and must leave the position unchanged.
		std::uniform_int_distribution<std::size_t> piece(0, 9000);
		std::size_t k = 0;
		for (std::size_t at = 0; at < buf.size();) {
			std::size_t n = std::min(piece(rng), buf.size() - at);
			k = xor_buffer(buf.data() + at, n, ek.data(), ek_len,
			               len, k);
			at += n;
		}
		// The returned position continues modulo the key length: for len 64, 300000 % 64 = 32.
		EXPECT_EQ(k, in.size() % len);
		EXPECT_EQ(buf, model(in, key)) << "key length " << len;
	}
}

TEST(XorExpandKey, RepeatsWholeKeysOrRefusesOneTooLong)
{
	const unsigned char key[] = {1, 2, 3};
	unsigned char ek[8] = {};
	// Only whole keys are copied: an 8-byte buffer fits two 3-byte keys, so 6 bytes.
	ASSERT_EQ(xor_expand_key(ek, sizeof ek, key, 3), 6u);
	EXPECT_EQ(bytes(ek, ek + 6), (bytes{1, 2, 3, 1, 2, 3}));
	// A buffer too small for a single key, or an empty key, returns 0.
	EXPECT_EQ(xor_expand_key(ek, 2, key, 3), 0u);
	EXPECT_EQ(xor_expand_key(ek, 3, key, 3), 3u);
	EXPECT_EQ(xor_expand_key(ek, sizeof ek, key, 0), 0u);
}

// The transform stops at the first failed write instead of reading on.
TEST(XorCopy, StopsAtFirstFailedWrite)
{
	const std::string in_name = temp_name();
	write_all(in_name, bytes(3 * xor_block_size, 'x'));
	sys_file in, out;
	ASSERT_TRUE(sys_open_input(in_name.c_str(), &in));
	// The test is skipped when the device named by XORFILE_FULL_DEVICE cannot be opened; the input
	// is cleaned up first because GTEST_SKIP returns.
	if (sys_open_output(XORFILE_FULL_DEVICE, in, &out) != sys_opened) {
		sys_close(in);
		std::remove(in_name.c_str());
		GTEST_SKIP() << "no " XORFILE_FULL_DEVICE " here";
	}
	const unsigned char key[] = {'k'};
	EXPECT_EQ(copy_within(in, out, key, 1), xor_write_failed);
	// Three blocks were written; two remain, so exactly one block was read before the failed write
	// ended the copy.
	EXPECT_EQ(rest_of(in), 2 * xor_block_size);
	sys_close(in);
	sys_close(out);
	std::remove(in_name.c_str());
}

TEST(XorCopy, ReadErrorIsTold)
{
	// Offset 0 of our own memory is unmapped: the read fails with EIO.
	const std::string out_name = temp_name();
	sys_file in, out;
	if (!sys_open_input("/proc/self/mem", &in))
		GTEST_SKIP() << "no /proc/self/mem here";
	ASSERT_EQ(sys_open_output(out_name.c_str(), in, &out), sys_opened);
	const unsigned char key[] = {'k'};
	EXPECT_EQ(copy_within(in, out, key, 1), xor_read_failed);
	sys_close(in);
	EXPECT_TRUE(sys_close(out));
	// The first read fails, so nothing may reach the output.
	EXPECT_TRUE(read_all(out_name).empty());
	std::remove(out_name.c_str());
}
