#include "xor_copy.hpp"

#include <cstring>

// Static so that memory stays fixed and there is no allocation to fail.
// A short key repeated fills a run of several KiB that stays in the first
// level cache while a block streams past it.
static unsigned char expanded_key[xor_expanded_key_size];
static unsigned char block[xor_block_size];

// The XOR is the only work on each byte; it must run as wide as the
// processor allows.  The plain loop vectorises (the build asks GCC for that
// at -O2 too), and on x86-64 is compiled for AVX2 as well, picked when the
// program loads if the processor has it: 0.90x the time of the plain loop
// alone, streaming to /dev/null.  AVX-512 measured slower here than AVX2.
// The pick needs the loader's IFUNC, which glibc's and FreeBSD's have and
// musl's, OpenBSD's and Mach-O's do not; there, and on other processors,
// the plain loop is vectorised for the baseline (NEON on arm64).
#if defined(__x86_64__) && defined(__ELF__) &&                                 \
        (defined(__GLIBC__) || defined(__FreeBSD__)) &&                        \
        defined(__has_attribute)
#if __has_attribute(target_clones)
#define XOR_WIDE __attribute__((target_clones("avx2", "default")))
#endif
#endif
#ifndef XOR_WIDE
#define XOR_WIDE
#endif

XOR_WIDE static void xor_run(unsigned char *buf, const unsigned char *key,
                             std::size_t n)
{
	for (std::size_t i = 0; i < n; i++)
		buf[i] ^= key[i];
}

std::size_t xor_expand_key(unsigned char *ek, std::size_t cap,
                           const unsigned char *key, std::size_t key_len)
{
	if (key_len == 0 || key_len > cap)
		return 0;
	std::size_t len = cap - cap % key_len;
	std::memcpy(ek, key, key_len);
	for (std::size_t have = key_len; have < len;) {
		std::size_t n = have < len - have ? have : len - have;
		std::memcpy(ek + have, ek, n);
		have += n;
	}
	return len;
}

std::size_t xor_buffer(unsigned char *buf, std::size_t n,
                       const unsigned char *ek, std::size_t ek_len,
                       std::size_t key_len, std::size_t k)
{
	while (n > 0) {
		std::size_t run = ek_len - k < n ? ek_len - k : n;
		xor_run(buf, ek + k, run);
		buf += run;
		n -= run;
		k = (k + run) % key_len;
	}
	return k;
}

void xor_wipe(unsigned char *p, std::size_t n)
{
	volatile unsigned char *v = p;
	for (std::size_t i = 0; i < n; i++)
		v[i] = 0;
}

// One read per piece, and each piece written before the next read can
// wait: nothing read is held back from a reader downstream, or lost to an
// interrupt.
static xor_result copy_blocks(sys_file in, sys_file out,
                              const unsigned char *ek, std::size_t ek_len,
                              std::size_t key_len)
{
	std::size_t k = 0;
	for (;;) {
		std::ptrdiff_t got = sys_read(in, block, sizeof block);
		if (got < 0)
			return xor_read_failed;
		if (got == 0)
			return xor_done;
		auto n = static_cast<std::size_t>(got);
		k = xor_buffer(block, n, ek, ek_len, key_len, k);
		if (!sys_write(out, block, n))
			return xor_write_failed;
	}
}

xor_result xor_copy(sys_file in, sys_file out, const unsigned char *key,
                    std::size_t key_len)
{
	std::size_t ek_len =
	        xor_expand_key(expanded_key, sizeof expanded_key, key, key_len);
	if (ek_len == 0)
		return copy_blocks(in, out, key, key_len, key_len);
	xor_result result = copy_blocks(in, out, expanded_key, ek_len, key_len);
	xor_wipe(expanded_key, ek_len);
	return result;
}
