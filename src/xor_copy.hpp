#ifndef XORFILE_XOR_COPY_HPP
#define XORFILE_XOR_COPY_HPP

#include <cstddef>

#include "platform.hpp"

// Most bytes moved per read and write; a file moves in whole blocks.
constexpr std::size_t xor_block_size = std::size_t{512} * 1024;
// Room for the key repeated; longer keys are used as they stand.
constexpr std::size_t xor_expanded_key_size = std::size_t{32} * 1024;

// Fills ek (cap bytes) with whole repetitions of the key and returns how many
// bytes it filled, a multiple of key_len; 0 when the key does not fit.
std::size_t xor_expand_key(unsigned char *ek, std::size_t cap,
                           const unsigned char *key, std::size_t key_len);

// XORs n bytes of buf with the key stream from key position k and returns
// the position after them.  ek holds ek_len bytes of the key repeated
// (ek_len a multiple of key_len, or the key itself).
std::size_t xor_buffer(unsigned char *buf, std::size_t n,
                       const unsigned char *ek, std::size_t ek_len,
                       std::size_t key_len, std::size_t k);

// Zeroes n bytes at p by stores the compiler may not leave out, as it may
// a memset of memory that is not read again.
void xor_wipe(unsigned char *p, std::size_t n);

// Which side, if any, stopped the copy.
enum xor_result { xor_done, xor_read_failed, xor_write_failed };

// Copies in to out, byte i XORed with key[i % key_len], until in ends or a
// read or write fails, and says which.  It borrows both files: it neither
// opens nor closes them, and keeps no copy of the key after it returns.
// key_len must be at least 1.
xor_result xor_copy(sys_file in, sys_file out, const unsigned char *key,
                    std::size_t key_len);

#endif
