// A look at the beginning of a delimited text file before it is read: the encoding, delimiter
// and decimal separator the reader would use, and the first rows split into fields.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "formats/csv/csv_params.h"

namespace cellora {

struct TsCSVPreview {
  std::string Encoding;         // as the reader decides it
  char Delimiter = ',';         // as the reader decides it
  char DecimalSeparator = '\0'; // what the numbers of the fields use; NUL when none tells
  std::vector<std::vector<std::string>> Rows;  // UTF-8 field texts
};

// Splits `head` (the first bytes of the file; `whole` when that is all of it) as the reader would
// with `params`, keeping at most `maxRows` rows. A row cut off at the end of `head` is left out.
// `decimalSeparator` is the one the reading will use, which a number-like delimiter defers to.
TsCSVPreview PreviewCSV(std::string_view head, bool whole, const TsCSVParams& params,
                        char decimalSeparator, size_t maxRows);

// The decimal separator the numbers among the fields use ("1.5" or "1,5"), NUL when none shows
// one. A comma counts only when it is not the delimiter.
char DetectCSVDecimalSeparator(const std::vector<std::vector<std::string>>& rows, char delimiter);

}  // namespace cellora
