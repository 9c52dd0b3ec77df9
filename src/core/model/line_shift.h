// What inserting or deleting whole rows or columns does to one coordinate: the single rule that
// references, defined names, merged ranges, the selection and the frozen panes all follow.
#pragma once

#include <cstdint>

namespace cellora {

// `Count` lines inserted before line `Index` (IsDelete false), or lines Index..Index+Count-1
// deleted, on an axis whose last line is `Max`. Lines are rows or columns, whichever is edited.
struct TsLineShift {
  uint32_t Index = 0;
  uint32_t Count = 0;
  bool IsDelete = false;
  uint32_t Max = 0;

  // The last deleted line (meaningful with IsDelete and Count > 0).
  uint64_t End() const { return uint64_t{Index} + Count - 1; }
  bool Deletes(uint32_t line) const { return IsDelete && line >= Index && line <= End(); }

  // A line of a record or reference: false when it is deleted or pushed past Max.
  bool MapLine(uint32_t& line) const;

  // A position that must stay on the sheet (active cell, frozen boundary): a deleted line
  // becomes Index, a line pushed past Max stays at Max.
  uint32_t ClampLine(uint32_t line) const;

  struct TSpan {
    bool Changed = false;   // first or last moved (or the span was lost)
    bool Lost = false;      // every line of the span was deleted or pushed off the sheet
    bool Lossy = false;     // not restored by the opposite edit: lost, or clipped
    bool Affected = false;  // the lines the span covers changed: resized, lost, or lines inserted
                            // or deleted inside it (results over the span may differ)
  };
  // A span first..last (first <= last). A span ending on Max keeps that end: whole columns and
  // rows stay whole. A span covering the whole axis does not change. Lost spans keep their values.
  TSpan MapSpan(uint32_t& first, uint32_t& last) const;
};

}  // namespace cellora
