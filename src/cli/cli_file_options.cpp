/*
 * Argument parsing and read/write helpers shared by the file commands. ParseFileOptions collects
 * positional words and format names into TFileOptions and writes the --csv-* settings straight
 * into the process-wide GlobalCSVParams, so they apply to every later read and write in the
 * process. ReadWithWarnings and WriteWithWarnings note the length of the workbook's log before the
 * operation and print only the lines it added, at most 20, then a count of the rest. Before
 * writing, the target format, forced or guessed from the file name, is used to print the
 * content-loss notes.
 */
#include "cli_file_options.h"

#include <fmt/core.h>

#include "base/exceptions.h"
#include "formats/csv/csv_params.h"
#include "formats/kept_notes.h"
#include "formats/registry.h"
#include "formats/workbook_io.h"
#include "model/workbook.h"

namespace cellora::cli {

namespace {

// Accepts "tab", "TAB", the two characters backslash-t or a real tab, else exactly one character:
// ";" gives ';' and "ab" is refused. `delimiter` is left unchanged on failure.
bool ParseDelimiter(const std::string& text, char& delimiter) {
  if (text == "tab" || text == "TAB" || text == "\\t" || text == "\t") {
    delimiter = '\t';
    return true;
  }
  if (text.size() != 1) return false;
  delimiter = text[0];
  return true;
}

// Log lines shown before the rest are summed up: a file with thousands of unreadable cells
// should not bury the output.
constexpr size_t kMaxWarningLines = 20;

// `count` is 0 when the log is no longer than `first`, so nothing is printed. With 25 new lines
// the first 20 are printed, then "... and 5 more".
void PrintLogSince(const TsWorkbook& book, size_t first, const char* command, FILE* err) {
  const size_t count = book.Log.size() > first ? book.Log.size() - first : 0;
  for (size_t i = 0; i < count && i < kMaxWarningLines; ++i)
    fmt::print(err, "{}: warning: {}\n", command, book.Log[first + i]);
  if (count > kMaxWarningLines)
    fmt::print(err, "{}: warning: ... and {} more\n", command, count - kMaxWarningLines);
}

}  // namespace

std::string ParseFileOptions(const std::vector<std::string>& args, bool allowTo,
                             TFileOptions& options) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Moves `i` past the value it consumes; returns false when the option is the last word.
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) return false;
      out = args[++i];
      return true;
    };
    std::string v;
    if (a == "--from") {
      if (!value(options.From)) return "missing value of --from";
    } else if (a == "--to" && allowTo) {
      if (!value(options.To)) return "missing value of --to";
    } else if (a == "--csv-delimiter") {
      // Turning off delimiter detection comes after the check, so a bad --csv-delimiter leaves
      // both global settings as they were.
      if (!value(v) || !ParseDelimiter(v, GlobalCSVParams.Delimiter))
        return "--csv-delimiter needs one character (or 'tab')";
      GlobalCSVParams.AutoDetectDelimiter = false;
    } else if (a == "--csv-encoding") {
      if (!value(GlobalCSVParams.Encoding)) return "missing value of --csv-encoding";
    } else if (a == "--csv-no-detect") {
      GlobalCSVParams.DetectContentType = false;
    } else if (a.size() > 1 && a[0] == '-' && a != "-") {
      return "unknown option '" + a + "'";
    } else {
      options.Positional.push_back(a);
    }
  }
  return {};
}

// Throws ETabulo naming the name and the access ("reading" or "writing") when the registry does
// not know the name for that access.
TsSpreadFormatID FormatFromName(const std::string& name, TsFormatAccess access) {
  TsSpreadFormatID id = FormatIDFromTechnicalName(name, access);
  if (id == sfidUnknown)
    throw ETabulo("unknown file format '" + name + "' for " +
                  (access == accRead ? "reading" : "writing"));
  return id;
}

void ReadWithWarnings(TsWorkbook& book, const std::string& file, const TFileOptions& options,
                      const char* command, FILE* err) {
  // The log length is taken before reading, so only lines the read added are shown.
  const size_t first = book.Log.size();
  if (options.From.empty())
    ReadFromFile(book, file);
  else
    ReadFromFile(book, file, FormatFromName(options.From, accRead));
  PrintLogSince(book, first, command, err);
}

void WriteWithWarnings(TsWorkbook& book, const std::string& file, TsSpreadFormatID format,
                       const char* command, FILE* err) {
  TsSpreadFormatID target = format;
  // With no forced format, the first format registered for the file name is used only to pick the
  // loss notes; the write itself still passes no format. When no format matches the name, no notes
  // are printed.
  if (target == sfidUnknown) {
    const TsSpreadFormatIDArray candidates = FormatsForFileName(accWrite, file);
    if (!candidates.empty()) target = candidates.front();
  }
  if (target != sfidUnknown)
    for (const std::string& note : KeptContentLossNotes(book, target, file))
      fmt::print(err, "{}: warning: {}\n", command, note);
  const size_t first = book.Log.size();
  if (format == sfidUnknown)
    WriteToFile(book, file, true);
  else
    WriteToFile(book, file, format, true);
  PrintLogSince(book, first, command, err);
}

}  // namespace cellora::cli
