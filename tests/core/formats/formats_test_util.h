// Helpers of the format tests: a per-test temporary folder and whole-file access.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "formats/csv/csv_params.h"

namespace cellora::testing {

class TempFolderTest : public ::testing::Test {
 protected:
  // mkdtemp replaces the XXXXXX of pattern in place and creates the folder; GlobalCSVParams is
  // saved so a test may change it freely.
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "cellora-fmt-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    savedParams_ = GlobalCSVParams;
  }
  void TearDown() override {
    // Restores the CSV parameters, then removes the folder with everything in it.
    GlobalCSVParams = savedParams_;
    std::filesystem::remove_all(folder_);
  }
  std::string Path(const std::string& name) const { return (folder_ / name).string(); }

  static void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary);
    f << bytes;
  }
  static std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  // Counts the entries directly in the folder, without descending into subfolders.
  size_t FileCount() const {
    size_t n = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(folder_)) ++n;
    return n;
  }

  std::filesystem::path folder_;
  TsCSVParams savedParams_;
};

}  // namespace cellora::testing
