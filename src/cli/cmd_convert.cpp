// cellora-cli convert IN OUT [--from NAME] [--to NAME]: reads one file and writes it in another
// (or the same) format.
#include <fmt/core.h>

#include "cli_commands.h"
#include "cli_file_options.h"
#include "formats/registry.h"
#include "formats/workbook_io.h"
#include "model/workbook.h"

namespace cellora::cli {

int RunConvert(const std::vector<std::string>& args, FILE* /*out*/, FILE* err) {
  TFileOptions options;
  std::string problem = ParseFileOptions(args, true, options);
  if (problem.empty() && options.Positional.size() != 2)
    problem = "convert needs an input and an output file";
  if (!problem.empty()) {
    fmt::print(err, "cellora-cli: {}\n", problem);
    return 2;
  }
  try {
    TsWorkbook book;
    book.Options.Include(boReadFormulas);  // formulas are content: a conversion keeps them
    const std::string& in = options.Positional[0];
    const std::string& target = options.Positional[1];
    ReadWithWarnings(book, in, options, "cellora-cli", err);
    WriteWithWarnings(book, target, options.To.empty() ? sfidUnknown : FormatFromName(options.To, accWrite),
                      "cellora-cli", err);
    return 0;
  } catch (const std::exception& e) {
    fmt::print(err, "cellora-cli: {}\n", e.what());
    return 1;
  }
}

}  // namespace cellora::cli
