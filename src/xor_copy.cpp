#include "xor_copy.hpp"

#include <cstring>

// The key repeated, long enough that a block starting at any key position
// of a key up to half a block long meets one contiguous run of it.  Static
// so that memory stays fixed and there is no allocation to fail.
static unsigned char expanded_key[2 * xor_block_size];
static unsigned char block[xor_block_size];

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
		const unsigned char *kp = ek + k;
		// A plain loop over independent bytes, which the optimiser
		// turns into wide vector XORs.
		for (std::size_t i = 0; i < run; i++)
			buf[i] ^= kp[i];
		buf += run;
		n -= run;
		k = (k + run) % key_len;
	}
	return k;
}

void xor_copy(std::FILE *in, std::FILE *out, const unsigned char *key,
              std::size_t key_len)
{
	const unsigned char *ek = expanded_key;
	std::size_t ek_len = xor_expand_key(expanded_key, sizeof expanded_key,
	                                    key, key_len);
	if (ek_len == 0) {
		ek = key;
		ek_len = key_len;
	}

	std::size_t k = 0;
	for (;;) {
		std::size_t n = std::fread(block, 1, sizeof block, in);
		k = xor_buffer(block, n, ek, ek_len, key_len, k);
		if (n > 0 && std::fwrite(block, 1, n, out) != n)
			return;
		if (n < sizeof block)
			return;
	}
}
