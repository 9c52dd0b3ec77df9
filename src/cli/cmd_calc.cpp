// cellora-cli calc FILE [-o OUT] [--no-defer] [--config INI]: reads a file, recalculates every
// formula with the AI functions available, then writes OUT or prints the dump lines.
#include <fmt/core.h>

#include "base/exceptions.h"
#include "cli_ai.h"
#include "cli_commands.h"
#include "cli_file_options.h"
#include "formats/registry.h"
#include "formats/workbook_io.h"
#include "formula/calculation.h"
#include "model/workbook.h"

namespace cellora::cli {

namespace {

constexpr const char* kCalcUsage =
    "Usage: cellora-cli calc FILE [-o OUT] [--no-defer] [--jobs N] [--config INI] [--from NAME] [--to NAME]\n"
    "  Recalculates every formula of FILE, then writes OUT or prints the dump lines.\n"
    "  AI functions answer \"Deferred\" when the configuration defers them (the default);\n"
    "  --no-defer asks the services in this run, N requests at a time with --jobs N (default:\n"
    "  the limits per service of the configuration's [AIRequests] section, PERPLEXITY_PARALLEL,\n"
    "  ASK_LOCAL_PARALLEL and ASK_REMOTE_PARALLEL, when it sets them, else 1), and ends with a\n"
    "  line on stderr: answered, failed, from cache. --config names the\n"
    "  configuration file to read the AI settings from instead of the per-user one. The\n"
    "  Perplexity key is taken from the environment variable PERPLEXITY_API_KEY.\n";

int CalcUsage(FILE* err, const std::string& what) {
  fmt::print(err, "cellora-cli calc: {}\n{}", what, kCalcUsage);
  return 2;
}

// Takes -o OUT (or --output OUT) out of `args`.
bool TakeOutput(std::vector<std::string>& args, std::string& output) {
  std::vector<std::string> rest;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-o" || args[i] == "--output") {
      if (i + 1 >= args.size()) return false;
      output = args[++i];
    } else {
      rest.push_back(args[i]);
    }
  }
  args = std::move(rest);
  return true;
}

void ReadBook(TsWorkbook& book, const TFileOptions& options, FILE* err) {
  // The calculation that follows reading keeps the AI results stored in the file: opening a
  // file never sends its cells anywhere; the explicit calculation below does, if allowed.
  book.Options.Include(boReadFormulas);
  book.Options.Include(boAutoCalc);
  ReadWithWarnings(book, options.Positional[0], options, "cellora-cli calc", err);
  book.Options.Exclude(boAutoCalc);
}

}  // namespace

int RunCalc(const std::vector<std::string>& arguments, FILE* out, FILE* err) {
  std::vector<std::string> args = arguments;
  for (const std::string& a : args)
    if (a == "--help" || a == "-h") return fmt::print(out, "{}", kCalcUsage), 0;
  TAIOptions aiOptions;
  std::string output;
  std::string problem = TakeAIOptions(args, aiOptions);
  if (problem.empty() && !TakeOutput(args, output)) problem = "-o needs a file name";
  TFileOptions options;
  if (problem.empty()) problem = ParseFileOptions(args, true, options);
  if (problem.empty() && options.Positional.size() != 1) problem = "calc needs one file";
  if (!problem.empty()) return CalcUsage(err, problem);
  try {
    TCliAIHost ai(aiOptions);
    TsWorkbook book;
    ai.SetWorkbook(&book);
    ReadBook(book, options, err);
    ai.Calculate(book, err);
    if (output.empty())
      DumpWorkbook(book, out);
    else
      WriteWithWarnings(book, output, options.To.empty() ? sfidUnknown : FormatFromName(options.To, accWrite),
                        "cellora-cli calc", err);
    return 0;
  } catch (const std::exception& e) {
    fmt::print(err, "cellora-cli calc: {}\n", e.what());
    return 1;
  }
}

}  // namespace cellora::cli
