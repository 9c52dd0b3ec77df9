// cellora-cli with .xlsx files: convert picks the format by extension, dump reads the package.
#include <gtest/gtest.h>

#include "cli_test_util.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using cellora::testing::RunCli;
using cellora::testing::RunResult;

class CliXlsx : public ::testing::Test {
 protected:
  // mkdtemp fills in the XXXXXX of the pattern in place, so the pattern then names the new folder.
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "cellora-cli-xlsx-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::string Path(const std::string& name) const { return (folder_ / name).string(); }
  std::filesystem::path folder_;
};

TEST_F(CliXlsx, ConvertCsvToXlsxAndBackAndDump) {
  std::string csv = Path("data.csv");
  // The second row holds "&" and angle brackets, which the XML inside an .xlsx package must
  // escape, plus a text that should come back as a boolean.
  std::ofstream(csv, std::ios::binary) << "a;1.5\nR&D <x>;TRUE\n";
  RunResult toXlsx = RunCli("convert " + csv + " " + Path("book.xlsx") + " --csv-delimiter ';'");
  ASSERT_EQ(toXlsx.exitCode, 0) << toXlsx.output;
  ASSERT_TRUE(std::filesystem::exists(Path("book.xlsx")));

  RunResult dump = RunCli("dump " + Path("book.xlsx"));
  EXPECT_EQ(dump.exitCode, 0) << dump.output;
  // Cells are dumped row by row, A1 then B1 then A2 then B2, and the escaped text must come back
  // exactly as written.
  EXPECT_EQ(dump.output,
            "data\tA1\ttext\ta\ta\t\n"
            "data\tB1\tnumber\t1.5\t1.5\t\n"
            "data\tA2\ttext\tR&D <x>\tR&D <x>\t\n"
            "data\tB2\tbool\tTRUE\tTRUE\t\n");

  // Converting back to CSV checks that the text survives the full round trip, not just the dump.
  RunResult back = RunCli("convert " + Path("book.xlsx") + " " + Path("back.csv") + " --csv-delimiter ';'");
  ASSERT_EQ(back.exitCode, 0) << back.output;
  std::ifstream in(Path("back.csv"), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("R&D <x>"), std::string::npos) << text.str();
}

// Content kept from another program's file stays when the file is written back, and a
// conversion that cannot store it says so in one warning line.
TEST_F(CliXlsx, ConversionsThatLoseKeptContentWarn) {
  // The fixture holds content this program keeps but does not edit; CELLORA_TEST_DATA_DIR comes
  // from the build.
  const std::string fixture = CELLORA_TEST_DATA_DIR "/app/dropped_content.xlsx";
  RunResult same = RunCli("convert " + fixture + " " + Path("same.xlsx"));
  ASSERT_EQ(same.exitCode, 0) << same.output;
  // Writing the same format keeps that content, so no warning line may appear at all.
  EXPECT_EQ(same.output.find("warning"), std::string::npos) << same.output;
  RunResult csv = RunCli("convert " + fixture + " " + Path("lost.csv"));
  ASSERT_EQ(csv.exitCode, 0) << csv.output;
  // A CSV cannot hold a theme, validations or page setup, so one line lists what is lost.
  EXPECT_NE(csv.output.find("cellora-cli: warning: This workbook has a theme, 1 data validation and page setup"),
            std::string::npos)
      << csv.output;
  EXPECT_NE(csv.output.find("cannot be stored as"), std::string::npos) << csv.output;
}

TEST_F(CliXlsx, DamagedPackageFailsWithAMessage) {
  // The file begins with the bytes written here but holds no real package, so the read fails after
  // the first check.
  std::ofstream(Path("bad.xlsx"), std::ios::binary) << "PK\x03\x04 this is no package";
  RunResult r = RunCli("dump " + Path("bad.xlsx"));
  // Only a failing exit code is required, not a particular value.
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(r.output.find("cellora-cli:"), std::string::npos) << r.output;
}

}  // namespace
