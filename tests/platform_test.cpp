// The POSIX system layer's own logic, apart from the command.
#include "platform_posix.hpp"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

// Where /proc/self/exe is missing, the usage line still names the program
// by its full path, found as the shell found it.
class ResolveProgram : public ::testing::Test
{
      protected:
	fs::path dir, old_cwd;

	void SetUp() override
	{
		std::string tmpl =
		        (fs::temp_directory_path() / "xorfile-path-XXXXXX")
		                .string();
		ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
		dir = fs::canonical(tmpl);
		old_cwd = fs::current_path();
		fs::current_path(dir);
		for (const char *d : {"a", "b", "c", "c/prog"})
			fs::create_directories(dir / d);
		make("a/prog", fs::perms::owner_read);
		make("b/prog", fs::perms::owner_all);
		make("prog", fs::perms::owner_all);
		fs::create_symlink("b/prog", dir / "link");
	}
	void TearDown() override
	{
		fs::current_path(old_cwd);
		fs::remove_all(dir);
	}
	void make(const std::string &name, fs::perms p)
	{
		std::ofstream(dir / name) << "#!/bin/sh\n";
		fs::permissions(dir / name, p);
	}
	std::string resolve(const char *argv0, const char *path_list)
	{
		char out[PATH_MAX];
		if (!sys_resolve_program(argv0, path_list, out, sizeof out))
			return "(none)";
		return out;
	}
};

TEST_F(ResolveProgram, FindsWhatTheShellWouldRun)
{
	const std::string a = (dir / "a").string(), b = (dir / "b").string(),
	                  c = (dir / "c").string();
	const std::string b_prog = (dir / "b/prog").string();
	const std::string here = (dir / "prog").string();
	struct {
		const char *argv0;
		std::string path_list, want;
	} cases[] = {
	        // A slash: the path itself, made absolute, links resolved.
	        {"./prog", "", here},
	        {"b/../prog", "", here},
	        {"link", "", b_prog},
	        {"./link", "", b_prog},
	        {"./missing", b, "(none)"},
	        // A relative path with a slash is the path, not a name to
	        // look up: c/b/prog does not exist.
	        {"b/prog", c, b_prog},
	        // No slash: PATH in order, skipping what is not an
	        // executable regular file.
	        {"prog", a + ":" + b, b_prog},
	        {"prog", c + ":" + a + ":" + b, b_prog},
	        {"prog", a, "(none)"},
	        {"prog", "", here},
	        {"prog", a + ":", here},
	        {"prog", a + "::" + b, here},
	        {"prog", "/nonexistent:" + b, b_prog},
	        {"missing", a + ":" + b, "(none)"},
	        {"", b, "(none)"},
	};
	for (const auto &t : cases) {
		SCOPED_TRACE(std::string(t.argv0) + " in PATH=" + t.path_list);
		EXPECT_EQ(resolve(t.argv0, t.path_list.c_str()), t.want);
	}
	EXPECT_EQ(resolve("prog", nullptr), "(none)");
	EXPECT_EQ(resolve(nullptr, b.c_str()), "(none)");
	// A buffer that cannot hold every path is refused, not filled.
	char small[PATH_MAX - 1];
	EXPECT_FALSE(
	        sys_resolve_program("./prog", b.c_str(), small, sizeof small));
}

// A PATH entry joined with the name must fit the buffer with its
// terminator: one byte short of the limit is found, at the limit it is
// passed over, without writing past the buffer (AddressSanitizer sees it).
TEST_F(ResolveProgram, PathEntryAtTheLengthLimit)
{
	const std::size_t name = std::strlen("/prog");
	const std::string fits = "b" + std::string(PATH_MAX - 2 - name, '/');
	const std::string over = fits + "/";
	ASSERT_EQ(fits.size() + name, std::size_t{PATH_MAX} - 1);
	EXPECT_EQ(resolve("prog", fits.c_str()), (dir / "b/prog").string());
	EXPECT_EQ(resolve("prog", over.c_str()), "(none)");
	EXPECT_EQ(resolve("prog", (over + ":b").c_str()),
	          (dir / "b/prog").string());
}

TEST(ProgramPath, IsTheRunningExecutable)
{
	EXPECT_EQ(sys_program_path("typed"),
	          fs::canonical("/proc/self/exe").string());
}
