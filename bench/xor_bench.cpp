#include "xor_copy.hpp"

#include <cstdio>
#include <vector>

#include <benchmark/benchmark.h>

// XOR of one in-memory block: the transform's own cost, without I/O.
// Arguments: key length, block size.
static void BM_xor_buffer(benchmark::State &state)
{
	auto key_len = static_cast<std::size_t>(state.range(0));
	auto block = static_cast<std::size_t>(state.range(1));
	std::vector<unsigned char> key(key_len), buf(block, 0x5a);
	for (std::size_t i = 0; i < key_len; i++)
		key[i] = static_cast<unsigned char>(i * 131 + 7);
	// Set up as the transform sets it up.
	std::vector<unsigned char> ek(xor_expanded_key_size);
	const unsigned char *kp = ek.data();
	std::size_t ek_len =
	        xor_expand_key(ek.data(), ek.size(), key.data(), key_len);
	if (ek_len == 0) {
		kp = key.data();
		ek_len = key_len;
	}
	std::size_t k = 0;
	for (auto _ : state) {
		k = xor_buffer(buf.data(), block, kp, ek_len, key_len, k);
		benchmark::DoNotOptimize(buf.data());
		benchmark::ClobberMemory();
	}
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
	                        static_cast<int64_t>(block));
}
BENCHMARK(BM_xor_buffer)
        ->ArgNames({"key", "block"})
        ->ArgsProduct({{1, 16, 4096, 131072},
                       {64 << 10, 256 << 10, 512 << 10, 1 << 20}});

// The whole transform between streams: from a memory stream (left
// buffered: glibc's memory streams fall to a byte at a time unbuffered) to
// /dev/null, unbuffered as the command sets it.  Argument: key length.
static void BM_xor_copy(benchmark::State &state)
{
	auto key_len = static_cast<std::size_t>(state.range(0));
	std::vector<unsigned char> key(key_len, 0xa5);
	std::vector<char> data(64 << 20, 'x');
	std::FILE *out = std::fopen("/dev/null", "wb");
	if (out == nullptr) {
		state.SkipWithError("cannot open /dev/null");
		return;
	}
	std::setvbuf(out, nullptr, _IONBF, 0);
	for (auto _ : state) {
		std::FILE *in = fmemopen(data.data(), data.size(), "rb");
		if (in == nullptr) {
			state.SkipWithError("fmemopen failed");
			break;
		}
		xor_copy(in, out, key.data(), key_len);
		std::fclose(in);
	}
	std::fclose(out);
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
	                        static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_xor_copy)->ArgName("key")->Arg(1)->Arg(16)->Arg(4096)->Arg(
        131072);
