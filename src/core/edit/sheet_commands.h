// Commands on whole worksheets: their settings (zoom, frozen panes, grid lines and headers,
// direction, tab colour, protection) and the sheet list (add, delete, rename, move).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "edit/edit_command.h"
#include "model/defined_names.h"
#include "model/worksheet.h"

namespace cellora {

// The settings of a sheet that its view and protection commands change.
struct TsSheetSettings {
  double Zoom = 1.0;
  TsColor TabColor = scNotDefined;
  TsBiDiMode BiDiMode = bdDefault;
  TsSheetOptions Options;
  TsWorksheetProtections Protection;
  TsCryptoInfo CryptoInfo;
  int32_t LeftPaneWidth = 0;
  int32_t TopPaneHeight = 0;
  bool operator==(const TsSheetSettings& other) const;

  static TsSheetSettings Read(const TsWorksheet& sheet);
  void Write(TsWorksheet& sheet) const;
};

// Changes settings of one sheet. Commands with the same non-empty merge key on the same sheet,
// one right after the other, become one undo step.
class TsSheetSettingsCommand : public TsEditCommand {
 public:
  using TChange = std::function<void(TsSheetSettings&)>;
  TsSheetSettingsCommand(int32_t sheet, std::string caption, TChange change,
                         std::string mergeKey = {});
  std::string Caption() const override { return caption_; }
  TsChangeFlags Flags() const override { return {chView}; }
  void Apply(TsEditContext& ctx) override;
  void Revert(TsEditContext& ctx) override;
  size_t MemoryUsed() const override { return sizeof(*this) + caption_.size(); }
  bool MergeWith(const TsEditCommand& next) override;
  bool IsNoOp() const override { return applied_ && before_ == after_; }

 private:
  int32_t sheet_;
  std::string caption_;
  TChange change_;
  std::string mergeKey_;
  TsSheetSettings before_, after_;
  bool applied_ = false;
};

std::unique_ptr<TsEditCommand> MakeZoomCommand(int32_t sheet, double factor);
// Freezes the rows above and the columns left of (rows, cols); 0 and 0 unfreeze.
std::unique_ptr<TsEditCommand> MakeFrozenPanesCommand(int32_t sheet, uint32_t rows, uint32_t cols);
std::unique_ptr<TsEditCommand> MakeSheetOptionCommand(int32_t sheet, TsSheetOption option, bool on);
std::unique_ptr<TsEditCommand> MakeTabColorCommand(int32_t sheet, TsColor color);
std::unique_ptr<TsEditCommand> MakeBiDiModeCommand(int32_t sheet, TsBiDiMode mode);
// Protects (with the given restrictions) or unprotects a sheet. Unprotecting drops a stored
// password: the caller checks it first.
std::unique_ptr<TsEditCommand> MakeProtectionCommand(int32_t sheet, bool protect,
                                                     TsWorksheetProtections protection);

// "Sheet%d" with the first number that no sheet uses.
std::string NextSheetName(const TsWorkbook& book);

// Adds a sheet (named `name`, or the next free "Sheet%d" when empty) at `index` (-1: at the end)
// and makes it active.
class TsAddSheetCommand : public TsEditCommand {
 public:
  explicit TsAddSheetCommand(std::string name = {}, int32_t index = -1);
  std::string Caption() const override { return "Add worksheet"; }
  TsChangeFlags Flags() const override { return {chSheets}; }
  void Apply(TsEditContext& ctx) override;
  void Revert(TsEditContext& ctx) override;
  size_t MemoryUsed() const override { return sizeof(*this); }
  const std::string& Name() const { return name_; }

 private:
  std::string name_;
  int32_t index_;
  int32_t added_ = -1;  // where the sheet went
};

// Deletes a sheet. The sheet itself is kept for the undo, with the formula texts and defined
// names that its removal changed.
class TsDeleteSheetCommand : public TsEditCommand {
 public:
  explicit TsDeleteSheetCommand(int32_t sheet) : sheet_(sheet) {}
  std::string Caption() const override { return "Delete worksheet"; }
  TsChangeFlags Flags() const override { return {chSheets, chValues}; }
  void Apply(TsEditContext& ctx) override;
  void Revert(TsEditContext& ctx) override;
  size_t MemoryUsed() const override;

 private:
  struct TFormulaText {
    int32_t Sheet;
    uint32_t Row, Col;
    std::string Text;
  };
  int32_t sheet_;
  std::unique_ptr<TsWorksheet> removed_;
  std::vector<TFormulaText> formulas_;
  std::vector<TsCellRange3d> bookNames_;
  std::vector<std::vector<TsCellRange3d>> sheetNames_;
  TsKeptState kept_;
  bool wasActive_ = false;
};

class TsRenameSheetCommand : public TsEditCommand {
 public:
  TsRenameSheetCommand(int32_t sheet, std::string name) : sheet_(sheet), name_(std::move(name)) {}
  std::string Caption() const override { return "Rename worksheet"; }
  TsChangeFlags Flags() const override { return {chSheets}; }
  void Apply(TsEditContext& ctx) override;
  void Revert(TsEditContext& ctx) override;
  size_t MemoryUsed() const override { return sizeof(*this) + name_.size() + old_.size(); }

 private:
  int32_t sheet_;
  std::string name_, old_;
  TsKeptState kept_;
};

class TsMoveSheetCommand : public TsEditCommand {
 public:
  TsMoveSheetCommand(int32_t from, int32_t to) : from_(from), to_(to) {}
  std::string Caption() const override { return "Move worksheet"; }
  TsChangeFlags Flags() const override { return {chSheets}; }
  void Apply(TsEditContext& ctx) override;
  void Revert(TsEditContext& ctx) override;
  size_t MemoryUsed() const override { return sizeof(*this); }
  bool IsNoOp() const override { return from_ == to_; }

 private:
  int32_t from_, to_;
};

}  // namespace cellora
