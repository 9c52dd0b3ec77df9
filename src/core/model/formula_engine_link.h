// What the model needs from the formula engine.
// The worksheet stores formulas as text and calls the engine to parse, print and calculate them;
// the engine needs the worksheet to evaluate references. The model declares this interface and
// the formula library implements and installs it (InstallFormulaEngine in formula/), which breaks
// the dependency cycle between the two libraries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "base/types.h"

#include "model/line_shift.h"

namespace cellora {

class TsWorksheet;
class TsWorkbook;
struct TsFormula;

// Whole rows or columns inserted into or deleted from one sheet, as reference maintenance sees
// them.
struct TsRowColEdit {
  const TsWorksheet* Sheet = nullptr;  // the edited sheet
  int32_t SheetIndex = -1;             // its index in the workbook
  bool IsRow = true;                   // rows, else columns
  TsLineShift Shift;                   // along the edited axis, up to the sheet's last line
};

// What one formula's references made of an edit.
struct TsRowColFixResult {
  bool Changed = false;        // some reference moved, was resized or became #REF!
  bool Lossy = false;          // the opposite edit does not restore it (see TsLineShift::TSpan)
  bool Affected = false;       // the cells a reference covers changed: the result may differ
  bool ReadsPosition = false;  // the formula calls a function with the trait ftReadsPosition
};

enum TsFormulaDialect : uint8_t { fdExcelA1, fdExcelR1C1, fdOpenDocument, fdLocalized };

// A parsed formula, owned by its formula record. The engine's parser derives from it.
class TsParsedFormula {
 public:
  virtual ~TsParsedFormula() = default;
  // Set by the engine's own parser class, so that the engine finds its trees without a
  // dynamic cast on every evaluation.
  bool IsEngineTree() const { return engineTree_; }

 protected:
  bool engineTree_ = false;
};

// A formula record's parsed expression. Formulas of one group (the same relative form, such as a
// formula filled down a column) share one tree: its references are written for a cell
// ShareRow() rows and ShareCol() columns away from this formula's, and relative references move
// by that distance when the formula is evaluated or printed. A shared tree is never changed in
// place; the engine gives the formula its own copy first. Assigning a parser makes it the
// formula's own.
class TsFormulaTree {
 public:
  TsFormulaTree() = default;
  TsFormulaTree(std::nullptr_t) {}
  TsFormulaTree(std::unique_ptr<TsParsedFormula> parser) : tree_(std::move(parser)) {}
  template <class T>
  TsFormulaTree(std::unique_ptr<T> parser) : tree_(std::move(parser)) {}
  TsFormulaTree& operator=(std::unique_ptr<TsParsedFormula> parser) {
    tree_ = std::move(parser);
    row_ = col_ = 0;
    return *this;
  }
  template <class T>
  TsFormulaTree& operator=(std::unique_ptr<T> parser) {
    return *this = std::unique_ptr<TsParsedFormula>(std::move(parser));
  }

  // Shares `tree`, written for a cell (shareRow, shareCol) away.
  static TsFormulaTree Shared(std::shared_ptr<TsParsedFormula> tree, int32_t shareRow,
                              int32_t shareCol) {
    TsFormulaTree t;
    t.tree_ = std::move(tree);
    t.row_ = shareRow;
    t.col_ = shareCol;
    return t;
  }

  TsParsedFormula* get() const { return tree_.get(); }
  TsParsedFormula* operator->() const { return tree_.get(); }
  explicit operator bool() const { return tree_ != nullptr; }
  void reset() {
    tree_.reset();
    row_ = col_ = 0;
  }
  const std::shared_ptr<TsParsedFormula>& Pointer() const { return tree_; }
  // Other formulas hold the same tree.
  bool IsShared() const { return tree_.use_count() > 1; }
  int32_t ShareRow() const { return row_; }
  int32_t ShareCol() const { return col_; }
  bool IsShifted() const { return row_ != 0 || col_ != 0; }

 private:
  std::shared_ptr<TsParsedFormula> tree_;
  int32_t row_ = 0, col_ = 0;
};

class TsFormulaEngine {
 public:
  virtual ~TsFormulaEngine() = default;

  struct TParseResult {
    std::string TextA1;                       // the formula in the stored dialect, without "="
    TsFormulaTree Parser;  // kept by the formula record for calculation
    bool RefersToOtherSheets = false;         // drives cf3dFormula
  };

  // Parses `text` (no leading "=") written in `dialect` for cell (row, col) of `sheet`.
  // R1C1 texts are relative to that cell. Throws EExprParser/EExprScanner on a syntax error.
  virtual TParseResult ParseFormula(TsWorksheet& sheet, uint32_t row, uint32_t col,
                                    std::string_view text, TsFormulaDialect dialect) = 0;

  // A formula read from a file that the parser cannot read, kept as written in `dialect` so that
  // saving the file in its own format gives it back; it calculates to #NAME?, as an unknown
  // function does. This default keeps the text alone.
  virtual TParseResult KeepUnreadable(TsWorksheet& sheet, std::string_view text,
                                      TsFormulaDialect dialect) {
    (void)sheet;
    (void)dialect;
    TParseResult result;
    result.TextA1 = text;
    return result;
  }

  // Renders a stored formula in another dialect.
  virtual std::string FormulaAsString(TsWorksheet& sheet, const TsFormula& formula,
                                      TsFormulaDialect dialect) = 0;

  // Calculates one formula of `sheet` and stores its result in its cell.
  virtual void CalcFormula(TsWorksheet& sheet, TsFormula& formula) = 0;

  // Calculates every formula of the workbook.
  virtual void CalcFormulas(TsWorkbook& book) = 0;

  // --- Reference maintenance. Each parses the formula first when it has no parser yet, and on
  // a change stores the new parser and its fdExcelA1 text in the record. The defaults raise
  // ETabulo: an engine that cannot do this must not silently leave stale references.

  // The formula of `source` rendered for cell (destRow, destCol) of `dest` (possibly in another
  // workbook): relative references shift by the distance between the cells, references to other
  // sheets are mapped by sheet name into dest's workbook.
  virtual TParseResult CopyFormula(TsWorksheet& source, const TsFormula& formula, TsWorksheet& dest,
                                   uint32_t destRow, uint32_t destCol);

  // The sheet at `removedIndex` is about to leave `formula`'s workbook: references to later sheets
  // move down by one, references to it become #REF! (ranges over several sheets shrink).
  // Returns true when the expression changed.
  virtual bool FixRemovedSheet(TsWorksheet& sheet, TsFormula& formula, int32_t removedIndex);

  // Single-cell references to (fromRow, fromCol) of `movedSheet` now point to (toRow, toCol);
  // range references stay. Returns true when the expression changed.
  virtual bool FixMovedCell(TsWorksheet& sheet, TsFormula& formula, const TsWorksheet& movedSheet,
                            uint32_t fromRow, uint32_t fromCol, uint32_t toRow, uint32_t toCol);

  // The cells of `area` on `movedSheet` moved by (dRow, dCol) onto `toSheet` (a cut and paste):
  // references to those cells, and ranges wholly inside the area, follow them. With `apply`
  // false nothing changes; the result tells whether it would. Returns true when the expression
  // changes.
  virtual bool FixMovedBlock(TsWorksheet& sheet, TsFormula& formula, const TsWorksheet& movedSheet,
                             const TsCellRange& area, const TsWorksheet& toSheet, int64_t dRow,
                             int64_t dCol, bool apply);

  // Row/column `index` of `editedSheet` was inserted (isDelete false) or deleted. Returns true
  // when the expression changed.
  virtual bool FixReferences(TsWorksheet& sheet, TsFormula& formula, const TsWorksheet& editedSheet,
                             uint32_t index, bool isRow, bool isDelete);

  // Maps the references of `formula` (on `sheet`) that point into the edited sheet through the
  // edit: references into deleted lines or pushed off the sheet become #REF!, ranges are clipped
  // or grown. With `apply` false only the outcome is computed and nothing changes. On a change the
  // record's Text is cleared rather than printed: the parser holds the expression, and
  // ReadFormula (and the next calculation) print it when it is asked for. Raises ETabulo when
  // the formula text does not parse (before anything changes).
  virtual TsRowColFixResult FixRowColReferences(TsWorksheet& sheet, TsFormula& formula,
                                                const TsRowColEdit& edit, bool apply);
};

// The process-wide engine; nullptr until the formula library installs it.
void SetFormulaEngine(TsFormulaEngine* engine);
TsFormulaEngine* GetFormulaEngine();

}  // namespace cellora
