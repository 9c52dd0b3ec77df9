// Worksheet: text typed by a user, with detection of its type (currency, fraction, number,
// percentage, date and time, else text with optional markup).
#include <algorithm>
#include <cmath>

#include "model/rich_text_markup.h"
#include "model/worksheet.h"
#include "numformat/text_parsing.h"

namespace cellora {

namespace {

// True for the number-format kinds that lie between nfShortDateTime and nfTimeInterval in the
// enum; the test depends on the date/time kinds being declared next to each other.
bool IsDateTimeKind(TsNumberFormat nf) { return nf >= nfShortDateTime && nf <= nfTimeInterval; }

// Only the first section is examined. A format whose first section shows a time but no date counts
// as time-only; a null pointer or a format with no sections does not.
bool IsTimeOnlyFormat(const TsNumFormatParams* params) {
  if (!params || params->Sections.empty()) return false;
  const TsNumFormatSectionFlags& flags = params->Sections[0].Flags;
  return flags.Contains(sfTime) && !flags.Contains(sfDate);
}

bool IsDateTimeFormat(const TsNumFormatParams* params) {
  return params && params->IsDateTimeFormat();
}

// Each byte goes through unsigned char because std::toupper requires a value representable as
// unsigned char; only the bytes change, so the length stays the same.
std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Time kinds of typed text: with or without seconds, 24-hour or AM/PM.
TsNumberFormat TimeKindFor(std::string_view text, const TFormatSettings& fs) {
  // AM or PM found anywhere in the text, in any case, selects a 12-hour kind: "9:30 pm" gives
  // nfShortTimeAM.
  std::string upper = Upper(text);
  bool ampm = upper.find("AM") != std::string::npos || upper.find("PM") != std::string::npos;
  // Seconds are assumed when exactly two time separators appear. With ':' as the separator,
  // "9:30:15" has two and gives nfLongTime, while "9:30" has one and gives nfShortTime.
  bool seconds = std::count(text.begin(), text.end(), fs.TimeSeparator) == 2;
  if (seconds) return ampm ? nfLongTimeAM : nfLongTime;
  return ampm ? nfShortTimeAM : nfShortTime;
}

}  // namespace

void TsWorksheet::WriteCellValueAsString(PCell cell, std::string_view text) {
  WriteCellValueAsString(cell, text, workbook_->FormatSettings);
}

PCell TsWorksheet::WriteCellValueAsString(uint32_t row, uint32_t col, std::string_view text) {
  PCell cell = GetCell(row, col);
  WriteCellValueAsString(cell, text);
  return cell;
}

// A Text-formatted cell stores exactly what was typed ("50%" stays "50%"): the detection would
// only be undone by switching back to the text format.
void TsWorksheet::WriteCellValueAsString(PCell cell, std::string_view text,
                                         const TFormatSettings& fs) {
  if (!cell) return;
  // Any formula is removed first, so whatever the text turns out to be, the cell ends up holding a
  // value.
  DeleteFormula(cell);
  // An empty text empties the cell; through WriteText, a hyperlink cell then shows its target.
  if (text.empty()) {
    WriteText(cell, {});
    return;
  }
  // A leading apostrophe forces text: "'123" stores "123" as text, with no type detection and no
  // markup parsing.
  if (text.front() == '\'') {
    WriteText(cell, text.substr(1));
    return;
  }
  // The effective index (cell, then row, then column) becomes the cell's own, so a format
  // inherited from the row or column is what detection reads and later changes.
  cell->FormatIndex = GetEffectiveCellFormatIndex(cell);
  const TsNumFormatParams* numFmt = NumFormatParamsOf(cell);
  if (numFmt && numFmt->NumFormat() == nfText) {
    WriteText(cell, text);
    return;
  }
  // Every mainstream spreadsheet reads the logical words as a boolean, whatever the detection
  // setting: "=A1+1" and ISLOGICAL must see one.
  if (bool b = false; TryStrToBool(text, b)) {
    WriteBoolValue(cell, b);
    return;
  }
  bool autoDetect = Options.Contains(soAutoDetectCellType);
  std::string_view work = text;
  // Only a '%' in the last position marks a percentage: "50%" is read as 50 with isPercent set,
  // and "5%0" is not. Without any '%', find returns npos, which never equals size()-1 because the
  // text is not empty here.
  bool isPercent = work.find('%') == work.size() - 1;
  if (isPercent) work.remove_suffix(1);

  // Numbers are tried before dates, so a text that both could parse is stored as a number; what
  // neither accepts is written as text.
  if (TryWriteTypedNumber(cell, work, isPercent, autoDetect, numFmt, fs)) return;
  if (TryWriteTypedDateTime(cell, work, autoDetect, numFmt, fs)) return;
  WriteTypedText(cell, text);  // the text as typed, "%" included
}

bool TsWorksheet::TryWriteTypedNumber(PCell cell, std::string_view text, bool isPercent,
                                      bool autoDetect, const TsNumFormatParams* numFmt,
                                      const TFormatSettings& fs) {
  double value = 0.0;
  std::string symbol;
  // Currency is tried first, then fractions, then plain numbers; the first parser that accepts the
  // text writes the cell. Without auto-detection only the value is stored, and the cell keeps its
  // format.
  if (ParseCurrencyText(text, value, symbol, fs)) {
    // The -1 arguments take the decimals and the positive and negative layouts from the workbook
    // settings, as WriteCurrency does, and the parsed symbol goes into the format.
    if (autoDetect)
      WriteCurrency(cell, value, nfCurrencyRed, -1, symbol, -1, -1);
    else
      WriteNumber(cell, value);
    return true;
  }
  bool mixed = false;
  int digits = 0;
  if (ParseFractionText(text, value, mixed, digits)) {
    WriteNumber(cell, value);
    if (autoDetect) WriteFractionFormat(cell, mixed, digits, digits);
    return true;
  }
  // With detection, "50%" stores 0.5 with a percentage format of 2 decimals. Without it, the same
  // text stores 50 and the cell's format is left untouched.
  if (!TryStrToFloat(text, value, fs)) return false;
  if (!autoDetect)
    WriteNumber(cell, value);
  else if (isPercent)
    WriteNumber(cell, value / 100.0, nfPercentage, 2, 1);
  else if (IsDateTimeFormat(numFmt))
    WriteNumber(cell, value, nfGeneral, 2, 1);  // a plain number drops the date format
  else
    WriteNumber(cell, value);
  return true;
}

bool TsWorksheet::TryWriteTypedDateTime(PCell cell, std::string_view text, bool autoDetect,
                                        const TsNumFormatParams* numFmt,
                                        const TFormatSettings& fs) {
  double value = 0.0;
  if (!TryStrToDateTime(text, value, fs)) return false;
  if (!autoDetect) {
    WriteDateTime(cell, value);
  } else if (value < 1.0 && value >= 0.0) {
    if (IsTimeOnlyFormat(numFmt))
      WriteDateTime(cell, value);
    else
      WriteDateTime(cell, value, TimeKindFor(text, fs));
  } else if (value == std::floor(value)) {
    WriteDateTime(cell, value,
                  text.find(' ') == std::string_view::npos ? nfShortDate : nfShortDateTime);
  } else if (IsDateTimeKind(CellFormatOf(cell).NumberFormat) &&
             CellFormatOf(cell).UsedFormattingFields.Contains(uffNumberFormat)) {
    WriteDateTime(cell, value);
  } else {
    WriteDateTime(cell, value, nfShortDateTime);
  }
  return true;
}

// The remaining text may carry markup. HTMLToRichText splits it into plain text and formatting
// runs, based on the cell's font.
void TsWorksheet::WriteTypedText(PCell cell, std::string_view text) {
  std::string plain;
  std::vector<TsRichTextParam> runs;
  HTMLToRichText(*workbook_, *ReadCellFont(cell), text, plain, runs);
  WriteText(cell, plain, runs);
}

}  // namespace cellora
