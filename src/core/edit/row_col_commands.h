// Commands on rows and columns: sizes, hiding, page breaks (undone by putting back copies of the
// row or column records), and inserting and deleting rows and columns.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "edit/cell_block_image.h"
#include "edit/edit_command.h"
#include "formula/ai_answer_store.h"
#include "model/cells.h"
#include "model/row_col_edit_log.h"
#include "model/workbook.h"

namespace cellora {

class TsWorksheet;

// Lines First..Last (rows or columns, inclusive).
struct TsLineSpan {
  uint32_t First = 0, Last = 0;
  bool operator==(const TsLineSpan&) const = default;
};

// The distinct rows (columns) that a selection covers, as sorted spans without overlaps.
std::vector<TsLineSpan> LineSpansOf(const std::vector<TsCellRange>& ranges, bool isRow);

class TsLineRecordCommand : public TsEditCommand {
 public:
  using TChange = std::function<void(TsWorksheet& sheet)>;
  TsLineRecordCommand(int32_t sheet, bool isRow, std::vector<TsLineSpan> spans,
                      std::string caption, TChange change);
  std::string Caption() const override { return caption_; }
  TsChangeFlags Flags() const override { return {chFormats}; }
  void Apply(TsEditContext& ctx) override;
  void Revert(TsEditContext& ctx) override;
  size_t MemoryUsed() const override;

 private:
  int32_t sheet_;
  bool isRow_;
  std::vector<TsLineSpan> spans_;
  std::string caption_;
  TChange change_;
  std::vector<TRow> rows_;
  std::vector<TCol> cols_;
  bool captured_ = false;
};

std::unique_ptr<TsEditCommand> MakeRowHeightCommand(int32_t sheet, std::vector<TsLineSpan> rows,
                                                    float height, TsSizeUnits units,
                                                    TsRowHeightType type);
std::unique_ptr<TsEditCommand> MakeColWidthCommand(int32_t sheet, std::vector<TsLineSpan> cols,
                                                   float width, TsSizeUnits units,
                                                   TsColWidthtype type);
// Heights for single rows at once (automatic heights computed from the cells' texts).
std::unique_ptr<TsEditCommand> MakeRowHeightsCommand(int32_t sheet,
                                                     std::vector<std::pair<uint32_t, float>> heights,
                                                     TsSizeUnits units, TsRowHeightType type);
std::unique_ptr<TsEditCommand> MakeHideLinesCommand(int32_t sheet, bool isRow,
                                                    std::vector<TsLineSpan> lines, bool hide);
std::unique_ptr<TsEditCommand> MakePageBreakCommand(int32_t sheet, bool isRow, uint32_t index,
                                                    bool add);

// Inserts `count` empty rows (columns) at `index`: everything from there on moves on and every
// formula keeps pointing at the same data. Undone by deleting them again and putting back what
// the insert could not shift (references pushed against the sheet's end).
class TsInsertLinesCommand : public TsEditCommand {
 public:
  TsInsertLinesCommand(int32_t sheet, bool isRow, uint32_t index, uint32_t count = 1);
  std::string Caption() const override { return isRow_ ? "Insert rows" : "Insert columns"; }
  TsChangeFlags Flags() const override { return {chStructure, chValues}; }
  void Apply(TsEditContext& ctx) override;
  void Revert(TsEditContext& ctx) override;
  size_t MemoryUsed() const override;

 private:
  int32_t sheet_;
  bool isRow_;
  uint32_t index_, count_;
  TsRowColEditLog log_;
  bool applied_ = false;
};

// Deletes `count` rows (columns) from `index` on. The deleted cells and row (column) records are
// kept for the undo, with the formula texts, names, merged ranges and view settings that the
// deletion changed beyond moving them.
class TsDeleteLinesCommand : public TsEditCommand {
 public:
  TsDeleteLinesCommand(int32_t sheet, bool isRow, uint32_t index, uint32_t count = 1);
  std::string Caption() const override { return isRow_ ? "Delete rows" : "Delete columns"; }
  TsChangeFlags Flags() const override { return {chStructure, chValues}; }
  void Apply(TsEditContext& ctx) override;
  void Revert(TsEditContext& ctx) override;
  size_t MemoryUsed() const override;

 private:
  int32_t sheet_;
  bool isRow_;
  uint32_t index_, count_;
  TsCellBlockImage cells_;
  TsAIAnswerStore::TsCellRecords aiRecords_;  // of the deleted cells
  std::vector<TRow> rows_;
  std::vector<TCol> cols_;
  TsRowColEditLog log_;
  bool applied_ = false;
};

// Inserts (deletes) the rows or columns of each span, as one undo step: deletions from the last
// span up, so that the indexes of the others stay right; insertions likewise, each before its
// span, so that every span of the selection gets as many new lines as it covers.
std::unique_ptr<TsEditCommand> MakeInsertLinesCommand(int32_t sheet, bool isRow,
                                                      const std::vector<TsLineSpan>& spans);
std::unique_ptr<TsEditCommand> MakeDeleteLinesCommand(int32_t sheet, bool isRow,
                                                      const std::vector<TsLineSpan>& spans);

}  // namespace cellora
