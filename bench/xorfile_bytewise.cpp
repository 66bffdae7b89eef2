// The transform one byte at a time through stdio's buffers: what the
// block transform is measured against.  No error reporting; a yardstick.
#include <cstdio>
#include <cstring>

int main(int argc, char *argv[])
{
	if (argc != 4 || argv[1][0] == '\0')
		return 255;
	std::FILE *in = std::fopen(argv[2], "rb");
	if (in == nullptr)
		return 255;
	std::FILE *out = std::fopen(argv[3], "wb");
	if (out == nullptr) {
		std::fclose(in);
		return 255;
	}
	const char *key = argv[1];
	std::size_t len = std::strlen(key), k = 0;
	for (int c; (c = std::getc(in)) != EOF;) {
		std::putc(c ^ key[k], out);
		if (++k == len)
			k = 0;
	}
	std::fclose(in);
	return std::fclose(out) == 0 ? 0 : 255;
}
