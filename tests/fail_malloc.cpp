// Preloaded into the command: the allocation of exactly the size named in
// XORFILE_FAIL_MALLOC fails as if memory had run out; every other
// allocation goes to the C library as usual.
#include <cerrno>
#include <cstddef>
#include <cstdlib>

extern "C" void *__libc_malloc(std::size_t size);

extern "C" void *malloc(std::size_t size)
{
	// getenv allocates nothing, so it is safe to call from here.
	const char *fail = std::getenv("XORFILE_FAIL_MALLOC");
	if (fail != nullptr && std::strtoull(fail, nullptr, 10) == size) {
		errno = ENOMEM;
		return nullptr;
	}
	return __libc_malloc(size);
}
