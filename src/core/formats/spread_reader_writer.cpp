/*
 * Shared behaviour of the reader and writer base classes: opening a read stream as the workbook
 * options ask, asking for a password, checking a workbook against the format limits, and the
 * line-based path used by text formats. A text reader runs ReadFromFile, OpenReadStream,
 * ReadFromStream, SplitLines, then the subclass's ReadFromStringList. A text writer runs
 * WriteToFile, an atomic temporary file, WriteToStream, then the subclass's WriteToStringList,
 * whose lines are joined with CRLF. Writers also share sheet bounds clamped to limits_, a
 * case-insensitive list of number formats, and WriteCell, which routes one cell to the format's
 * Write* method by its content.
 */
#include "formats/spread_reader_writer.h"

#include <fmt/printf.h>

#include "base/exceptions.h"
#include "base/messages.h"
#include "formats/atomic_file.h"
#include "formats/builtin_formats.h"
#include "model/workbook.h"
#include "model/worksheet.h"

namespace cellora {

namespace {

// Characters of a UTF-8 text (continuation bytes do not count).
int64_t Utf8CharCount(std::string_view text) {
  // Counts every byte that is not a continuation byte (10xxxxxx), so the two bytes 0xC3 0xA9 count
  // as one character. An empty text gives 0.
  int64_t count = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++count;
  return count;
}

// Breaks at CR, LF or CRLF: "a\r\nb\n" gives {"a", "b"} and "a\n\nb" gives {"a", "", "b"}. A break
// at the very end adds no empty last line, and an empty text gives no lines.
std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(text.substr(start, end - start));
    // A CR directly followed by LF is one break; stepping over the LF keeps it from producing an
    // empty line.
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
      ++end;
    start = end + 1;
  }
  return lines;
}

}  // namespace

// boFileStream wins over boBufStream when both are set. The default reads the whole file into
// memory, reserving its size up front, and rewinds to 0 so that the reader starts at the first
// byte.
std::unique_ptr<TStream> OpenReadStream(const std::string& fileName, const TsWorkbook& workbook) {
  if (workbook.Options.Contains(boFileStream))
    return std::make_unique<TFileStream>(fileName, fmOpenRead);
  if (workbook.Options.Contains(boBufStream))
    return std::make_unique<TBufferedFileStream>(fileName, fmOpenRead);
  TFileStream file(fileName, fmOpenRead);
  auto memory = std::make_unique<TMemoryStream>();
  memory->Reserve(static_cast<size_t>(file.Size()));
  memory->CopyFrom(file);
  memory->SetPosition(0);
  return memory;
}

// --- TsBasicSpreadReader --------------------------------------------------------------------

void TsBasicSpreadReader::ObtainPassword(TStream& stream, std::string& password) {
  // An unencrypted stream returns at once and leaves password untouched. For an encrypted stream,
  // the reader must first say it can decrypt. The OnQueryPassword event is asked only when no
  // password was given, and it fills password through the reference; if the password is still
  // empty afterwards, the call throws.
  if (!StreamIsEncrypted(stream)) return;
  if (!CanDecrypt()) throw ETabuloReader(msg::kFileEncrypted);
  if (password.empty() && workbook_.OnQueryPassword) workbook_.OnQueryPassword(password);
  if (password.empty()) throw ETabuloReader(msg::kPasswordRequired);
}

// --- TsBasicSpreadWriter --------------------------------------------------------------------

void TsBasicSpreadWriter::CheckFormatLimits() {
  // lastRow and lastCol are last indices. In virtual mode each is the largest VirtualRowCount or
  // VirtualColCount minus one over all sheets. For example, 70000 virtual rows against MaxRowCount
  // 65536 give lastRow 69999, and the message reports 70000 rows and the limit 65536.
  uint32_t lastRow = 0, lastCol = 0;
  // Stays false when every sheet has zero virtual rows and columns, so the 0 defaults are never
  // checked.
  bool any = false;
  if (workbook_.Options.Contains(boVirtualMode)) {
    for (int32_t i = 0; i < workbook_.GetWorksheetCount(); ++i) {
      const TsWorksheet* sheet = workbook_.GetWorksheetByIndex(i);
      if (sheet->VirtualRowCount > 0) lastRow = std::max(lastRow, sheet->VirtualRowCount - 1);
      if (sheet->VirtualColCount > 0) lastCol = std::max(lastCol, sheet->VirtualColCount - 1);
      any = any || sheet->VirtualRowCount > 0 || sheet->VirtualColCount > 0;
    }
  } else {
    workbook_.GetLastRowColIndex(lastRow, lastCol);
    any = true;
  }
  // Too many rows or columns only add an error message and do not throw. UNASSIGNED_ROW_COL_INDEX
  // is skipped rather than compared as an index.
  if (any && lastRow != UNASSIGNED_ROW_COL_INDEX && lastRow >= limits_.MaxRowCount)
    workbook_.AddErrorMsg(fmt::sprintf(msg::kTooManyRows, int64_t(lastRow) + 1,
                                       int64_t(limits_.MaxRowCount)));
  if (any && lastCol != UNASSIGNED_ROW_COL_INDEX && lastCol >= limits_.MaxColCount)
    workbook_.AddErrorMsg(fmt::sprintf(msg::kTooManyCols, int64_t(lastCol) + 1,
                                       int64_t(limits_.MaxColCount)));
  // Every sheet name is checked in both modes and measured in characters, not bytes; the first
  // name over MaxSheetNameLength throws.
  for (int32_t i = 0; i < workbook_.GetWorksheetCount(); ++i) {
    const std::string& name = workbook_.GetWorksheetByIndex(i)->Name();
    if (Utf8CharCount(name) > limits_.MaxSheetNameLength)
      throw ETabuloWriter(fmt::sprintf(msg::kSheetNameTooLong, name, limits_.MaxSheetNameLength));
  }
}

// --- TsCustomSpreadReader -------------------------------------------------------------------

TsCustomSpreadReader::TsCustomSpreadReader(TsWorkbook& workbook) : TsBasicSpreadReader(workbook) {
  // Virtual reading needs both the option and an OnReadCellData handler; without a handler,
  // isVirtualMode_ stays false.
  isVirtualMode_ = workbook.Options.Contains(boVirtualMode) && workbook.OnReadCellData != nullptr;
}

bool TsCustomSpreadReader::ProbeStream(TStream& stream) {
  // Any stream that is neither a ZIP package nor a compound document is accepted; no text check is
  // made, so other binary content passes too.
  return !IsZipStream(stream) && !IsCompoundDocument(stream);
}

void TsCustomSpreadReader::ReadFromFile(const std::string& fileName, const std::string& password,
                                        TsStreamOptions options) {
  // The stream is owned here and released when the read returns or throws.
  std::unique_ptr<TStream> stream = OpenReadStream(fileName, workbook_);
  ReadFromStream(*stream, password, options);
}

// Text formats do not use the password. Rewinding first means the whole stream is read even when
// the caller left it part-way through.
void TsCustomSpreadReader::ReadFromStream(TStream& stream, const std::string& /*password*/,
                                          TsStreamOptions options) {
  TMemoryStream text;
  stream.SetPosition(0);
  text.CopyFrom(stream);
  ReadFromStringList(SplitLines(text.View()), options);
}

void TsCustomSpreadReader::ReadFromStringList(const std::vector<std::string>& /*lines*/,
                                              TsStreamOptions /*options*/) {
  // Text formats that cannot read inherit this method and report the format as unsupported.
  throw ETabuloReader(msg::kUnsupportedReadFormat);
}

// --- TsCustomSpreadWriter -------------------------------------------------------------------

TsCustomSpreadWriter::TsCustomSpreadWriter(TsWorkbook& workbook) : TsBasicSpreadWriter(workbook) {
  // Unlike the reader, the writer needs no event to be in virtual mode.
  isVirtualMode_ = workbook.Options.Contains(boVirtualMode);
}

void TsCustomSpreadWriter::WriteToFile(const std::string& fileName, bool overwriteExisting,
                                       TsStreamOptions options) {
  // Everything goes to a temporary file beside the target that replaces it only when complete.
  TsAtomicFileWriter file(fileName, overwriteExisting);
  // Commit runs only after WriteToStream has returned; an exception skips it.
  WriteToStream(file.Stream(), options);
  file.Commit();
}

void TsCustomSpreadWriter::WriteToStream(TStream& stream, TsStreamOptions options) {
  // Every line, the last one included, ends with CRLF; an empty list writes nothing.
  std::vector<std::string> lines;
  WriteToStringList(lines, options);
  for (const std::string& line : lines) {
    stream.WriteString(line);
    stream.WriteString("\r\n");
  }
}

void TsCustomSpreadWriter::WriteToStringList(std::vector<std::string>& /*lines*/,
                                             TsStreamOptions /*options*/) {
  throw ETabuloWriter(msg::kUnsupportedWriteFormat);
}

void TsCustomSpreadWriter::GetSheetBounds(const TsWorksheet& sheet, uint32_t& firstRow,
                                          uint32_t& lastRow, uint32_t& firstCol,
                                          uint32_t& lastCol) {
  // In virtual mode the bounds run from 0 to the virtual count minus one, and a count of 0 gives
  // 0. Otherwise, a first index that the sheet reports as unassigned becomes 0.
  if (isVirtualMode_) {
    firstRow = firstCol = 0;
    lastRow = sheet.VirtualRowCount > 0 ? sheet.VirtualRowCount - 1 : 0;
    lastCol = sheet.VirtualColCount > 0 ? sheet.VirtualColCount - 1 : 0;
  } else {
    firstRow = sheet.GetFirstRowIndex();
    firstCol = sheet.GetFirstColIndex();
    lastRow = sheet.GetLastRowIndex();
    lastCol = sheet.GetLastColIndex();
    if (firstRow == UNASSIGNED_ROW_COL_INDEX) firstRow = 0;
    if (firstCol == UNASSIGNED_ROW_COL_INDEX) firstCol = 0;
  }
  // All four values are clamped to the last index the format allows: lastRow 100000 with
  // MaxRowCount 65536 becomes 65535.
  firstRow = std::min(firstRow, limits_.MaxRowCount - 1);
  lastRow = std::min(lastRow, limits_.MaxRowCount - 1);
  firstCol = std::min(firstCol, limits_.MaxColCount - 1);
  lastCol = std::min(lastCol, limits_.MaxColCount - 1);
}

// Adds each cell format's number format text once. Texts are compared case-insensitively for ASCII
// letters, and the first spelling seen is kept, so "General" and "general" give one entry. A cell
// format without number format params contributes the empty text. Entries already in
// numFormatList_ count as present and keep their positions.
void TsCustomSpreadWriter::CollectNumFormats() {
  auto lower = [](std::string s) {
    for (char& c : s)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
  };
  for (int32_t i = 0; i < workbook_.GetNumCellFormats(); ++i) {
    const TsCellFormat* format = workbook_.GetPointerToCellFormat(i);
    const TsNumFormatParams* params = workbook_.GetNumberFormat(format->NumberFormatIndex);
    std::string text = params ? params->NumFormatStr : std::string();
    bool present = false;
    for (const std::string& existing : numFormatList_)
      if (lower(existing) == lower(text)) present = true;
    if (!present) numFormatList_.push_back(text);
  }
}

void TsCustomSpreadWriter::WriteCell(TStream& stream, const TCell* cell) {
  // A formula takes precedence over the cell's stored content, so a formula cell goes only to
  // WriteFormula. Content types outside the five listed go to WriteBlank.
  if (cell->HasFormula()) {
    WriteFormula(stream, cell->Row, cell->Col, cell);
  } else {
    switch (cell->ContentType) {
      case cctNumber: WriteNumber(stream, cell->Row, cell->Col, cell->NumberValue, cell); break;
      case cctUTF8String:
        WriteLabel(stream, cell->Row, cell->Col, cell->UTF8StringValue(), cell);
        break;
      case cctDateTime:
        WriteDateTime(stream, cell->Row, cell->Col, cell->DateTimeValue, cell);
        break;
      case cctBool: WriteBool(stream, cell->Row, cell->Col, cell->BoolValue, cell); break;
      case cctError: WriteError(stream, cell->Row, cell->Col, cell->ErrorValue, cell); break;
      default: WriteBlank(stream, cell->Row, cell->Col, cell); break;
    }
  }
  // The comment is written after the cell's value, and only when cfHasComment is set; the base
  // WriteComment does nothing.
  if (cell->Flags.Contains(cfHasComment)) WriteComment(stream, cell);
}

}  // namespace cellora
