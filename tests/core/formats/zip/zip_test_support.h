// Helpers of the ZIP tests: a private folder per test, files, and external tools.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>

namespace cellora::ziptest {

// Gives each test its own new directory under the system temp folder; SetUp creates it with
// mkdtemp and TearDown deletes the whole tree, so nothing written through Path outlives the test.
class TTempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the trailing six X characters in place, so the template has to live in a
    // writable buffer, which tmpl.data() of a non-const string provides.
    std::string tmpl = (std::filesystem::temp_directory_path() / "cellora-ziptest-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  std::filesystem::path dir_;
};

// Binary mode keeps the bytes exactly as given, with no newline translation; an existing file is
// truncated.
inline void WriteFile(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Reads the whole file byte for byte; if the file cannot be opened the iterator starts at end
  // and the result is empty.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs a shell command; returns its exit code and its stdout and stderr together.
inline int RunCommand(const std::string& command, std::string& output) {
  output.clear();
  // Appending 2>&1 routes stderr into the same pipe, so output holds both streams interleaved.
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return -1;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  const int status = ::pclose(pipe);
  // A child ended by a signal, which is not a normal exit, is reported as -1, like a failed popen.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Wraps the text in single quotes for a POSIX shell; each embedded quote becomes '\'' (close,
// escaped quote, reopen), so it's turns into 'it'\''s'.
inline std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Text shaped like a worksheet part: compressible but not trivially so.
inline std::string SheetLikeXml(size_t approxBytes) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><sheetData>";
  uint32_t seed = 12345;
  // The size is checked only between rows, so the result overshoots approxBytes by up to one row
  // of ten cells plus the closing tag.
  for (size_t row = 1; xml.size() < approxBytes; ++row) {
    xml += "<row r=\"" + std::to_string(row) + "\">";
    for (char col = 'A'; col <= 'J'; ++col) {
      // Fixed-seed linear congruential step wrapping modulo 2^32; every call yields the same text
      // for the same size, and values 0..99999 keep deflate from shrinking it too far.
      seed = seed * 1103515245u + 12345u;
      xml += "<c r=\"";
      xml += col;
      xml += std::to_string(row) + "\" s=\"1\"><v>" + std::to_string(seed % 100000) + "</v></c>";
    }
    xml += "</row>";
  }
  return xml + "</sheetData>";
}

}  // namespace cellora::ziptest
