/*
 * Reports whether any header or footer text is set, and moves print ranges and repeated rows or
 * columns through a row or column edit using TsLineShift::MapSpan. It also converts between XLSX
 * paper codes and sizes in millimetres through one fixed table.
 */
#include "model/page_layout.h"

#include <cmath>
#include <utility>

#include "model/line_shift.h"

namespace cellora {

bool TsPageLayout::HasHeaderFooter() const {
  for (const std::string& s : Headers)
    if (!s.empty()) return true;
  for (const std::string& s : Footers)
    if (!s.empty()) return true;
  return false;
}

namespace {

bool ShiftSpan(TsRepeatedLines& span, const TsLineShift& shift) {
  if (!span.Defined()) return true;
  // Only defined, non-negative runs get here and are narrowed to the uint32_t that MapSpan works
  // on.
  uint32_t first = static_cast<uint32_t>(span.First), last = static_cast<uint32_t>(span.Last);
  TsLineShift::TSpan r = shift.MapSpan(first, last);
  if (r.Lost) return false;
  span.First = first;
  span.Last = last;
  return true;
}

}  // namespace

void ShiftPageLayout(TsPageLayout& layout, const TsLineShift& shift, bool isRow) {
  std::vector<TsCellRange> kept;
  // Each range is taken by copy and only the edited axis is mapped. Surviving ranges are written
  // back in their original order.
  for (TsCellRange range : layout.PrintRanges) {
    uint32_t& first = isRow ? range.Row1 : range.Col1;
    uint32_t& last = isRow ? range.Row2 : range.Col2;
    if (shift.MapSpan(first, last).Lost) continue;
    kept.push_back(range);
  }
  layout.PrintRanges = std::move(kept);
  // A lost run of repeated lines is reset to undefined rather than kept with stale numbers.
  if (!ShiftSpan(isRow ? layout.RepeatedRows : layout.RepeatedCols, shift))
    (isRow ? layout.RepeatedRows : layout.RepeatedCols) = TsRepeatedLines();
}

namespace {

struct TPaper {
  int32_t Code;
  double Width, Height;
};
constexpr TPaper kPapers[] = {
    {1, 215.9, 279.4},  {3, 279.4, 431.8}, {5, 215.9, 355.6}, {7, 184.15, 266.7},
    {8, 297, 420},      {9, 210, 297},     {11, 148, 210},    {12, 250, 353},
    {13, 176, 250},     {20, 104.8, 241.3}, {27, 110, 220},   {28, 162, 229},
    {70, 105, 148},
};

}  // namespace

bool PaperSizeOfCode(int32_t code, double& width, double& height) {
  for (const TPaper& p : kPapers)
    if (p.Code == code) {
      width = p.Width;
      height = p.Height;
      return true;
    }
  return false;
}

int32_t PaperCodeOfSize(double width, double height) {
  // Every table entry stores the shorter side first, so a landscape size is matched as portrait.
  if (width > height) std::swap(width, height);
  for (const TPaper& p : kPapers)
    if (std::abs(p.Width - width) < 1 && std::abs(p.Height - height) < 1) return p.Code;
  return 0;
}

}  // namespace cellora
