// Options shared by the file commands (convert, dump): forced formats and the CSV parameters.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "formats/spread_format.h"

namespace cellora {
class TsWorkbook;
}

namespace cellora::cli {

struct TFileOptions {
  std::vector<std::string> Positional;
  std::string From;  // technical name of the input format, empty: detect
  std::string To;    // technical name of the output format, empty: by extension
};

// Parses the arguments after the command name and sets GlobalCSVParams from the --csv-*
// options. Returns an error text, empty on success.
std::string ParseFileOptions(const std::vector<std::string>& args, bool allowTo,
                             TFileOptions& options);

// Format identifier of a technical name for the access, or throws with a clear message.
TsSpreadFormatID FormatFromName(const std::string& name, TsFormatAccess access);

// Reads `options.Positional[0]` (or `file` when given) into `book` in the forced input format, or
// by detection, then prints what the reader logged (a read cut at a limit, cells it could not
// convert, content it cannot keep) as warning lines on `err`.
void ReadWithWarnings(TsWorkbook& book, const std::string& file, const TFileOptions& options,
                      const char* command, FILE* err);

// Writes `book` to `file` in `format` (sfidUnknown: by the file's extension), after one warning
// line on `err` for each kind of content kept from the file read that the target cannot store;
// what the writer logs (texts cut at the format's length, rows beyond its limit) follows.
void WriteWithWarnings(TsWorkbook& book, const std::string& file, TsSpreadFormatID format,
                       const char* command, FILE* err);

}  // namespace cellora::cli
