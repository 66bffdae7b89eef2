#include <cstdlib>
#include <cstring>

#include "platform.hpp"
#include "xor_copy.hpp"

// The password leaves no copy in the command's memory once it is used.
static void forget_key(unsigned char *key, std::size_t key_len)
{
	xor_wipe(key, key_len);
	std::free(key);
}

// Reading a file while it is emptied or fed its own output would lose it.
static void say_same_file(const char *input_file, const char *output_file)
{
	sys_message("Error: %s and %s are the same file.\n", input_file,
	            output_file);
}

int main(int argc, char *argv[])
{
	// GCOVR_EXCL_START: only Windows fails to start (no memory to convert
	// the arguments), and no test can make it.
	if (!sys_start(&argc, &argv)) {
		sys_message("Error: Out of memory.\n");
		return 255;
	}
	// GCOVR_EXCL_STOP
	if (argc != 4) {
		// GCOVR_EXCL_BR_START: since 5.18, Linux starts no program
		// with argc 0 (the test's empty argument list reaches it on
		// older kernels).
		sys_message("Usage: %s password input_file output_file.\n",
		            sys_program_path(argc > 0 ? argv[0] : nullptr));
		// GCOVR_EXCL_BR_STOP
		return 255;
	}
	const char *input_file = argv[2];
	const char *output_file = argv[3];

	std::size_t key_len = std::strlen(argv[1]);
	if (key_len == 0) {
		sys_message("Error: The password must not be empty.\n");
		return 255;
	}
	// GCOVR_EXCL_START: only Windows refuses a password (the Wine run
	// tests it).
	if (!sys_password_valid(argv[1])) {
		sys_message(
		        "Error: The password must be valid Unicode text.\n");
		return 255;
	}
	// GCOVR_EXCL_STOP
	// Keep the password out of sight of other processes while we wait on
	// slow files: copy it, then blank the argument.
	auto *key = static_cast<unsigned char *>(std::malloc(key_len));
	if (key == nullptr) {
		sys_message("Error: Out of memory.\n");
		return 255;
	}
	std::memcpy(key, argv[1], key_len);
	sys_hide_password(argv[1]);

	if (sys_same_names(input_file, output_file)) {
		say_same_file(input_file, output_file);
		forget_key(key, key_len);
		return 255;
	}

	sys_file in;
	if (!sys_open_input(input_file, &in)) {
		sys_message("Error: Unable to open %s for reading.\n",
		            input_file);
		forget_key(key, key_len);
		return 255;
	}

	sys_file out;
	sys_open_result opened = sys_open_output(output_file, in, &out);
	if (opened != sys_opened) {
		if (opened == sys_same_file)
			say_same_file(input_file, output_file);
		else
			sys_message("Error: Unable to open %s for writing.\n",
			            output_file);
		sys_close(in);
		forget_key(key, key_len);
		return 255;
	}

	xor_result result = xor_copy(in, out, key, key_len);
	forget_key(key, key_len);

	// Both are closed, the input first; a failure on the input is
	// reported before one on the output.
	bool read_failed = !sys_close(in) || result == xor_read_failed;
	bool write_failed = !sys_close(out) || result == xor_write_failed;
	if (read_failed) {
		sys_message("Error: Unable to read %s.\n", input_file);
		return 255;
	}
	if (write_failed) {
		sys_message("Error: Unable to write %s.\n", output_file);
		return 255;
	}
	return 0;
}
