/*
 * Runs cellora-cli against .ods files inside a fresh temporary folder that each test gets in SetUp
 * and loses in TearDown. One test writes a CSV, converts it to .ods and requires the dump of the
 * .ods to equal the dump of the CSV line for line. The other writes a package by hand whose cell
 * holds a nested table, and checks that the reader's warning is printed by dump and convert while
 * both still exit with 0, and that calc prints it under its own prefix.
 */
#include <gtest/gtest.h>

#include "cli_test_util.h"
#include "../core/formats/ods/ods_test_util.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using cellora::testing::RunCli;
using cellora::testing::RunResult;

class CliOds : public ::testing::Test {
 protected:
  // mkdtemp replaces the XXXXXX in place, so after it succeeds the pattern string names the folder
  // it created; the ASSERT stops the test before anything is written if creation failed.
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "cellora-cliods-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  // remove_all deletes the folder and everything the test wrote into it.
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::string Path(const std::string& name) const { return (folder_ / name).string(); }
  std::filesystem::path folder_;
};

// A sheet converted to .ods dumps the same cells as its source.
TEST_F(CliOds, ConvertToOdsAndDumpIt) {
  std::string csv = Path("data.csv");
  // The rows mix a number, a boolean, a quoted text with inner spaces, leading empty cells and an
  // exponent number, so the comparison covers types and gaps, not just plain text.
  std::ofstream(csv, std::ios::binary) << "1.5,TRUE,\"a   b\"\n,,x\n-2,text,3e5\n";
  std::string ods = Path("data.ods");
  RunResult convert = RunCli("convert " + csv + " " + ods + " --csv-delimiter ,");
  ASSERT_EQ(convert.exitCode, 0) << convert.output;
  ASSERT_TRUE(std::filesystem::exists(ods));
  // The CSV needs the delimiter on every read, while the .ods is read with no format option at
  // all.
  RunResult fromCsv = RunCli("dump " + csv + " --csv-delimiter ,");
  RunResult fromOds = RunCli("dump " + ods);
  EXPECT_EQ(fromOds.exitCode, 0) << fromOds.output;
  EXPECT_EQ(fromOds.output, fromCsv.output);
  // Dump lines are tab-separated: sheet, cell, type and two value columns; this pins the exact
  // form of A1 in case both dumps were wrong in the same way.
  EXPECT_NE(fromOds.output.find("data\tA1\tnumber\t1.5\t1.5\t\n"), std::string::npos)
      << fromOds.output;
}

// What the reader logs reaches the user as warning lines; the command still succeeds, and a
// write that follows prints what the writer logs the same way.
TEST_F(CliOds, ReadWarningsArePrinted) {
  const std::string ods = Path("inner.ods");
  // Cell A1 of sheet S holds a sub-table followed by a paragraph, which the reader skips with a
  // warning.
  std::ofstream(ods, std::ios::binary) << cellora::testing::MakeOdsPackage(
      {},
      "<table:table table:name=\"S\"><table:table-row><table:table-cell office:value-type=\"string\">"
      "<table:table table:name=\"inner\" table:is-sub-table=\"true\"><table:table-row><table:table-cell/>"
      "</table:table-row></table:table><text:p>outer</text:p></table:table-cell></table:table-row></table:table>");
  // Both commands read the same file, so each must print the same warning line and still succeed.
  for (const std::string& command : {"dump " + ods, "convert " + ods + " " + Path("out.csv")}) {
    RunResult run = RunCli(command);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("cellora-cli: warning: Sheet \"S\", cell A1: the table inside the cell was skipped."),
              std::string::npos) << run.output;
  }
  RunResult calc = RunCli("calc " + ods);
  // calc prints warnings under its own "cellora-cli calc:" prefix rather than the plain one.
  EXPECT_NE(calc.output.find("cellora-cli calc: warning: Sheet \"S\""), std::string::npos) << calc.output;
}

}  // namespace
