#include "formats/csv/csv_reader.h"

#include <charconv>
#include <cstring>
#include <string>
#include <vector>

#include "base/ascii.h"
#include "formats/csv/csv_encoding.h"
#include "formats/csv/csv_handler.h"
#include "model/workbook.h"
#include "model/worksheet.h"

namespace cellora {

namespace {

std::string FileNameWithoutFolderAndExtension(const std::string& fileName) {
  size_t slash = fileName.find_last_of("/\\");
  std::string name = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
  size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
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
  char copy[24];  // at most a sign, 15 digits and the separator
  std::memcpy(copy, text.data(), text.size());
  if (decimalSeparator != '.')
    for (size_t k = 0; k < text.size(); ++k)
      if (copy[k] == decimalSeparator) copy[k] = '.';
  auto [end, ec] = std::from_chars(copy, copy + text.size(), value);
  return ec == std::errc() && end == copy + text.size();
}

bool HasDigit(std::string_view text) {
  for (char c : text)
    if (c >= '0' && c <= '9') return true;
  return false;
}

}  // namespace

// Type detection (currency, fraction, number, percentage, date, time, markup) costs far more
// than storing its result, and columns of dates or categories repeat their texts. While a file
// is read, a text seen before gives a new cell the content and format of the cell it made then.
// That is the cell detection would make: a new cell's result depends only on the text and on the
// format the cell starts with, the workbook's formats and fonts are only added to during a read
// (found or added, so the same result has the same index), and no events are raised while
// reading. A file whose texts hardly repeat soon stops consulting the memo.
class TsCSVReader::TTypedTextMemo {
 public:
  explicit TTypedTextMemo(bool enabled) : enabled_(enabled) {}

  // Gives `cell` the content and format that `text` gave an earlier cell; false when unknown.
  bool Apply(std::string_view text, TCell& cell) {
    if (!enabled_ || text.size() > kMaxText || !IsNew(cell)) return false;
    ++lookups_;
    const TEntry* entry = Find(text, Hash(text), cell.FormatIndex);
    if (!entry) {
      if (lookups_ == kTrialLookups && hits_ * 4 < lookups_) Disable();
      return false;
    }
    ++hits_;
    const uint32_t row = cell.Row, col = cell.Col;
    cell = entry->Made;
    cell.Row = row;
    cell.Col = col;
    return true;
  }

  // Remembers what detection made from text in a cell that was new with formatBefore.
  void Remember(std::string_view text, bool wasNew, int32_t formatBefore, const TCell& made) {
    if (!enabled_ || !wasNew || text.size() > kMaxText || entries_.size() >= kMaxEntries) return;
    const uint64_t hash = Hash(text);
    if (Find(text, hash, formatBefore)) return;
    if (slots_.empty()) slots_.assign(kSlots, 0);
    entries_.push_back({std::string(text), hash, formatBefore, made});
    size_t i = hash & (kSlots - 1);
    while (slots_[i] != 0) i = (i + 1) & (kSlots - 1);
    slots_[i] = static_cast<uint32_t>(entries_.size());
  }

  static bool IsNew(const TCell& cell) {
    return cell.ContentType == cctEmpty && cell.Flags.Empty() && cell.UTF8StringValue().empty() &&
           cell.RichTextParams().empty();
  }

 private:
  static constexpr size_t kMaxText = 48;
  static constexpr size_t kMaxEntries = 16384;
  static constexpr size_t kSlots = 2 * kMaxEntries;  // a power of two, at most half full
  static constexpr size_t kTrialLookups = 16384;

  struct TEntry {
    std::string Text;
    uint64_t Hash;
    int32_t FormatBefore;
    TCell Made;  // a copy of the cell detection made
  };

  static uint64_t Hash(std::string_view text) {
    uint64_t h = 0x9E3779B97F4A7C15ull ^ text.size();
    size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
      uint64_t word;
      std::memcpy(&word, text.data() + i, 8);
      h = (h ^ word) * 0xFF51AFD7ED558CCDull;
      h ^= h >> 32;
    }
    uint64_t tail = 0;
    std::memcpy(&tail, text.data() + i, text.size() - i);
    h = (h ^ tail) * 0xC4CEB9FE1A85EC53ull;
    return h ^ (h >> 29);
  }

  const TEntry* Find(std::string_view text, uint64_t hash, int32_t formatBefore) const {
    if (slots_.empty()) return nullptr;
    for (size_t i = hash & (kSlots - 1); slots_[i] != 0; i = (i + 1) & (kSlots - 1)) {
      const TEntry& e = entries_[slots_[i] - 1];
      if (e.Hash == hash && e.FormatBefore == formatBefore && e.Text == text) return &e;
    }
    return nullptr;
  }

  void Disable() {
    enabled_ = false;
    entries_.clear();
    slots_.clear();
  }

  bool enabled_;
  size_t lookups_ = 0;
  size_t hits_ = 0;
  std::vector<TEntry> entries_;
  std::vector<uint32_t> slots_;  // entry number + 1, 0 for a free slot
};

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
  // Bytes already in memory are parsed in place.
  TMemoryStream memory;
  std::string_view data;
  if (auto* inMemory = dynamic_cast<TMemoryStream*>(&stream)) {
    data = inMemory->View();
    inMemory->Seek(0, soEnd);  // read to the end, as a copy would have
  } else {
    stream.SetPosition(0);
    memory.CopyFrom(stream);
    data = memory.View();
  }
  encoding_ = params.Encoding.empty() ? GuessCSVEncoding(data.substr(0, 1000)) : params.Encoding;
  if (encoding_.empty()) encoding_ = "utf8";

  std::string_view body = data.substr(CSVByteOrderMarkLength(data, encoding_));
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
  parser.SetDelimiter(params.AutoDetectDelimiter
                         ? DetectCSVDelimiter(body.substr(0, 65536), params.QuoteChar,
                                              formatSettings_.DecimalSeparator, params.Delimiter)
                         : params.Delimiter);
  parser.SetQuoteChar(params.QuoteChar);
  parser.SetLineEnding(LineEndingText(params.LineEnding));
  parser.TrimOuterBlanks = params.TrimOuterBlanks;
  parser.OpenText(body);
  // Raised events would tell a remembered result from a detected one.
  TTypedTextMemo memo(workbook_.IsReading());
  memo_ = &memo;
  struct TForget {
    TTypedTextMemo*& memo;
    ~TForget() { memo = nullptr; }
  } forget{memo_};
  while (parser.NextField()) {
    std::string_view text = parser.FieldView();
    if (text.empty()) continue;
    ReadCellValue(static_cast<uint32_t>(parser.FieldRow()), static_cast<uint32_t>(parser.FieldCol()),
                  text);
  }
}

void TsCSVReader::ReadCellValue(uint32_t row, uint32_t col, std::string_view text) {
  const TsCSVParams& params = GlobalCSVParams;
  PCell cell = worksheet_->GetCell(row, col);
  if (!params.DetectContentType) {
    worksheet_->WriteText(cell, text);
  } else if (AsciiEqualNoCase(text, params.TrueText)) {
    worksheet_->WriteBoolValue(cell, true);
  } else if (AsciiEqualNoCase(text, params.FalseText)) {
    worksheet_->WriteBoolValue(cell, false);
  } else if (double value; TryPlainDecimal(text, formatSettings_.DecimalSeparator, value)) {
    worksheet_->WriteNumber(cell, value);
  } else if (!HasDigit(text) && text.front() != '\'') {
    worksheet_->WriteText(cell, text);  // neither a number nor a date can lack digits
  } else {
    WriteDetected(cell, text);
  }
}

void TsCSVReader::WriteDetected(PCell cell, std::string_view text) {
  if (memo_ && memo_->Apply(text, *cell)) return;
  const bool wasNew = TTypedTextMemo::IsNew(*cell);
  const int32_t formatBefore = cell->FormatIndex;
  worksheet_->WriteCellValueAsString(cell, text, formatSettings_);
  if (memo_) memo_->Remember(text, wasNew, formatBefore, *cell);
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
