/*
 * Applies one row or column insertion or deletion to single lines and to spans. MapLine is for
 * coordinates that may vanish, and ClampLine is for positions that must stay on the sheet. MapSpan
 * handles ranges and reports in TSpan whether the span moved, was lost or clipped, or had lines
 * change inside it. Lines before Index and edits with Count 0 leave all three untouched.
 */
#include "model/line_shift.h"

#include <algorithm>

namespace cellora {

bool TsLineShift::MapLine(uint32_t& line) const {
  if (Count == 0 || line < Index) return true;
  if (IsDelete) {
    if (line <= End()) return false;
    line -= Count;
    return true;
  }
  // Widened to 64 bits so that a line near UINT32_MAX plus Count cannot wrap before the check
  // against Max.
  uint64_t moved = uint64_t{line} + Count;
  if (moved > Max) return false;
  line = static_cast<uint32_t>(moved);
  return true;
}

uint32_t TsLineShift::ClampLine(uint32_t line) const {
  if (Count == 0 || line < Index) return line;
  // A deleted line lands on Index, the first line after the deletion, capped at Max.
  if (IsDelete) return line <= End() ? std::min(Index, Max) : line - Count;
  return static_cast<uint32_t>(std::min<uint64_t>(uint64_t{line} + Count, Max));
}

TsLineShift::TSpan TsLineShift::MapSpan(uint32_t& first, uint32_t& last) const {
  TSpan span;
  if (Count == 0 || last < Index) return span;
  if (first == 0 && last == Max) {
    span.Affected = true;  // the lines inside move, the span stays
    return span;
  }
  const bool keepEnd = last == Max;
  if (!IsDelete) {
    if (first < Index) {  // lines inserted inside
      span.Affected = true;
      if (keepEnd) return span;
      uint64_t grown = uint64_t{last} + Count;
      if (grown > Max) {
        grown = Max;
        span.Lossy = true;
      }
      span.Changed = grown != last;
      last = static_cast<uint32_t>(grown);
      return span;
    }
    uint64_t newFirst = uint64_t{first} + Count;
    if (newFirst > Max) {
      span.Changed = span.Lost = span.Lossy = span.Affected = true;
      return span;
    }
    uint64_t newLast = keepEnd ? Max : uint64_t{last} + Count;
    if (newLast > Max) {  // pushed against the end of the sheet
      newLast = Max;
      span.Lossy = span.Affected = true;
    }
    if (keepEnd) span.Affected = true;  // fewer lines up to the end
    first = static_cast<uint32_t>(newFirst);
    last = static_cast<uint32_t>(newLast);
    span.Changed = true;
    return span;
  }
  const uint64_t end = End();
  if (first > end) {
    first -= Count;
    if (keepEnd) span.Affected = true;  // more lines up to the end
    else last -= Count;
    span.Changed = true;
    return span;
  }
  // The span lies wholly inside the deleted lines, so it is lost and its values are left as they
  // were.
  if (first >= Index && last <= end && !keepEnd) {
    span.Changed = span.Lost = span.Lossy = span.Affected = true;
    return span;
  }
  span.Affected = true;  // lines deleted inside
  uint32_t newFirst = first, newLast = last;
  if (first >= Index) {
    newFirst = Index;
    span.Lossy = true;
  }
  if (!keepEnd) {
    if (last > end) {
      newLast = last - Count;
    } else {
      // The span ended inside the deletion, so it now ends just before Index. Index is at least 1
      // here, because a span starting at or after Index was already returned as lost.
      newLast = Index - 1;
      span.Lossy = true;
    }
  }
  span.Changed = newFirst != first || newLast != last;
  first = newFirst;
  last = newLast;
  return span;
}

}  // namespace cellora
