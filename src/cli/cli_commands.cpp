/*
 * Runs the cellora-cli command line: installs the formula engine, answers --help and --version,
 * and hands each command's remaining words to its runner. Only the first word is looked at here;
 * every later word belongs to the command. Usage errors go to `err` with exit code 2.
 */
#include "cli_commands.h"

#include <fmt/core.h>

#include "formula/formula_engine.h"

namespace cellora::cli {

namespace {

// The general help text, printed to `out` by --help or -h given as the first word.
constexpr const char* kUsage =
    "Usage: cellora-cli [--help] [--version] <command> [options]\n"
    "\n"
    "Quorvant Cellora command-line tool.\n"
    "\n"
    "Options:\n"
    "  --help       show this help and exit\n"
    "  --version    show the version and exit\n"
    "\n"
    "Commands:\n"
    "  eval [--set CELL=VALUE]... FORMULA   print the value of a formula\n"
    "  calc FILE [-o OUT]                   recalculate every formula, then write OUT or dump\n"
    "  convert IN OUT [--from NAME] [--to NAME]   convert a file (formats by technical name)\n"
    "  dump FILE [--from NAME]              print every non-empty cell, one per line\n"
    "  edit FILE [-o OUT] ACTION...         run editing actions in order, then write OUT or FILE\n"
    "       (set, clear, insert-rows, delete-rows, insert-cols, delete-cols, add-sheet,\n"
    "        rename-sheet, delete-sheet, undo, redo: see 'cellora-cli edit --help')\n"
    "  (convert, dump, calc and edit accept --csv-delimiter C, --csv-encoding NAME, --csv-no-detect)\n"
    "  (eval and calc accept --no-defer and --config INI for the AI functions)\n";

// Prints the problem and a hint to `err`; the 2 it returns is the usage-error exit code shared
// with the commands.
int UsageError(FILE* err, const std::string& what) {
  fmt::print(err, "cellora-cli: {}\n", what);
  fmt::print(err, "Try 'cellora-cli --help' for more information.\n");
  return 2;
}

}  // namespace

int Run(const std::vector<std::string>& args, FILE* out, FILE* err) {
  // Installed on every call, before any argument is checked, so that each command can parse and
  // calculate formulas.
  cellora::InstallFormulaEngine();
  if (args.empty()) return UsageError(err, "missing command");
  const std::string& first = args[0];
  if (first == "--help" || first == "-h") {
    fmt::print(out, "{}", kUsage);
    return 0;
  }
  if (first == "--version") {
    fmt::print(out, "cellora-cli {}\n", CELLORA_VERSION);
    return 0;
  }
  // Each runner receives the words after the command name; `eval A1` passes just {"A1"}.
  if (first == "eval") return RunEval({args.begin() + 1, args.end()}, out, err);
  if (first == "convert") return RunConvert({args.begin() + 1, args.end()}, out, err);
  if (first == "dump") return RunDump({args.begin() + 1, args.end()}, out, err);
  if (first == "calc") return RunCalc({args.begin() + 1, args.end()}, out, err);
  if (first == "edit") return RunEdit({args.begin() + 1, args.end()}, out, err);
  // A word that starts with '-' but is not one of the options above is reported as an unknown
  // option, not as an unknown command; a lone "-" counts as an option here.
  if (!first.empty() && first[0] == '-') return UsageError(err, "unknown option '" + first + "'");
  return UsageError(err, "unknown command '" + first + "'");
}

}  // namespace cellora::cli
