// Worksheet: writing and reading of cell values and formulas.
#include <fmt/printf.h>

#include <cmath>
#include <limits>

#include "base/exceptions.h"
#include "base/messages.h"
#include "model/cell_references.h"
#include "model/formula_engine_link.h"
#include "model/hyperlinks.h"
#include "model/worksheet.h"
#include "numformat/currencies.h"
#include "numformat/number_format_builders.h"
#include "numformat/number_format_parser.h"
#include "numformat/text_parsing.h"
#include "numformat/value_formatting.h"

namespace cellora {

namespace {

bool IsDateTimeKind(TsNumberFormat nf) { return nf >= nfShortDateTime && nf <= nfTimeInterval; }
bool IsCurrencyKind(TsNumberFormat nf) { return nf == nfCurrency || nf == nfCurrencyRed; }

// The fraction format of WriteNumber: d "?" digits on both sides, at least one.
std::string FractionFormatForDecimals(int decimals) {
  int d = decimals <= 0 ? 1 : decimals;
  return "# " + std::string(static_cast<size_t>(d), '?') + "/" +
         std::string(static_cast<size_t>(d), '?');
}

}  // namespace

// --- Value writers -----------------------------------------------------------------------------

void TsWorksheet::WriteBlank(PCell cell, bool keepFormula) {
  if (!cell) return;
  // With keepFormula set, only the value is blanked and the formula stays.
  if (!keepFormula) DeleteFormula(cell);
  // A hyperlink cell is not emptied. StoreText with an empty text writes the hyperlink target as
  // the shown text, so the cell remains a text cell.
  if (HasHyperlink(cell)) {
    StoreText(cell, {}, {});
  } else {
    // The string and its runs are cleared together with the type, so no old text is left under an
    // empty cell.
    cell->ContentType = cctEmpty;
    cell->SetUTF8StringValue({});
    cell->SetRichTextParams({});
  }
  ChangedCell(cell->Row, cell->Col);
}

PCell TsWorksheet::WriteBlank(uint32_t row, uint32_t col, bool keepFormula) {
  PCell cell = GetCell(row, col);
  WriteBlank(cell, keepFormula);
  return cell;
}

// Text without removing the formula or raising the event: an empty text shows the hyperlink.
void TsWorksheet::StoreText(PCell cell, std::string_view text,
                            const std::vector<TsRichTextParam>& richTextParams) {
  // shown holds the target text for as long as the view text points into it.
  std::string shown;
  if (text.empty() && HasHyperlink(cell)) {
    shown = HyperlinkTargetAsText(FindHyperlink(cell)->Target);
    text = shown;
  }
  cell->SetUTF8StringValue(text);
  // An empty text without a hyperlink empties the cell. The type and runs are reset, and the runs
  // passed in are ignored.
  if (text.empty()) {
    cell->ContentType = cctEmpty;
    cell->SetRichTextParams({});
    return;
  }
  MarkTextCell(cell, richTextParams);
}

// A cell that now holds a non-empty text: its type, runs, and word wrap for a line break.
void TsWorksheet::MarkTextCell(PCell cell, const std::vector<TsRichTextParam>& richTextParams) {
  cell->ContentType = cctUTF8String;
  cell->SetRichTextParams(richTextParams);
  // A line break in the text turns word wrap on in the cell's format so that the separate lines
  // show; a cell that already wraps is left as it is.
  if (cell->UTF8StringValue().find('\n') != std::string_view::npos && !ReadWordwrap(cell)) {
    ChangeFormat(cell, [](TsCellFormat& f) { f.UsedFormattingFields.Include(uffWordWrap); });
  }
}

void TsWorksheet::WriteText(PCell cell, std::string_view text,
                            const std::vector<TsRichTextParam>& richTextParams) {
  if (!cell) return;
  // The formula goes before the text is stored, because StoreText itself leaves formulas alone.
  DeleteFormula(cell);
  StoreText(cell, text, richTextParams);
  ChangedCell(cell->Row, cell->Col);
}

void TsWorksheet::WriteSharedText(PCell cell, const TsCellText& text,
                                  const std::vector<TsRichTextParam>& richTextParams) {
  if (!cell) return;
  // An empty shared text takes the plain path, which handles the hyperlink target and the empty
  // type.
  if (text.Empty()) return WriteText(cell, std::string_view(), richTextParams);
  DeleteFormula(cell);
  // Unlike StoreText, this path never substitutes a hyperlink target, since the text here is not
  // empty.
  cell->ShareUTF8StringValue(text);
  MarkTextCell(cell, richTextParams);
  ChangedCell(cell->Row, cell->Col);
}

PCell TsWorksheet::WriteText(uint32_t row, uint32_t col, std::string_view text,
                             const std::vector<TsRichTextParam>& richTextParams) {
  PCell cell = GetCell(row, col);
  WriteText(cell, text, richTextParams);
  return cell;
}

// Stores the value with no null check and no event; the callers check the cell and call
// ChangedCell. The number format is not touched.
void TsWorksheet::StoreNumber(PCell cell, double value) {
  DeleteFormula(cell);
  cell->ContentType = cctNumber;
  cell->NumberValue = value;
}

// Stores the number and its format (General clears the format) and announces the change.
namespace {

// This is what ClassifyFormat learns about a format string; IsDateTime and Kind matter only when
// Valid is set.
struct TFormatClass {
  bool Valid = false, IsDateTime = false;
  TsNumberFormat Kind = nfGeneral;
};

// What a format string is. A string the workbook knows was analysed already, so reading a
// column of dates analyses its format once.
TFormatClass ClassifyFormat(const TsWorkbook& book, std::string_view str,
                            const TFormatSettings& fs) {
  // A format the workbook already holds counts as valid when it has at least one section.
  if (const TsNumFormatParams* known = book.FindNumberFormat(str))
    return {!known->Sections.empty(), known->IsDateTimeFormat(), known->NumFormat()};
  // An unknown string is parsed with the given settings, and only the nfsOK status makes it valid.
  TsNumFormatParser parser(str, fs);
  return {parser.Status() == nfsOK, parser.IsDateTimeFormat(), parser.NumFormat()};
}

}  // namespace

void TsWorksheet::StoreNumberWithFormat(PCell cell, double value, TsNumberFormat numFormat,
                                        std::string_view formatString) {
  StoreNumber(cell, value);
  if (numFormat == nfGeneral)
    ClearNumberFormat(cell);
  else
    StoreNumberFormat(cell, numFormat, formatString);
  ChangedCell(cell->Row, cell->Col);
}

// Only the value is written and the cell's number format stays; a cell formatted as currency shows
// the new value as currency.
void TsWorksheet::WriteNumber(PCell cell, double value) {
  if (!cell) return;
  StoreNumber(cell, value);
  ChangedCell(cell->Row, cell->Col);
}

PCell TsWorksheet::WriteNumber(uint32_t row, uint32_t col, double value) {
  PCell cell = GetCell(row, col);
  WriteNumber(cell, value);
  return cell;
}

// The format is checked before the value is stored, so a refused format leaves the cell as it was.
void TsWorksheet::WriteNumber(PCell cell, double value, TsNumberFormat numFormat, int decimals,
                              int minIntDigits) {
  if (!cell) return;
  // Date/time and currency kinds are refused here, because WriteDateTime and WriteCurrency build
  // their own formats.
  if (IsDateTimeKind(numFormat) || IsCurrencyKind(numFormat))
    throw ETabulo(msg::kIncompatibleNumberFormat);
  std::string formatString;
  if (numFormat == nfFraction) {
    formatString = FractionFormatForDecimals(decimals);
  } else if (numFormat != nfGeneral) {
    formatString =
        BuildNumberFormatString(numFormat, workbook_->FormatSettings, decimals, minIntDigits);
  }
  StoreNumberWithFormat(cell, value, numFormat, formatString);
}

PCell TsWorksheet::WriteNumber(uint32_t row, uint32_t col, double value, TsNumberFormat numFormat,
                               int decimals, int minIntDigits) {
  PCell cell = GetCell(row, col);
  WriteNumber(cell, value, numFormat, decimals, minIntDigits);
  return cell;
}

void TsWorksheet::WriteNumber(PCell cell, double value, TsNumberFormat numFormat,
                              std::string_view formatString) {
  if (!cell) return;
  // Only non-General requests are checked. The string must analyse as valid, must not be a
  // date/time format, and must not be requested as a date/time kind. Currency kinds pass when the
  // string is valid. For General, StoreNumberWithFormat clears the format and ignores the string.
  if (numFormat != nfGeneral) {
    const TFormatClass fc = ClassifyFormat(*workbook_, formatString, workbook_->FormatSettings);
    if (!fc.Valid)
      throw ETabulo(fmt::sprintf(msg::kNoValidNumberFormatString, std::string(formatString)));
    if (fc.IsDateTime || IsDateTimeKind(numFormat)) throw ETabulo(msg::kIncompatibleNumberFormat);
  }
  StoreNumberWithFormat(cell, value, numFormat, formatString);
}

PCell TsWorksheet::WriteNumber(uint32_t row, uint32_t col, double value, TsNumberFormat numFormat,
                               std::string_view formatString) {
  PCell cell = GetCell(row, col);
  WriteNumber(cell, value, numFormat, formatString);
  return cell;
}

void TsWorksheet::WriteCurrency(PCell cell, double value, TsNumberFormat numFormat, int decimals,
                                std::string_view currencySymbol, int posCurrFormat,
                                int negCurrFormat) {
  if (!cell) return;
  if (!IsCurrencyKind(numFormat)) throw ETabulo(msg::kWriteCurrencyFormatOnly);
  const TFormatSettings& fs = workbook_->FormatSettings;
  // Negative arguments mean "use the workbook setting": decimals of -1 take fs.CurrencyDecimals,
  // and the positive and negative layouts work the same way.
  if (decimals < 0) decimals = fs.CurrencyDecimals;
  if (posCurrFormat < 0) posCurrFormat = fs.PosCurrencyFormat;
  if (negCurrFormat < 0) negCurrFormat = fs.NegCurrencyFormat;
  // "?" stands for the workbook's own currency string; any other symbol is used as given.
  std::string symbol(currencySymbol == "?" ? std::string_view(fs.CurrencyString) : currencySymbol);
  // The symbol is registered with AddCurrencySymbol before the format text is built around it.
  AddCurrencySymbol(symbol);
  std::string formatString =
      CurrencyFormatText(numFormat, fs, decimals, posCurrFormat, negCurrFormat, symbol);
  StoreNumber(cell, value);
  StoreNumberFormat(cell, numFormat, formatString);
  ChangedCell(cell->Row, cell->Col);
}

PCell TsWorksheet::WriteCurrency(uint32_t row, uint32_t col, double value, TsNumberFormat numFormat,
                                 int decimals, std::string_view currencySymbol, int posCurrFormat,
                                 int negCurrFormat) {
  PCell cell = GetCell(row, col);
  WriteCurrency(cell, value, numFormat, decimals, currencySymbol, posCurrFormat, negCurrFormat);
  return cell;
}

// Stores the value only, with no format and no event. As DateTimeKindFor reads it, the whole part
// counts days and the fraction is the time of day.
void TsWorksheet::StoreDateTime(PCell cell, double value) {
  DeleteFormula(cell);
  cell->ContentType = cctDateTime;
  cell->DateTimeValue = value;
}

void TsWorksheet::WriteDateTime(PCell cell, double value) {
  if (!cell) return;
  // The cell's number format stays as it is. ReadAsText applies that format when one is present,
  // and otherwise the default date/time format for the value.
  StoreDateTime(cell, value);
  ChangedCell(cell->Row, cell->Col);
}

PCell TsWorksheet::WriteDateTime(uint32_t row, uint32_t col, double value) {
  PCell cell = GetCell(row, col);
  WriteDateTime(cell, value);
  return cell;
}

// A date/time kind for a general request: a time for values below one day, a date for whole
// days, both otherwise (a general date/time format string does not exist).
static TsNumberFormat DateTimeKindFor(double value) {
  // trunc rounds toward zero, so any value strictly between -1 and 1, such as 0.75 or -0.5, counts
  // as a time. 45000 is a date, and 45000.5 is a date and time.
  double whole = std::trunc(value);
  if (whole == 0.0) return nfLongTime;
  if (value == whole) return nfShortDate;
  return nfShortDateTime;
}

void TsWorksheet::WriteDateTime(PCell cell, double value, TsNumberFormat numFormat,
                                std::string_view formatString) {
  if (!cell) return;
  const TFormatSettings& fs = workbook_->FormatSettings;
  // General picks the kind from the value, through DateTimeKindFor.
  if (numFormat == nfGeneral) numFormat = DateTimeKindFor(value);
  std::string str(formatString);
  // A time interval always builds its string from the settings and the given string. Other kinds
  // use the given string, or the default for their kind when the string is empty.
  if (numFormat == nfTimeInterval)
    str = DateTimeFormatText(nfTimeInterval, fs, formatString);
  else if (str.empty())
    str = DateTimeFormatText(numFormat, fs);
  // The final string must be valid and must be a date/time format, or nothing is stored and the
  // cell stays as it was.
  const TFormatClass fc = ClassifyFormat(*workbook_, str, fs);
  if (!fc.Valid) throw ETabulo(fmt::sprintf(msg::kNoValidNumberFormatString, str));
  if (!fc.IsDateTime) throw ETabulo(fmt::sprintf(msg::kIncompatibleDateTimeFormat, str));
  // nfCustom is replaced by the kind the analysis found, so the cell records that kind whenever
  // the string matches one.
  if (numFormat == nfCustom) numFormat = fc.Kind;
  StoreDateTime(cell, value);
  StoreNumberFormat(cell, numFormat, str);
  ChangedCell(cell->Row, cell->Col);
}

PCell TsWorksheet::WriteDateTime(uint32_t row, uint32_t col, double value, TsNumberFormat numFormat,
                                 std::string_view formatString) {
  PCell cell = GetCell(row, col);
  WriteDateTime(cell, value, numFormat, formatString);
  return cell;
}

void TsWorksheet::WriteBoolValue(PCell cell, bool value) {
  if (!cell) return;
  DeleteFormula(cell);
  cell->ContentType = cctBool;
  cell->BoolValue = value;
  ChangedCell(cell->Row, cell->Col);
}

PCell TsWorksheet::WriteBoolValue(uint32_t row, uint32_t col, bool value) {
  PCell cell = GetCell(row, col);
  WriteBoolValue(cell, value);
  return cell;
}

void TsWorksheet::WriteErrorValue(PCell cell, TsErrorValue error) {
  if (!cell) return;
  DeleteFormula(cell);
  cell->ContentType = cctError;
  cell->ErrorValue = error;
  ChangedCell(cell->Row, cell->Col);
}

PCell TsWorksheet::WriteErrorValue(uint32_t row, uint32_t col, TsErrorValue error) {
  PCell cell = GetCell(row, col);
  WriteErrorValue(cell, error);
  return cell;
}

// --- Formulas ----------------------------------------------------------------------------------

void TsWorksheet::WriteFormula(PCell cell, std::string_view formula, bool localized, bool r1c1) {
  // localized wins over r1c1: when both are true, the dialect is fdLocalized.
  WriteFormula(cell, formula, localized ? fdLocalized : (r1c1 ? fdExcelR1C1 : fdExcelA1));
}

void TsWorksheet::WriteFormula(PCell cell, std::string_view formula, TsFormulaDialect dialect) {
  if (!cell) return;
  // An empty formula only deletes the formula; no value is written.
  if (formula.empty()) {
    DeleteFormula(cell);
    ChangedCell(cell->Row, cell->Col);
    return;
  }
  // One leading '=' is dropped, so "=A1+1" and "A1+1" store the same text.
  if (formula.front() == '=') formula.remove_prefix(1);
  // When formulas are ignored, the text is stored unparsed and no engine is needed. cf3dFormula is
  // cleared because nothing is known about references to other sheets.
  if (workbook_->Options.Contains(boIgnoreFormulas)) {
    Formulas.AddFormula(cell->Row, cell->Col, formula);
    cell->Flags.Include(cfHasFormula);
    cell->Flags.Exclude(cf3dFormula);
    ChangedCell(cell->Row, cell->Col);
    return;
  }
  TsFormulaEngine* engine = GetFormulaEngine();
  // Without an engine nothing is written and the cell keeps its previous content.
  if (!engine) throw ETabulo(msg::kNoFormulaEngine);
  TsFormulaEngine::TParseResult parsed;
  try {
    parsed = engine->ParseFormula(*this, cell->Row, cell->Col, formula, dialect);
  } catch (const ETabulo& e) {
    // A syntax error propagates only in rwfNormal. Otherwise it is added to the workbook messages,
    // naming the sheet and cell, and the formula is kept in the form KeepUnreadable returns.
    if (workbook_->ReadWriteFlag() == rwfNormal) throw;
    workbook_->AddErrorMsg(fmt::sprintf(msg::kFormulaErrorInCell, name_,
                                        GetCellString(cell->Row, cell->Col), e.what()));
    parsed = engine->KeepUnreadable(*this, formula, dialect);
  }
  // The A1 text and the parser are stored together. cf3dFormula follows whether the parsed formula
  // reaches other sheets.
  Formulas.AddFormula(cell->Row, cell->Col, parsed.TextA1, std::move(parsed.Parser));
  cell->Flags.Include(cfHasFormula);
  cell->Flags.Set(cf3dFormula, parsed.RefersToOtherSheets);
  ChangedCell(cell->Row, cell->Col);
}

PCell TsWorksheet::WriteFormula(uint32_t row, uint32_t col, std::string_view formula,
                                bool localized, bool r1c1) {
  PCell cell = GetCell(row, col);
  WriteFormula(cell, formula, localized, r1c1);
  return cell;
}

std::string TsWorksheet::ReadFormula(const TCell* cell) const {
  if (!HasFormula(cell)) return {};
  PsFormula formula = Formulas.FindFormula(cell);
  if (!formula) return {};
  // Stored text wins. With no text but a parser, the A1 text is printed by the engine, and without
  // an engine that case gives an empty string.
  if (!formula->Text.empty() || !formula->Parser) return formula->Text;
  TsFormulaEngine* engine = GetFormulaEngine();
  return engine ? engine->FormulaAsString(const_cast<TsWorksheet&>(*this), *formula, fdExcelA1)
                : std::string();
}

std::string TsWorksheet::ReadFormulaAsString(const TCell* cell, bool localized) {
  if (!HasFormula(cell)) return {};
  PsFormula formula = Formulas.FindFormula(cell);
  TsFormulaEngine* engine = GetFormulaEngine();
  // Falls back to the stored text when there is no formula entry, no engine, or formulas are
  // ignored; otherwise the engine prints the formula, localized or in A1.
  if (!formula || !engine || workbook_->Options.Contains(boIgnoreFormulas))
    return ReadFormula(cell);
  return engine->FormulaAsString(*this, *formula, localized ? fdLocalized : fdExcelA1);
}

// --- Reading -----------------------------------------------------------------------------------

const TsNumFormatParams* TsWorksheet::NumFormatParamsOf(const TCell* cell) const {
  // Uses the cell's own FormatIndex, not its row's or column's. The result is null when that
  // format is unknown or does not use a number format.
  const TsCellFormat* format = workbook_->CellFormats().Get(cell->FormatIndex);
  if (!format || !format->UsedFormattingFields.Contains(uffNumberFormat)) return nullptr;
  return workbook_->GetNumberFormat(format->NumberFormatIndex);
}

std::string TsWorksheet::ReadAsText(const TCell* cell) const {
  return ReadAsText(cell, workbook_->FormatSettings);
}

std::string TsWorksheet::ReadAsText(uint32_t row, uint32_t col) const {
  return ReadAsText(FindCell(row, col));
}

void TsWorksheet::DateTimeText(std::string& out, double value, const TFormatSettings& fs) const {
  // NaN prints as an empty text. Any other value uses the workbook default for its kind: 0.5
  // prints as a long time and 45000 as a short date.
  if (std::isnan(value)) {
    out.clear();
    return;
  }
  const TsNumFormatParams& params = workbook_->DefaultDateTimeParams(DateTimeKindFor(value), fs);
  FormatNumberValue(out, value, &params, fs);
}

std::string TsWorksheet::ReadAsText(const TCell* cell, const TFormatSettings& fs) const {
  std::string text;
  ReadAsText(cell, text, fs);
  return text;
}

void TsWorksheet::ReadAsText(const TCell* cell, std::string& out) const {
  ReadAsText(cell, out, workbook_->FormatSettings);
}

// The grid paints from this: the analysed number format is two index look-ups away and the
// text goes into the caller's buffer, so a repaint allocates nothing for short texts.
void TsWorksheet::ReadAsText(const TCell* cell, std::string& out, const TFormatSettings& fs) const {
  // out is cleared first, so a null or empty cell gives an empty text.
  out.clear();
  if (!cell) return;
  switch (cell->ContentType) {
    case cctUTF8String:
      out.assign(cell->UTF8StringValue());
      break;
    case cctNumber:
      FormatNumberValue(out, cell->NumberValue, NumFormatParamsOf(cell), fs);
      break;
    case cctDateTime:
      // A date/time without a number format still prints as a date or time, chosen by its value.
      if (const TsNumFormatParams* params = NumFormatParamsOf(cell))
        FormatNumberValue(out, cell->DateTimeValue, params, fs);
      else
        DateTimeText(out, cell->DateTimeValue, fs);
      break;
    case cctBool:
      // Booleans print as TRUE or FALSE whatever the locale.
      out.assign(cell->BoolValue ? "TRUE" : "FALSE");
      break;
    case cctError:
      out.assign(GetErrorValueStr(cell->ErrorValue));
      break;
    default:
      break;
  }
  // A cell with no shown text but a hyperlink shows the raw Target, whereas StoreText uses
  // HyperlinkTargetAsText.
  if (out.empty() && HasHyperlink(cell)) {
    if (PsHyperlink link = FindHyperlink(cell)) out.assign(link->Target);
  }
}

double TsWorksheet::ReadAsNumber(const TCell* cell) const {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  // NaN means "no number". That covers a null cell, an empty or error cell, and text that does not
  // parse with the workbook settings; dates give their serial value and booleans give 1 or 0.
  if (!cell) return kNaN;
  switch (cell->ContentType) {
    case cctNumber:
      return cell->NumberValue;
    case cctDateTime:
      return cell->DateTimeValue;
    case cctBool:
      return cell->BoolValue ? 1.0 : 0.0;
    case cctUTF8String: {
      double value = 0.0;
      return TryStrToFloat(cell->UTF8StringValue(), value, workbook_->FormatSettings) ? value
                                                                                      : kNaN;
    }
    default:
      return kNaN;
  }
}

double TsWorksheet::ReadAsNumber(uint32_t row, uint32_t col) const {
  return ReadAsNumber(FindCell(row, col));
}

int32_t TsWorksheet::GetEffectiveCellFormatIndex(const TCell* cell) const {
  if (!cell) return 0;
  // An index of 0 means no own format, so the cell's, then the row's, then the column's index is
  // used; the result is 0 when none of them has one.
  if (cell->FormatIndex != 0) return cell->FormatIndex;
  int32_t index = GetRowFormatIndex(cell->Row);
  return index != 0 ? index : GetColFormatIndex(cell->Col);
}

const TsCellFormat* TsWorksheet::GetPointerToEffectiveCellFormat(uint32_t row, uint32_t col) const {
  int32_t index = 0;
  if (const TCell* cell = FindCell(row, col)) {
    index = GetEffectiveCellFormatIndex(cell);
  } else {
    index = GetRowFormatIndex(row);
    if (index == 0) index = GetColFormatIndex(col);
  }
  return workbook_->GetPointerToCellFormat(index);
}

int32_t TsWorksheet::GetDisplayedDecimals(const TCell* cell) const {
  // Only number cells count. The digits after the first decimal separator of the shown text are
  // counted: with '.', "3.1400" gives 4 and "12" gives 0.
  if (!cell || cell->ContentType != cctNumber) return 0;
  std::string text = ReadAsText(cell);
  size_t pos = text.find(workbook_->FormatSettings.DecimalSeparator);
  if (pos == std::string::npos) return 0;
  int32_t count = 0;
  for (size_t i = pos + 1; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) ++count;
  return count;
}

bool TsWorksheet::GetNumberFormatAttributes(const TCell* cell, int& decimals,
                                            std::string& currencySymbol) const {
  decimals = 0;
  currencySymbol.clear();
  if (!cell) return false;
  const TsCellFormat& format = CellFormatOf(cell);
  const TsNumFormatParams* params = NumFormatParamsOf(cell);
  // A format that claims a number format the workbook cannot find gives false, with decimals 0 and
  // no symbol.
  if (format.UsedFormattingFields.Contains(uffNumberFormat) && !params) return false;
  TsNumberFormat kind = params ? params->NumFormat() : nfGeneral;
  // General reports the decimals actually shown and no symbol. Date/time kinds report 2 decimals
  // and "?" as the symbol, and other kinds report their format's own values.
  if (kind == nfGeneral) {
    decimals = GetDisplayedDecimals(cell);
  } else if (IsDateTimeKind(kind)) {
    decimals = 2;
    currencySymbol = "?";
  } else {
    decimals = params->Decimals();
    currencySymbol = params->CurrencySymbol();
  }
  return true;
}

void TsWorksheet::ReadNumFormat(const TCell* cell, TsNumberFormat& numFormat,
                                std::string& formatString) const {
  // A null cell, or a cell without its own number format, reads as General with an empty string.
  numFormat = nfGeneral;
  formatString.clear();
  if (!cell) return;
  if (const TsNumFormatParams* params = NumFormatParamsOf(cell)) {
    numFormat = params->NumFormat();
    formatString = params->NumFormatStr;
  }
}

}  // namespace cellora
