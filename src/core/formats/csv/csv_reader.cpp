#include "formats/csv/csv_reader.h"

#include <charconv>

#include "formats/csv/csv_encoding.h"
#include "formats/csv/csv_handler.h"
#include "model/workbook.h"
#include "model/worksheet.h"

namespace cellora {

namespace {

bool SameAsciiText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

std::string FileNameWithoutFolderAndExtension(const std::string& fileName) {
  size_t slash = fileName.find_last_of("/\\");
  std::string name = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
  size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// Number of bytes of a byte-order mark matching the encoding at the start of the data.
size_t BomLength(std::string_view data, std::string_view encoding) {
  std::string lower(encoding);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  if (IsUtf8EncodingName(lower) && data.substr(0, 3) == "\xEF\xBB\xBF") return 3;
  if (lower == "ucs2le" && data.substr(0, 2) == "\xFF\xFE") return 2;
  if (lower == "ucs2be" && data.substr(0, 2) == "\xFE\xFF") return 2;
  return 0;
}

// The common plain decimal ("-12.5") read directly; the full text-entry conversion, which tries
// currencies, fractions and dates first, stores the same number for it.
bool TryPlainDecimal(std::string_view text, char decimalSeparator, double& value) {
  size_t i = text[0] == '-' ? 1 : 0;
  size_t digits = 0, separators = 0;
  for (size_t k = i; k < text.size(); ++k) {
    char c = text[k];
    if (c >= '0' && c <= '9') ++digits;
    else if (c == decimalSeparator && ++separators == 1 && k > i && k + 1 < text.size()) continue;
    else return false;
  }
  if (digits == 0 || digits > 15) return false;
  std::string copy(text);
  if (decimalSeparator != '.')
    for (char& c : copy)
      if (c == decimalSeparator) c = '.';
  auto [end, ec] = std::from_chars(copy.data(), copy.data() + copy.size(), value);
  return ec == std::errc() && end == copy.data() + copy.size();
}

bool HasDigit(std::string_view text) {
  for (char c : text)
    if (c >= '0' && c <= '9') return true;
  return false;
}

}  // namespace

TsCSVReader::TsCSVReader(TsWorkbook& workbook) : TsCustomSpreadReader(workbook) {
  formatSettings_ = GlobalCSVParams.FormatSettings;
  FillFormatSettings(formatSettings_, workbook.FormatSettings);
}

void TsCSVReader::ReadFromFile(const std::string& fileName, const std::string& password,
                               TsStreamOptions options) {
  worksheetName_ = FileNameWithoutFolderAndExtension(fileName);
  TsCustomSpreadReader::ReadFromFile(fileName, password, options);
}

void TsCSVReader::ReadFromStream(TStream& stream, const std::string& /*password*/,
                                 TsStreamOptions /*options*/) {
  const TsCSVParams& params = GlobalCSVParams;
  TMemoryStream memory;
  stream.SetPosition(0);
  memory.CopyFrom(stream);
  std::string_view data = memory.View();
  encoding_ = params.Encoding.empty() ? GuessCSVEncoding(data.substr(0, 1000)) : params.Encoding;
  if (encoding_.empty()) encoding_ = "utf8";

  std::string_view body = data.substr(BomLength(data, encoding_));
  // Every encoding is turned into UTF-8 as a whole first: two-byte encodings cannot be split
  // at single delimiter bytes, and the tokenizer then sees one consistent text.
  std::string decoded;
  if (IsUtf8EncodingName(encoding_) && IsValidUtf8(body)) {
    decoded.clear();
  } else {
    decoded = DecodeToUtf8(body, encoding_);
    body = decoded;
  }
  // Clipboard data ends with a zero byte.
  while (!body.empty() && body.back() == '\0') body.remove_suffix(1);

  std::string name = worksheetName_;
  if (!workbook_.ValidWorksheetName(name, true)) name = "Sheet1";
  worksheet_ = workbook_.AddWorksheet(name, true);

  TCSVParser parser;
  parser.SetDelimiter(params.Delimiter);
  parser.SetQuoteChar(params.QuoteChar);
  parser.SetLineEnding(LineEndingText(params.LineEnding));
  parser.TrimOuterBlanks = params.TrimOuterBlanks;
  parser.OpenText(body);
  while (parser.NextField()) {
    const std::string& text = parser.FieldText();
    if (text.empty()) continue;
    ReadCellValue(static_cast<uint32_t>(parser.FieldRow()), static_cast<uint32_t>(parser.FieldCol()),
                  text);
  }
}

void TsCSVReader::ReadCellValue(uint32_t row, uint32_t col, const std::string& text) {
  const TsCSVParams& params = GlobalCSVParams;
  PCell cell = worksheet_->GetCell(row, col);
  if (!params.DetectContentType) {
    worksheet_->WriteText(cell, text);
  } else if (SameAsciiText(text, params.TrueText)) {
    worksheet_->WriteBoolValue(cell, true);
  } else if (SameAsciiText(text, params.FalseText)) {
    worksheet_->WriteBoolValue(cell, false);
  } else if (double value; TryPlainDecimal(text, formatSettings_.DecimalSeparator, value)) {
    worksheet_->WriteNumber(cell, value);
  } else if (!HasDigit(text) && text.front() != '\'') {
    worksheet_->WriteText(cell, text);  // neither a number nor a date can lack digits
  } else {
    worksheet_->WriteCellValueAsString(cell, text, formatSettings_);
  }
}

void TsCSVReader::ReadFromStringList(const std::vector<std::string>& lines,
                                     TsStreamOptions options) {
  std::string text;
  const char* lineBreak = LineEndingText(lekSystem);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += lineBreak;
    text += lines[i];
  }
  TMemoryStream stream(std::move(text));
  ReadFromStream(stream, {}, options);
}

const TsSpreadReaderClass& CsvReaderClass() {
  static const TsSpreadReaderClass cls{
      "TsCSVReader",
      [](TsWorkbook& book) { return std::make_unique<TsCSVReader>(book); },
      TsCustomSpreadReader::ProbeStream};
  return cls;
}

}  // namespace cellora
