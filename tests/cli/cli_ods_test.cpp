#include <gtest/gtest.h>

#include "cli_test_util.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using cellora::testing::RunCli;
using cellora::testing::RunResult;

class CliOds : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "cellora-cliods-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::string Path(const std::string& name) const { return (folder_ / name).string(); }
  std::filesystem::path folder_;
};

// A sheet converted to .ods dumps the same cells as its source.
TEST_F(CliOds, ConvertToOdsAndDumpIt) {
  std::string csv = Path("data.csv");
  std::ofstream(csv, std::ios::binary) << "1.5,TRUE,\"a   b\"\n,,x\n-2,text,3e5\n";
  std::string ods = Path("data.ods");
  RunResult convert = RunCli("convert " + csv + " " + ods + " --csv-delimiter ,");
  ASSERT_EQ(convert.exitCode, 0) << convert.output;
  ASSERT_TRUE(std::filesystem::exists(ods));
  RunResult fromCsv = RunCli("dump " + csv + " --csv-delimiter ,");
  RunResult fromOds = RunCli("dump " + ods);
  EXPECT_EQ(fromOds.exitCode, 0) << fromOds.output;
  EXPECT_EQ(fromOds.output, fromCsv.output);
  EXPECT_NE(fromOds.output.find("data\tA1\tnumber\t1.5\t1.5\t\n"), std::string::npos)
      << fromOds.output;
}

}  // namespace
