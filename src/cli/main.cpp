// cellora-cli: the headless command-line tool, built on the core alone.
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "cli_commands.h"

int main(int argc, char* argv[]) {
  // Whatever escapes a command (memory exhausted included) ends the run with a message, never
  // with an abort.
  try {
    std::vector<std::string> args(argv + 1, argv + argc);
    return cellora::cli::Run(args, stdout, stderr);
  } catch (const std::bad_alloc&) {
    std::fputs("cellora-cli: out of memory\n", stderr);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "cellora-cli: %s\n", e.what());
  } catch (...) {
    std::fputs("cellora-cli: unexpected failure\n", stderr);
  }
  return 1;
}
