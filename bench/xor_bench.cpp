#include "xor_copy.hpp"

#include <cstdint>
#include <vector>

#include <stdlib.h>
#include <unistd.h>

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

// The whole transform between files: from a 64 MiB file in the page
// cache to /dev/null, opened as the command opens them.  Argument: key
// length.
static void BM_xor_copy(benchmark::State &state)
{
	auto key_len = static_cast<std::size_t>(state.range(0));
	std::vector<unsigned char> key(key_len, 0xa5);
	const std::size_t size = 64 << 20;
	char name[] = "/tmp/xor_bench.XXXXXX";
	int fd = mkstemp(name);
	std::vector<char> data(size, 'x');
	bool made = fd >= 0 &&
	            write(fd, data.data(), size) == static_cast<ssize_t>(size);
	if (fd >= 0)
		close(fd);
	sys_file in = -1, out = -1;
	if (made && sys_open_input(name, &in) &&
	    sys_open_output("/dev/null", in, &out) == sys_opened) {
		for (auto _ : state) {
			if (lseek(static_cast<int>(in), 0, SEEK_SET) != 0 ||
			    xor_copy(in, out, key.data(), key_len) !=
			            xor_done) {
				state.SkipWithError("the copy failed");
				break;
			}
		}
		state.SetBytesProcessed(
		        static_cast<int64_t>(state.iterations()) *
		        static_cast<int64_t>(size));
	} else {
		state.SkipWithError("cannot set up the files");
	}
	if (in >= 0)
		sys_close(in);
	if (out >= 0)
		sys_close(out);
	unlink(name);
}
BENCHMARK(BM_xor_copy)->ArgName("key")->Arg(1)->Arg(16)->Arg(4096)->Arg(
        131072);
