// A copied block of cells, as copy and paste carry it: everything the cells hold (values, formula
// texts, formats with their fonts and number formats, merged ranges, comments, hyperlinks), kept
// in a small workbook of its own so that it outlives the source and can go to another workbook.
// The cells keep the positions they had in the source sheet; formulas are kept as texts, written
// in the source's context, and are shifted when they are pasted.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/types.h"

namespace cellora {

class TsWorkbook;
class TsWorksheet;

struct TsClipboardBlock {
  // One sheet named as the source sheet; formulas kept as text (boIgnoreFormulas).
  std::unique_ptr<TsWorkbook> Book;
  // The copied rectangle, in source coordinates.
  TsCellRange Area;
  std::string SourceSheet;
  // The workbook the block was copied from (compared by address only, never dereferenced): a cut
  // moves cells within it.
  const TsWorkbook* SourceBook = nullptr;
  bool Cut = false;
  // Whether pasted formulas shift by the distance from the copied cell (a copy within Cellora),
  // or are written as they are (text from another program, where "=A1" means A1).
  bool ShiftFormulas = true;

  TsClipboardBlock();
  ~TsClipboardBlock();
  TsClipboardBlock(TsClipboardBlock&&) noexcept;
  TsClipboardBlock& operator=(TsClipboardBlock&&) noexcept;

  TsWorksheet& Sheet() const;
  uint32_t Rows() const { return Area.Row2 - Area.Row1 + 1; }
  uint32_t Cols() const { return Area.Col2 - Area.Col1 + 1; }
  bool Empty() const;
};

// Copies `area` of `sheet`: every cell with its value, formula text, format, comment and
// hyperlink, and the merged ranges that lie inside the area.
TsClipboardBlock CopyBlock(const TsWorksheet& sheet, const TsCellRange& area);

// An empty block of the given size whose cells the caller writes (a paste of text from
// elsewhere); its formats and locale follow `like`.
TsClipboardBlock NewBlock(const TsWorkbook& like, uint32_t rows, uint32_t cols);

}  // namespace cellora
