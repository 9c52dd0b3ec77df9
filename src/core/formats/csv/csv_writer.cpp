#include "formats/csv/csv_writer.h"

#include <fmt/printf.h>

#include <cstdio>
#include <cstring>
#include <limits>

#include "base/messages.h"
#include "formats/csv/csv_encoding.h"
#include "model/cell_references.h"
#include "model/workbook.h"
#include "model/worksheet.h"

namespace cellora {

namespace {

// Output built before the size of the whole text is estimated from it.
constexpr uint64_t kBytesBeforeEstimate = 1 << 16;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Skips up to two digits; false when there are more.
bool SkipSmallNumber(std::string_view p, size_t& i) {
  size_t start = i;
  while (i < p.size() && IsDigit(p[i])) ++i;
  return i - start <= 2;
}

}  // namespace

bool IsSafeFloatPattern(std::string_view p) {
  int conversions = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    if (p[i] != '%') continue;
    ++i;
    if (i < p.size() && p[i] == '%') continue;
    while (i < p.size() && std::string_view("-+ #0").find(p[i]) != std::string_view::npos) ++i;
    if (!SkipSmallNumber(p, i)) return false;
    if (i < p.size() && p[i] == '.') {
      ++i;
      if (!SkipSmallNumber(p, i)) return false;
    }
    if (i >= p.size() || std::string_view("fFeEgGaA").find(p[i]) == std::string_view::npos)
      return false;
    ++conversions;
  }
  return conversions == 1;
}

std::string FormatWithFloatPattern(const std::string& pattern, double value,
                                   char decimalSeparator) {
  char buffer[512];
  int n = std::snprintf(buffer, sizeof buffer, pattern.c_str(), value);
  std::string out;
  if (n >= static_cast<int>(sizeof buffer)) {
    out.resize(static_cast<size_t>(n) + 1);
    std::snprintf(out.data(), out.size(), pattern.c_str(), value);
    out.resize(static_cast<size_t>(n));
  } else if (n > 0) {
    out.assign(buffer, static_cast<size_t>(n));
  }
  // The C library formats with '.'; the writer's locale decides.
  if (decimalSeparator != '.' && decimalSeparator != '\0')
    for (char& c : out)
      if (c == '.') c = decimalSeparator;
  return out;
}

TsCSVWriter::TsCSVWriter(TsWorkbook& workbook) : TsCustomSpreadWriter(workbook) {
  // Text lines have no row or column limit: every cell of the sheet is written, so the limit
  // check must not report a loss.
  limits_.MaxRowCount = std::numeric_limits<uint32_t>::max();
  limits_.MaxColCount = std::numeric_limits<uint32_t>::max();
  formatSettings_ = GlobalCSVParams.FormatSettings;
  FillFormatSettings(formatSettings_, workbook.FormatSettings);
}

void TsCSVWriter::WriteToStream(TStream& stream, TsStreamOptions options) {
  const TsCSVParams& params = GlobalCSVParams;
  clipboardMode_ = options.Contains(soClipboard);
  encoding_ = params.Encoding.empty() ? "utf8" : params.Encoding;
  int32_t count = workbook_.GetWorksheetCount();
  int32_t index = params.SheetIndex >= 0 && params.SheetIndex < count ? params.SheetIndex : 0;
  worksheet_ = workbook_.GetWorksheetByIndex(index);
  numberFormatUsable_ = !params.NumberFormat.empty() && IsSafeFloatPattern(params.NumberFormat);
  if (!params.NumberFormat.empty() && !numberFormatUsable_)
    workbook_.AddErrorMsg(fmt::sprintf(msg::kCsvNumberFormatRefused, params.NumberFormat));

  builder_.SetDelimiter(params.Delimiter);
  builder_.SetQuoteChar(params.QuoteChar);
  builder_.SetLineEnding(LineEndingText(params.LineEnding));
  builder_.QuoteOuterBlanks = params.QuoteOuterBlanks;

  std::string lower = encoding_;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  if (IsUtf8EncodingName(lower)) {
    if (lower == "utf8bom") stream.WriteString("\xEF\xBB\xBF");
    WriteSheet(stream);
    return;
  }
  // Other encodings are converted as one whole text, so that multi-byte characters and the
  // two-byte forms of delimiters and quotes come out right.
  TMemoryStream utf8;
  WriteSheet(utf8);
  if (lower == "ucs2le") stream.WriteString("\xFF\xFE");
  if (lower == "ucs2be") stream.WriteString("\xFE\xFF");
  stream.WriteString(EncodeFromUtf8(utf8.View(), encoding_));
}

void TsCSVWriter::WriteSheet(TStream& output) {
  builder_.Attach(&output);
  dateTimeTexts_.clear();  // formats and locale may have changed since the last write
  if (!worksheet_) {
    builder_.EndRow();
    builder_.Flush();
    return;
  }
  if (clipboardMode_ && worksheet_->GetCellCount() == 1) {
    WriteCell(output, worksheet_->Cells.GetFirstCell());
    builder_.Flush();
    return;
  }
  uint32_t firstRow = 0, firstCol = 0;
  if (clipboardMode_ && worksheet_->GetCellCount() > 0) {
    firstRow = worksheet_->GetFirstRowIndex();
    firstCol = worksheet_->GetFirstColIndex();
  }
  uint32_t lastRow = 0, lastCol = 0, firstCellRow = 0, firstCellCol = 0;
  worksheet_->Cells.GetBounds(firstCellRow, firstCellCol, lastRow, lastCol);  // zeros when empty
  WriteRows(firstRow, firstCol, lastRow, lastCol, dynamic_cast<TMemoryStream*>(&output));
  builder_.Flush();
}

void TsCSVWriter::WriteRows(uint32_t firstRow, uint32_t firstCol, uint32_t lastRow,
                            uint32_t lastCol, TMemoryStream* memory) {
  // One walk over the cells in row order; gaps become empty fields.
  auto it = worksheet_->Cells.begin();
  auto end = worksheet_->Cells.end();
  TMemoryStream& unused = builder_.DefaultStream();
  const uint64_t rowCount = uint64_t{lastRow} - firstRow + 1;
  bool reserved = memory == nullptr;
  for (uint64_t row = firstRow; row <= lastRow; ++row) {
    while (it != end && ((*it)->Row < row || ((*it)->Row == row && (*it)->Col < firstCol))) ++it;
    for (uint64_t col = firstCol; col <= lastCol; ++col) {
      if (it != end && (*it)->Row == row && (*it)->Col == col) {
        WriteCell(unused, *it);
        ++it;
      } else {
        AddField({});
      }
    }
    builder_.EndRow();
    if (!reserved && builder_.BytesBuilt() >= kBytesBeforeEstimate) {
      ReserveOutput(*memory, row - firstRow + 1, rowCount);
      reserved = true;
    }
  }
}

// A memory stream growing piece by piece would copy its content at every doubling: once the
// first rows show the size of a row, the whole text is reserved at once. Later rows are often
// longer (growing numbers), hence the room to spare; room reserved but not written costs no
// memory.
void TsCSVWriter::ReserveOutput(TMemoryStream& memory, uint64_t rowsDone, uint64_t rowCount) {
  if (rowsDone >= rowCount) return;
  const uint64_t built = builder_.BytesBuilt();
  const double estimate = static_cast<double>(built) / static_cast<double>(rowsDone) *
                          static_cast<double>(rowCount) * 1.25;
  constexpr double kMaxReserve = double{uint64_t{1} << 40};
  if (estimate >= kMaxReserve) return;
  const uint64_t start = memory.Position() - (built - builder_.Pending());
  memory.Reserve(static_cast<size_t>(start + static_cast<uint64_t>(estimate)));
}

void TsCSVWriter::WriteToStringList(std::vector<std::string>& lines, TsStreamOptions options) {
  TMemoryStream stream;
  WriteToStream(stream, options);
  lines.clear();
  std::string_view text = stream.View();
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(text.substr(start, end - start));
    if (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n') ++end;
    start = end + 1;
  }
}

void TsCSVWriter::WriteBlank(TStream&, uint32_t, uint32_t, const TCell*) { AddField({}); }

void TsCSVWriter::WriteBool(TStream&, uint32_t, uint32_t, bool value, const TCell*) {
  AddField(value ? GlobalCSVParams.TrueText : GlobalCSVParams.FalseText);
}

void TsCSVWriter::WriteDateTime(TStream&, uint32_t, uint32_t, double, const TCell* cell) {
  AddField(DateTimeText(cell));
}

const std::string& TsCSVWriter::DateTimeText(const TCell* cell) {
  // Dates keep the workbook's own locale, not the CSV one. The text depends on the value and
  // the format only, apart from a hyperlink's target shown for an empty text.
  if (cell->ContentType != cctDateTime || cell->Flags.Contains(cfHyperlink)) {
    worksheet_->ReadAsText(cell, scratch_, workbook_.FormatSettings);
    return scratch_;
  }
  if (dateTimeTexts_.empty()) dateTimeTexts_.resize(kDateTimeTexts);
  uint64_t bits;
  std::memcpy(&bits, &cell->DateTimeValue, sizeof bits);
  const uint64_t hash =
      (bits ^ (bits >> 29) ^ static_cast<uint32_t>(cell->FormatIndex)) * 0x9E3779B97F4A7C15ull;
  TDateTimeText& entry = dateTimeTexts_[(hash >> 56) & (kDateTimeTexts - 1)];
  if (entry.FormatIndex != cell->FormatIndex || entry.ValueBits != bits) {
    worksheet_->ReadAsText(cell, entry.Text, workbook_.FormatSettings);
    entry.FormatIndex = cell->FormatIndex;
    entry.ValueBits = bits;
  }
  return entry.Text;
}

void TsCSVWriter::WriteError(TStream&, uint32_t, uint32_t, TsErrorValue value, const TCell*) {
  AddField(GetErrorValueStr(value));
}

void TsCSVWriter::WriteFormula(TStream& stream, uint32_t row, uint32_t col, const TCell* cell) {
  switch (cell->ContentType) {
    case cctNumber: WriteNumber(stream, row, col, cell->NumberValue, cell); break;
    case cctUTF8String: WriteLabel(stream, row, col, cell->UTF8StringValue(), cell); break;
    case cctDateTime: WriteDateTime(stream, row, col, cell->DateTimeValue, cell); break;
    case cctBool: WriteBool(stream, row, col, cell->BoolValue, cell); break;
    case cctError: WriteError(stream, row, col, cell->ErrorValue, cell); break;
    default: AddField({}); break;
  }
}

void TsCSVWriter::WriteLabel(TStream&, uint32_t, uint32_t, std::string_view value, const TCell*) {
  AddField(value);
}

void TsCSVWriter::WriteNumber(TStream&, uint32_t, uint32_t, double value, const TCell* cell) {
  if (numberFormatUsable_) {
    AddField(FormatWithFloatPattern(GlobalCSVParams.NumberFormat, value,
                                    formatSettings_.DecimalSeparator));
    return;
  }
  worksheet_->ReadAsText(cell, scratch_, formatSettings_);
  AddField(scratch_);
}

const TsSpreadWriterClass& CsvWriterClass() {
  static const TsSpreadWriterClass cls{
      "TsCSVWriter", [](TsWorkbook& book) { return std::make_unique<TsCSVWriter>(book); }};
  return cls;
}

}  // namespace cellora
