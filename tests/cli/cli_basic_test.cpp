/*
 * Runs cellora-cli with help, version, an unknown option and no arguments: the first two exit 0,
 * the last two are usage errors with exit 2, and the unknown option's message names it.
 */
#include <gtest/gtest.h>

#include "cli_test_util.h"

#include <array>
#include <cstdio>
#include <memory>
#include <string>

namespace {

using cellora::testing::RunCli;
using cellora::testing::RunResult;

TEST(CliBasics, HelpVersionAndUsageErrors) {
  auto help = RunCli("--help");
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.output.find("Usage: cellora-cli"), std::string::npos);

  auto version = RunCli("--version");
  EXPECT_EQ(version.exitCode, 0);
  // rfind from position 0 can match only at the very start, so this checks that the version text
  // begins with the program name.
  EXPECT_EQ(version.output.rfind("cellora-cli ", 0), 0u);

  auto unknown = RunCli("--frobnicate");
  EXPECT_EQ(unknown.exitCode, 2);
  EXPECT_NE(unknown.output.find("unknown option '--frobnicate'"), std::string::npos);

  EXPECT_EQ(RunCli("").exitCode, 2);
}

}  // namespace
