/*
 * Runs the dump and convert commands of cellora-cli on small CSV files that each test writes into
 * its own temporary folder, which CliFiles makes in SetUp and removes in TearDown. Dump prints one
 * escaped, tab-separated line per non-empty cell, convert writes the book to a second file, and
 * failures print one line and exit 1.
 */
#include <gtest/gtest.h>

#include "cli_test_util.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

using cellora::testing::RunCli;
using cellora::testing::RunResult;

class CliFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "cellora-cli-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::string Path(const std::string& name) const { return (folder_ / name).string(); }
  static void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  std::filesystem::path folder_;
};

TEST_F(CliFiles, DumpPrintsOneEscapedLinePerCell) {
  std::string in = Path("data.csv");
  // Row 1 holds a number, TRUE and a quoted field with a tab, a backslash and a line break; row 2
  // has two empty fields before x, and empty cells produce no dump line.
  WriteFile(in, "1.5,TRUE,\"a\tb\\c\nd\"\n,,x\n");
  RunResult r = RunCli("dump " + in + " --csv-delimiter ,");
  EXPECT_EQ(r.exitCode, 0) << r.output;
  // Tab, backslash and newline are printed as backslash sequences, so each cell stays on one line.
  EXPECT_EQ(r.output,
            "data\tA1\tnumber\t1.5\t1.5\t\n"
            "data\tB1\tbool\tTRUE\tTRUE\t\n"
            "data\tC1\ttext\ta\\tb\\\\c\\nd\ta\\tb\\\\c\\nd\t\n"
            "data\tC2\ttext\tx\tx\t\n");
  // --csv-no-detect keeps 1.5 as text instead of turning it into a number.
  RunResult plain = RunCli("dump " + in + " --csv-delimiter , --csv-no-detect");
  EXPECT_NE(plain.output.find("data\tA1\ttext\t1.5\t1.5\t\n"), std::string::npos) << plain.output;
}

TEST_F(CliFiles, ConvertCsvToCsv) {
  std::string in = Path("data.csv");
  std::string out = Path("out.csv");
  WriteFile(in, "a;b\n1;2\n");
  // No delimiter is given, yet the semicolon lines come back as written and convert prints
  // nothing.
  RunResult r = RunCli("convert " + in + " " + out);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(r.output, "");
  EXPECT_EQ(ReadFile(out), "a;b\n1;2\n");

  // With tab as delimiter the semicolons are not split on reading either, so each row is one cell
  // and the bytes come back unchanged.
  RunResult tab = RunCli("convert " + in + " " + Path("t.txt") + " --to CSV --csv-delimiter tab");
  EXPECT_EQ(tab.exitCode, 0) << tab.output;
  EXPECT_EQ(ReadFile(Path("t.txt")), "a;b\n1;2\n") << "the delimiter applies to reading too";
}

TEST_F(CliFiles, FailuresAreOneLineAndExitOne) {
  struct TCase {
    std::string args;
    std::string message;
  } cases[] = {
      {"dump " + Path("none.csv"), "cellora-cli: File \"" + Path("none.csv") + "\" not found.\n"},
      {"convert " + Path("in.csv") + " " + Path("o.nope"),
       "cellora-cli: Attempting to save a spreadsheet by extension, but the extension .nope is "
       "not valid.\n"},
      {"dump " + Path("in.csv") + " --from NOPE",
       "cellora-cli: unknown file format 'NOPE' for reading\n"},
      {"dump " + Path("legacy.xls"), "cellora-cli: The file format \"Excel 97-2003\" is not supported yet.\n"},
  };
  WriteFile(Path("in.csv"), "1\n");
  // The .xls file gets these leading bytes and some data; the expected message is the
  // unsupported-format one, not a not-found error.
  WriteFile(Path("legacy.xls"), std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + "data");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    RunResult r = RunCli(c.args);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.output, c.message);
  }
}

}  // namespace
