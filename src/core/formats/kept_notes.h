// What a save leaves out of the content kept from the file a workbook came from, in words: told
// by the app before it writes and printed by the command-line tool as a warning.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "formats/spread_format.h"

namespace cellora {

class TsWorkbook;

// The plural of a kind of kept content ("chart" -> "charts").
std::string KeptKindPlural(std::string_view kind);

// "3 charts, 2 pictures and page setup": the kinds of kept content that are not stale, counted.
// Empty when there is none. Without `withPageSetup`, page setup is not counted (for formats that
// write it from the sheets' page layouts).
std::string KeptContentSummary(const TsWorkbook& book, bool withPageSetup = true);

// One line for each loss that saving `book` as `fileName` in `format` brings: content kept from
// another format, macros in a file that is not macro-enabled. Empty when nothing is lost.
std::vector<std::string> KeptContentLossNotes(const TsWorkbook& book, TsSpreadFormatID format,
                                              const std::string& fileName);

}  // namespace cellora
