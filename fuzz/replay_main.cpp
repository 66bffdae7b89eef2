// Feeds files, or every file in directories, to the fuzz target once each:
// the checked-in corpus replays as an ordinary test without libFuzzer.
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *bytes,
                                      std::size_t size);

namespace fs = std::filesystem;

// The input being replayed, named when a check fails.
static std::string current;

// A failed check aborts, as libFuzzer needs; here it says which input
// failed, and the replay fails by its status rather than dying.
extern "C" void on_abort(int)
{
	std::fprintf(stderr, "FAILED: a check failed on %s\n", current.c_str());
	std::fflush(stderr);
	std::_Exit(1);
}

static void replay(const fs::path &p)
{
	current = p.string();
	std::ifstream f(p, std::ios::binary);
	std::vector<char> b(std::istreambuf_iterator<char>(f), {});
	LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t *>(b.data()),
	                       b.size());
}

int main(int argc, char *argv[])
{
	std::signal(SIGABRT, on_abort);
	std::size_t n = 0;
	for (int i = 1; i < argc; i++) {
		if (fs::is_directory(argv[i])) {
			for (const auto &e : fs::directory_iterator(argv[i]))
				if (e.is_regular_file()) {
					replay(e.path());
					n++;
				}
		} else {
			replay(argv[i]);
			n++;
		}
	}
	std::printf("replayed %zu inputs\n", n);
	return n > 0 ? 0 : 1;
}
