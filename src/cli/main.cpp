// cellora-cli: the headless command-line tool, built on the core alone.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "cli_commands.h"

int main(int argc, char* argv[]) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return cellora::cli::Run(args, stdout, stderr);
}
