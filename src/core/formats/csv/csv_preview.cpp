#include "formats/csv/csv_preview.h"

#include "formats/csv/csv_encoding.h"
#include "formats/csv/csv_handler.h"

namespace cellora {

namespace {

// "-12.5" or "1.234,5": digits with one separator that has digits on both sides and at most
// grouping separators before it. Returns the decimal separator, NUL when the text is no number.
char NumberSeparator(std::string_view text) {
  size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  if (i >= text.size()) return '\0';
  char last = '\0';
  size_t lastAt = std::string_view::npos, digits = 0;
  int separators = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      ++digits;
    } else if (c == '.' || c == ',') {
      last = c;
      lastAt = i;
      ++separators;
    } else {
      return '\0';
    }
  }
  if (!digits || lastAt == std::string_view::npos || lastAt + 1 >= text.size()) return '\0';
  // A decimal separator stands once: "01.02.2026" and "1,234,567" are no decimals.
  if (text.find(last) != lastAt) return '\0';
  // "1,234" and "1.234" are as likely grouped thousands as decimals: three digits after a lone
  // separator tell nothing.
  if (separators == 1 && text.size() - lastAt - 1 == 3) return '\0';
  return last;
}

}  // namespace

char DetectCSVDecimalSeparator(const std::vector<std::vector<std::string>>& rows, char delimiter) {
  size_t periods = 0, commas = 0;
  for (const auto& row : rows)
    for (const std::string& field : row) {
      const char c = NumberSeparator(field);
      if (c == '.') ++periods;
      if (c == ',' && delimiter != ',') ++commas;
    }
  if (commas > periods) return ',';
  if (periods > 0) return '.';
  return '\0';
}

TsCSVPreview PreviewCSV(std::string_view head, bool whole, const TsCSVParams& params, char decimalSeparator,
                        size_t maxRows) {
  TsCSVPreview preview;
  preview.Encoding = params.Encoding.empty() ? GuessCSVEncoding(head.substr(0, 1000)) : params.Encoding;
  if (preview.Encoding.empty()) preview.Encoding = "utf8";
  std::string_view body = head.substr(CSVByteOrderMarkLength(head, preview.Encoding));
  std::string decoded;
  if (!(IsUtf8EncodingName(preview.Encoding) && IsValidUtf8(body))) {
    decoded = DecodeToUtf8(body, preview.Encoding);
    body = decoded;
  }
  preview.Delimiter = params.AutoDetectDelimiter
                          ? DetectCSVDelimiter(body.substr(0, 65536), params.QuoteChar, decimalSeparator,
                                               params.Delimiter)
                          : params.Delimiter;
  TCSVParser parser;
  parser.SetDelimiter(preview.Delimiter);
  parser.SetQuoteChar(params.QuoteChar);
  parser.SetLineEnding("\n");
  parser.TrimOuterBlanks = params.TrimOuterBlanks;
  parser.OpenText(body);
  // One row more than shown, so that a row cut off by the end of `head` can be left out.
  while (parser.NextField()) {
    const auto row = static_cast<size_t>(parser.FieldRow());
    if (row > maxRows) break;
    if (row >= preview.Rows.size()) preview.Rows.resize(row + 1);
    auto& fields = preview.Rows[row];
    const auto col = static_cast<size_t>(parser.FieldCol());
    if (col >= fields.size()) fields.resize(col + 1);
    fields[col] = parser.FieldText();
  }
  if (!whole && !preview.Rows.empty() && preview.Rows.size() <= maxRows) preview.Rows.pop_back();
  if (preview.Rows.size() > maxRows) preview.Rows.resize(maxRows);
  preview.DecimalSeparator = DetectCSVDecimalSeparator(preview.Rows, preview.Delimiter);
  return preview;
}

}  // namespace cellora
