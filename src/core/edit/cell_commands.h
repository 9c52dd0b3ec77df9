// Commands that change cells: typing, clearing, formats, merges, comments and hyperlinks. Each
// keeps a copy of the cells it touches (TsCellBlockImage) and puts it back on undo.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "edit/cell_block_image.h"
#include "edit/edit_command.h"
#include "model/formula_engine_link.h"

namespace cellora {

class TsWorksheet;

// A change of the cells of some rectangles of one sheet, undone by putting back a copy of them.
class TsCellBlockCommand : public TsEditCommand {
 public:
  // Ranges may come with their corners in any order.
  TsCellBlockCommand(int32_t sheet, std::vector<TsCellRange> ranges);
  void Apply(TsEditContext& ctx) final;
  void Revert(TsEditContext& ctx) final;
  size_t MemoryUsed() const override { return sizeof(*this) + image_.MemoryUsed(); }
  int32_t SheetIndex() const { return sheet_; }
  const std::vector<TsCellRange>& Ranges() const { return ranges_; }

 protected:
  // Raises ETabulo when the sheet's protection forbids the change; by default no locked cell of
  // a protected sheet may change.
  virtual void CheckAllowed(const TsWorksheet& sheet) const;
  // The rectangles to copy before the change: the ranges, grown to whole merged ranges.
  virtual std::vector<TsCellRange> ImageRanges(const TsWorksheet& sheet) const;
  virtual void Change(TsEditContext& ctx, TsWorksheet& sheet) = 0;

  int32_t sheet_;
  std::vector<TsCellRange> ranges_;
  TsCellBlockImage image_;
};

// Raises ETabulo when a protected sheet has a locked cell in the ranges (a missing cell is locked
// unless its row or column format unlocks it).
void CheckCellsUnlocked(const TsWorksheet& sheet, const std::vector<TsCellRange>& ranges);
// Raises ETabulo when `sheet` is protected against `action` (for example spFormatCells);
// `what` completes the message ("format cells").
void CheckSheetAllows(const TsWorksheet& sheet, uint8_t action, const char* what);

// Text typed into a cell: "=..." is a formula in `dialect`, anything else a value whose type is
// detected ("'..." keeps the text as it is). An empty text empties the cell.
class TsSetCellTextCommand : public TsCellBlockCommand {
 public:
  // Without `detectType` a value is kept as the text typed (a formula is still a formula).
  TsSetCellTextCommand(int32_t sheet, uint32_t row, uint32_t col, std::string text,
                       TsFormulaDialect dialect = fdLocalized, bool detectType = true);
  std::string Caption() const override { return "Typing"; }
  TsChangeFlags Flags() const override { return {chValues, chFormats}; }

 protected:
  void Change(TsEditContext& ctx, TsWorksheet& sheet) override;

 private:
  uint32_t row_, col_;
  std::string text_;
  TsFormulaDialect dialect_;
  bool detectType_;
};

enum TsClearKind : uint8_t { clContent, clFormats, clAll };

// Clears the ranges: values and formulas (the Delete key), formats, or everything including
// comments, hyperlinks and merges.
class TsClearCellsCommand : public TsCellBlockCommand {
 public:
  TsClearCellsCommand(int32_t sheet, std::vector<TsCellRange> ranges, TsClearKind kind = clContent);
  std::string Caption() const override;
  TsChangeFlags Flags() const override;

 protected:
  void CheckAllowed(const TsWorksheet& sheet) const override;
  void Change(TsEditContext& ctx, TsWorksheet& sheet) override;

 private:
  TsClearKind kind_;
};

// Applies `change` to every cell of the ranges (cells are created where needed, within the used
// part of the sheet for whole rows or columns). The formatting commands are built on it.
class TsCellFormatCommand : public TsCellBlockCommand {
 public:
  using TChange = std::function<void(TsWorksheet& sheet, PCell cell)>;
  TsCellFormatCommand(int32_t sheet, std::vector<TsCellRange> ranges, std::string caption,
                      TChange change);
  std::string Caption() const override { return caption_; }
  TsChangeFlags Flags() const override { return {chFormats}; }

 protected:
  void CheckAllowed(const TsWorksheet& sheet) const override;
  void Change(TsEditContext& ctx, TsWorksheet& sheet) override;

 private:
  std::string caption_;
  TChange change_;
};

// Merges a range into one cell, or unmerges every merged range that touches it.
class TsMergeCellsCommand : public TsCellBlockCommand {
 public:
  TsMergeCellsCommand(int32_t sheet, const TsCellRange& range, bool merge);
  std::string Caption() const override { return merge_ ? "Merge cells" : "Unmerge cells"; }
  TsChangeFlags Flags() const override { return {chFormats}; }

 protected:
  void CheckAllowed(const TsWorksheet& sheet) const override;
  void Change(TsEditContext& ctx, TsWorksheet& sheet) override;

 private:
  bool merge_;
};

// Sets the comment of a cell; an empty text removes it.
class TsSetCommentCommand : public TsCellBlockCommand {
 public:
  TsSetCommentCommand(int32_t sheet, uint32_t row, uint32_t col, std::string text);
  std::string Caption() const override { return text_.empty() ? "Delete comment" : "Comment"; }
  TsChangeFlags Flags() const override { return {chFormats}; }

 protected:
  void CheckAllowed(const TsWorksheet& sheet) const override;
  void Change(TsEditContext& ctx, TsWorksheet& sheet) override;

 private:
  std::string text_;
};

// Sets the hyperlink of a cell; an empty target removes it.
class TsSetHyperlinkCommand : public TsCellBlockCommand {
 public:
  TsSetHyperlinkCommand(int32_t sheet, uint32_t row, uint32_t col, std::string target,
                        std::string tooltip = {});
  std::string Caption() const override { return target_.empty() ? "Delete hyperlink" : "Hyperlink"; }
  TsChangeFlags Flags() const override { return {chValues, chFormats}; }

 protected:
  void CheckAllowed(const TsWorksheet& sheet) const override;
  void Change(TsEditContext& ctx, TsWorksheet& sheet) override;

 private:
  std::string target_, tooltip_;
};

}  // namespace cellora
