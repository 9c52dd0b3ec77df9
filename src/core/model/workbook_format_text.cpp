// Workbook: the human-readable summary of a cell format (for diagnostics and tests).
#include <fmt/format.h>

#include "model/cell_references.h"
#include "model/workbook.h"

namespace cellora {

namespace {

// The fill-style names are indexed directly by the stored style value in GetCellFormatAsString.
// Their order therefore has to follow the enum's order, and the same holds for the other name
// tables below.
constexpr const char* kFillStyleNames[] = {
    "fsNoFill",         "fsSolidFill",        "fsGray75",
    "fsGray50",         "fsGray25",           "fsGray12",
    "fsGray6",          "fsStripeHor",        "fsStripeVert",
    "fsStripeDiagUp",   "fsStripeDiagDown",   "fsThinStripeHor",
    "fsThinStripeVert", "fsThinStripeDiagUp", "fsThinStripeDiagDown",
    "fsHatchDiag",      "fsThinHatchDiag",    "fsThickHatchDiag",
    "fsThinHatchHor"};
constexpr const char* kHorAlignNames[] = {"haDefault",   "haLeft",        "haCenter", "haRight",
                                          "haJustified", "haDistributed", "haFilled"};
constexpr const char* kVertAlignNames[] = {"vaDefault", "vaTop", "vaCenter", "vaBottom"};
constexpr const char* kNumberFormatNames[] = {
    "nfGeneral",  "nfFixed",     "nfFixedTh",      "nfExp",           "nfPercentage",
    "nfFraction", "nfCurrency",  "nfCurrencyRed",  "nfShortDateTime", "nfShortDate",
    "nfLongDate", "nfShortTime", "nfLongTime",     "nfShortTimeAM",   "nfLongTimeAM",
    "nfDayMonth", "nfMonthYear", "nfTimeInterval", "nfText",          "nfCustom"};
// Indexed by border value. The loop in GetCellFormatAsString walks the values from cbNorth to
// cbDiagDown in this order.
constexpr const char* kBorderNames[] = {"cbNorth", "cbWest",   "cbEast",
                                        "cbSouth", "cbDiagUp", "cbDiagDown"};
constexpr const char* kBiDiNames[] = {"bdDefault", "bdLTR", "bdRTL"};

// Every item gets a "; " prefix, so the caller strips the first two characters once at the end and
// never checks for a first item.
void Append(std::string& text, std::string_view item) {
  text += "; ";
  text += item;
}

}  // namespace

// Lists only the groups flagged in UsedFormattingFields, in a fixed order. For example, a format
// that uses font 2 and word-wrap gives "Font2; Word-wrap; nfGeneral".
std::string TsWorkbook::GetCellFormatAsString(int32_t index) const {
  const TsCellFormat& f = *GetPointerToCellFormat(index);
  const TsUsedFormattingFields& used = f.UsedFormattingFields;
  std::string text;
  if (used.Contains(uffFont)) Append(text, fmt::format("Font{}", f.FontIndex));
  if (used.Contains(uffBackground)) {
    Append(text, "Bg " + GetColorName(f.Background.BgColor));
    Append(text, "Fg " + GetColorName(f.Background.FgColor));
    Append(text, std::string("Pattern ") + kFillStyleNames[f.Background.Style]);
  }
  if (used.Contains(uffHorAlign)) Append(text, kHorAlignNames[f.HorAlignment]);
  if (used.Contains(uffVertAlign)) Append(text, kVertAlignNames[f.VertAlignment]);
  if (used.Contains(uffWordWrap)) Append(text, "Word-wrap");
  // The number-format item is always appended, falling back to "nfGeneral" when the field is
  // unused or the index has no parameters. This keeps the text non-empty for the final substr(2).
  const TsNumFormatParams* params = GetNumberFormat(f.NumberFormatIndex);
  if (used.Contains(uffNumberFormat) && params)
    Append(text,
           fmt::format("{} ({})", kNumberFormatNames[params->NumFormat()], params->NumFormatStr));
  else
    Append(text, "nfGeneral");
  if (used.Contains(uffBorder)) {
    std::string borders;
    // Set borders are joined with "+", so north plus south gives "cbNorth+cbSouth".
    for (int b = cbNorth; b <= cbDiagDown; ++b) {
      if (!f.Border.Contains(static_cast<TsCellBorder>(b))) continue;
      if (!borders.empty()) borders += "+";
      borders += kBorderNames[b];
    }
    Append(text, borders);
  }
  if (used.Contains(uffBiDi)) Append(text, kBiDiNames[f.BiDiMode]);
  // Removes the leading "; " written by the first Append.
  return text.substr(2);
}

}  // namespace cellora
