// Every case that does not run says why, where the person running the
// suite sees it: CTest shows a skipped case only by its name, so each skip
// is also written, with its reason, to the file XORFILE_SKIP_LOG names,
// which the run's last step (tests/skipped.sh) prints.  Linked into every
// test program; it registers itself.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

namespace
{

class SkipLog : public testing::EmptyTestEventListener
{
	void OnTestEnd(const testing::TestInfo &info) override
	{
		const char *path = std::getenv("XORFILE_SKIP_LOG");
		const testing::TestResult &result = *info.result();
		if (path == nullptr || *path == '\0' || !result.Skipped())
			return;
		std::string why;
		for (int i = 0; i < result.total_part_count(); i++)
			if (result.GetTestPartResult(i).skipped())
				why = result.GetTestPartResult(i).message();
		why = why.substr(0, why.find("\nGoogle Test trace:"));
		for (char &c : why)
			if (c == '\n' || c == '\r')
				c = ' ';
		std::string line = std::string(info.test_suite_name()) + "." +
		                   info.name() + ": " +
		                   (why.empty() ? "no reason given" : why) + "\n";
		// One short write in append mode: runs side by side do not
		// mix their lines.
		if (FILE *f = std::fopen(path, "a")) {
			std::fputs(line.c_str(), f);
			std::fclose(f);
		}
	}
};

const bool registered = [] {
	testing::UnitTest::GetInstance()->listeners().Append(new SkipLog);
	return true;
}();

} // namespace
