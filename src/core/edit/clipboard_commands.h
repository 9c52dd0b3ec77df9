// Paste, cut-and-paste and fill: each one undo step over the cells it writes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "edit/cell_commands.h"
#include "formula/ai_answer_store.h"
#include "model/clipboard_block.h"

namespace cellora {

// What a paste takes from the copied cells.
enum TsPasteWhat : uint8_t {
  pwAll,       // values, formulas, formats, comments, hyperlinks and merged ranges
  pwValues,    // values only (formula results as values); the cells keep their formats
  pwFormats,   // formats and merged ranges only
  pwFormulas   // formulas and constants, without formats
};

// The rectangles a paste of `block` into `selection` writes: the block once at the first range's
// top-left when that range is one cell, else the block repeated over each range, cut at its
// edges. Rectangles past the sheet's end are cut there.
std::vector<TsCellRange> PasteAreas(const TsClipboardBlock& block,
                                    const std::vector<TsCellRange>& selection);

// Pastes a copied block into ranges of a sheet. Relative references of pasted formulas shift by
// the distance from the copied cell to the cell written; "$" parts stay. A formula that does not
// parse in the target workbook (a sheet it names is missing there) is pasted as its text, and
// listed in Problems(); the paste itself completes.
class TsPasteCommand : public TsCellBlockCommand {
 public:
  TsPasteCommand(int32_t sheet, const std::vector<TsCellRange>& selection,
                 std::shared_ptr<const TsClipboardBlock> block, TsPasteWhat what = pwAll);
  std::string Caption() const override;
  TsChangeFlags Flags() const override { return {chValues, chFormats}; }
  size_t MemoryUsed() const override;
  // Formula texts pasted as text, each once.
  const std::vector<std::string>& Problems() const { return problems_; }

 protected:
  void CheckAllowed(const TsWorksheet& sheet) const override;
  void Change(TsEditContext& ctx, TsWorksheet& sheet) override;

 private:
  void PasteTile(TsWorksheet& sheet, const TsCellRange& area, uint32_t top, uint32_t left);
  std::shared_ptr<const TsClipboardBlock> block_;
  TsPasteWhat what_;
  std::vector<std::string> problems_;
};

// Cut and paste: the cells of `area` on sheet `fromSheet` move to the rectangle of the same size
// at (toRow, toCol) of sheet `toSheet`, with their formats, comments, hyperlinks and merges.
// Formulas anywhere that referred to the moved cells follow them (a range only when it lies
// wholly inside the area); the moved formulas keep their references. The cells left behind are
// empty.
class TsMoveCellsCommand : public TsEditCommand {
 public:
  TsMoveCellsCommand(int32_t fromSheet, const TsCellRange& area, int32_t toSheet, uint32_t toRow,
                     uint32_t toCol);
  std::string Caption() const override { return "Move cells"; }
  TsChangeFlags Flags() const override { return {chValues, chFormats}; }
  void Apply(TsEditContext& ctx) override;
  void Revert(TsEditContext& ctx) override;
  size_t MemoryUsed() const override;

 private:
  struct TFormulaText {
    int32_t Sheet;
    uint32_t Row, Col;
    std::string Text;
    uint32_t ArrayRows = 0, ArrayCols = 0;  // an array formula's target
  };
  int32_t fromSheet_, toSheet_;
  TsCellRange area_, target_;
  TsCellBlockImage fromImage_, toImage_;
  std::vector<TFormulaText> formulas_;  // texts of formulas elsewhere before they followed
  TsAIAnswerStore::TsCellRecords aiFrom_, aiTo_;  // AI answer records of both rectangles before
  bool applied_ = false;
};

enum TsFillDirection : uint8_t { fdDown, fdRight, fdUp, fdLeft };

// Fills `area` from its first row (column, for right; last row or column for up and left):
// copies it over the rest with formulas shifted, or, as a series, continues what the source
// cells start — numbers and dates by their step, weekday and month names, texts ending in a
// number — and shifts formulas.
class TsFillCommand : public TsCellBlockCommand {
 public:
  // `sourceLines`: how many rows (columns) at the start of `area` are the source.
  TsFillCommand(int32_t sheet, const TsCellRange& area, TsFillDirection direction, bool series,
                uint32_t sourceLines = 1);
  std::string Caption() const override { return series_ ? "Fill series" : "Fill"; }
  TsChangeFlags Flags() const override { return {chValues, chFormats}; }

 protected:
  void Change(TsEditContext& ctx, TsWorksheet& sheet) override;

 private:
  TsFillDirection direction_;
  bool series_;
  uint32_t sourceLines_;
};

}  // namespace cellora
