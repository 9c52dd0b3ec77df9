/*
 * Checks the cellora-cli eval command end to end: each case runs the binary with a formula and
 * optional --set cell assignments, then compares the printed output and, where asked, the exit
 * code.
 */
#include <gtest/gtest.h>

#include "cli_test_util.h"

#include <array>
#include <cstdio>
#include <memory>
#include <string>

namespace {

// Prefixes the "eval" subcommand and returns stdout and stderr together, storing the exit code
// only when a pointer is given.
std::string Eval(const std::string& args, int* exitCode = nullptr) {
  cellora::testing::RunResult r = cellora::testing::RunCli("eval " + args);
  if (exitCode) *exitCode = r.exitCode;
  return r.output;
}

TEST(CliEval, PrintsTheValueOfAFormula) {
  EXPECT_EQ(Eval("'=1+2*3'"), "7\n");
  EXPECT_EQ(Eval("--set A1=2 --set A2=3 '=A1^A2'"), "8\n");
  EXPECT_EQ(Eval("'=1/0'"), "#DIV/0!\n");
  // B1 is given a formula on A1 before A1 is set, so the order of --set options must not matter:
  // (4+1)*2 = 10.
  EXPECT_EQ(Eval("--set B1==A1+1 --set A1=4 '=B1*2'"), "10\n");
  int rc = 0;
  EXPECT_NE(Eval("'=1+'", &rc).find("Unexpected end of expression"), std::string::npos);
  EXPECT_EQ(rc, 1);
  Eval("", &rc);
  EXPECT_EQ(rc, 2);
}

}  // namespace
