#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "xor_copy.hpp"

static const char *program_path(int argc, char *argv[])
{
	static char path[4096];
	ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
	if (n > 0) {
		path[n] = '\0';
		return path;
	}
	if (argc > 0 && argv[0] != nullptr && argv[0][0] != '\0')
		return argv[0];
	return "xorfile";
}

// Opens the output without truncating it first, so that an output naming
// the input can be refused before a byte of the input is lost.
static std::FILE *open_output(const char *name, const struct stat *in_st,
                              bool *same)
{
	int fd = open(name, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
	if (fd < 0)
		return nullptr;
	struct stat st;
	if (fstat(fd, &st) != 0) {
		close(fd);
		return nullptr;
	}
	if (S_ISREG(in_st->st_mode) && st.st_dev == in_st->st_dev &&
	    st.st_ino == in_st->st_ino) {
		*same = true;
		close(fd);
		return nullptr;
	}
	if (S_ISREG(st.st_mode) && ftruncate(fd, 0) != 0) {
		close(fd);
		return nullptr;
	}
	std::FILE *f = fdopen(fd, "wb");
	if (f == nullptr)
		close(fd);
	return f;
}

int main(int argc, char *argv[])
{
	if (argc != 4) {
		std::fprintf(stderr, "Usage: %s password input_file output_file.\n",
		             program_path(argc, argv));
		return 255;
	}
	const char *input_file = argv[2];
	const char *output_file = argv[3];

	std::size_t key_len = std::strlen(argv[1]);
	if (key_len == 0) {
		std::fprintf(stderr, "Error: The password must not be empty.\n");
		return 255;
	}
	// Keep the password out of the process list while we wait on slow
	// files: copy it, then blank the argument the kernel shows.
	auto *key = static_cast<unsigned char *>(std::malloc(key_len));
	if (key == nullptr) {
		std::fprintf(stderr, "Error: Out of memory.\n");
		return 255;
	}
	std::memcpy(key, argv[1], key_len);
	std::memset(argv[1], 0, key_len);

	// A directory opens for reading on Linux; only the read would fail.
	std::FILE *in = std::fopen(input_file, "rb");
	struct stat in_st;
	if (in != nullptr && (fstat(fileno(in), &in_st) != 0 ||
	                      S_ISDIR(in_st.st_mode))) {
		std::fclose(in);
		in = nullptr;
	}
	if (in == nullptr) {
		std::fprintf(stderr, "Error: Unable to open %s for reading.\n",
		             input_file);
		std::free(key);
		return 255;
	}

	bool same = false;
	std::FILE *out = open_output(output_file, &in_st, &same);
	if (out == nullptr) {
		if (same)
			std::fprintf(stderr,
			             "Error: %s and %s are the same file.\n",
			             input_file, output_file);
		else
			std::fprintf(stderr,
			             "Error: Unable to open %s for writing.\n",
			             output_file);
		std::fclose(in);
		std::free(key);
		return 255;
	}

	// The transform moves whole blocks; stdio buffers would only add a
	// copy of each.
	std::setvbuf(in, nullptr, _IONBF, 0);
	std::setvbuf(out, nullptr, _IONBF, 0);

	xor_copy(in, out, key, key_len);
	std::free(key);

	bool read_failed = std::ferror(in) != 0;
	read_failed |= std::fclose(in) != 0;
	bool write_failed = std::ferror(out) != 0;
	write_failed |= std::fclose(out) != 0;
	if (read_failed) {
		std::fprintf(stderr, "Error: Unable to read %s.\n", input_file);
		return 255;
	}
	if (write_failed) {
		std::fprintf(stderr, "Error: Unable to write %s.\n", output_file);
		return 255;
	}
	return 0;
}
