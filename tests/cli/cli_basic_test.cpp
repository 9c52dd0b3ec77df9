#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>

namespace {

struct RunResult {
  int exitCode;
  std::string output;
};

// Runs the real binary so that exit codes and stream use are what users see.
RunResult RunCli(const std::string& args) {
  std::string cmd = std::string(CELLORA_CLI_PATH) + " " + args + " 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(cmd.c_str(), "r"), pclose);
  std::string out;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), pipe.get())) > 0) out.append(buf.data(), n);
  int status = pclose(pipe.release());
  return {WEXITSTATUS(status), out};
}

TEST(CliBasics, HelpVersionAndUsageErrors) {
  auto help = RunCli("--help");
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.output.find("Usage: cellora-cli"), std::string::npos);

  auto version = RunCli("--version");
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.output.rfind("cellora-cli ", 0), 0u);

  auto unknown = RunCli("--frobnicate");
  EXPECT_EQ(unknown.exitCode, 2);
  EXPECT_NE(unknown.output.find("unknown option '--frobnicate'"), std::string::npos);

  EXPECT_EQ(RunCli("").exitCode, 2);
}

}  // namespace
