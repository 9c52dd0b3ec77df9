// Finding cells of a workbook by their displayed text, formula text or comment — substring,
// whole cell or regular expression, with or without letter case — cell by cell in a chosen order
// through the workbook, a sheet, a column, a row or a selection; and planning replacements.
//
// The engine itself changes nothing but the selection (the found cell becomes the active one).
// Replace collects the changes it would make as TsCellReplacement records, asking the
// confirmation handler per cell; the edit layer's TsReplaceCommand applies them as one undo step.
// Collecting first and applying afterwards means a replacement that still matches is never
// found again.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/set.h"
#include "base/types.h"
#include "model/cells.h"

namespace cellora {

class TsWorkbook;
class TsWorksheet;

enum TsSearchOption : uint8_t {
  ssoEntireCell,         // the whole text must match
  ssoMatchCase,
  ssoRegularExpression,  // PCRE2 syntax
  ssoAlongRows,          // along a row before the next row (else down a column first)
  ssoBackward,
  ssoContinueAtEnd,      // wrap around at the end (start) of the search area
  ssoStartAtBoundary,    // start at the beginning (end) of the area instead of the active cell
  ssoInComments,         // match the cell's comment instead of its text
  ssoInFormulas          // a formula cell is matched by its formula text ("=SUM(A1)")
};
using TsSearchOptions = TSet<TsSearchOption, uint32_t>;

enum TsSearchWithin : uint32_t {
  swWorkbook,   // every sheet
  swWorksheet,  // the active sheet
  swColumn,     // the active cell's column
  swRow,        // the active cell's row
  swSelection   // TsSearchParams::Ranges of the active sheet (its selection when empty)
};

struct TsSearchParams {
  std::string SearchText;
  TsSearchOptions Options;
  TsSearchWithin Within = swWorksheet;
  TsCellRangeArray Ranges;  // with swSelection
};

enum TsReplaceOption : uint8_t {
  rpoEntireCell,  // the whole cell gets the replacement text
  rpoReplaceAll,
  rpoConfirm      // ask OnConfirmReplacement before each replacement
};
using TsReplaceOptions = TSet<TsReplaceOption, uint32_t>;

struct TsReplaceParams {
  std::string ReplaceText;
  TsReplaceOptions Options;
};

enum TsConfirmReplacementResult : uint8_t { crReplace, crSkip, crAbort };

// What a replacement changes in a cell.
enum TsReplaceKind : uint8_t {
  rkValue,    // the value, entered as typed text (type detection as in a cell)
  rkFormula,  // the formula text, in the localized dialect, with its "="
  rkComment   // the comment; an empty text removes it
};

// One planned change; small, since a replace-all may plan a million of them.
struct TsCellReplacement {
  int32_t Sheet = 0;  // index in the workbook
  uint32_t Row = 0, Col = 0;
  TsReplaceKind Kind = rkValue;
  TsCellText NewText;
};

class TsSearchEngine {
 public:
  using TConfirmEvent =
      std::function<void(TsSearchEngine& engine, TsWorksheet& sheet, uint32_t row, uint32_t col,
                         const std::string& searchText, const std::string& replaceText,
                         TsConfirmReplacementResult& answer)>;

  explicit TsSearchEngine(TsWorkbook& book);
  ~TsSearchEngine();
  TsSearchEngine(const TsSearchEngine&) = delete;
  TsSearchEngine& operator=(const TsSearchEngine&) = delete;

  // Searches from the start position (the active cell, or the area's boundary with
  // ssoStartAtBoundary), examining that position first. On success the position is the found
  // cell, which becomes the active cell of the active sheet; on failure sheet is nullptr and row
  // and col are UNASSIGNED_ROW_COL_INDEX. An invalid expression raises ETabulo.
  bool FindFirst(const TsSearchParams& params, TsWorksheet*& sheet, uint32_t& row, uint32_t& col);
  // Searches from the position after the given one. A search that wraps around reaches the
  // given position last.
  bool FindNext(const TsSearchParams& params, TsWorksheet*& sheet, uint32_t& row, uint32_t& col);

  // Plans replacements: the first match from the start position, or with rpoReplaceAll every
  // match from there to the end of the area (all of it with ssoContinueAtEnd or
  // ssoStartAtBoundary), each cell once. The plan replaces any earlier one. True when at least
  // one change is planned; the position is the last cell found.
  bool Replace(const TsSearchParams& searchParams, const TsReplaceParams& replaceParams,
               TsWorksheet*& sheet, uint32_t& row, uint32_t& col);
  // Plans the replacement of one found cell with the current parameters (after confirmation
  // with rpoConfirm); true when a change was planned. A formula cell is changed only when the
  // search covers formulas; a cell whose text would stay the same is not changed.
  bool ExecReplace(TsWorksheet* sheet, uint32_t row, uint32_t col);

  const std::vector<TsCellReplacement>& Replacements() const { return replacements_; }
  std::vector<TsCellReplacement> TakeReplacements();
  // Formula cells matched by their value and left alone (the search did not cover formulas).
  size_t SkippedFormulas() const { return skippedFormulas_; }
  // A confirmation answered crAbort.
  bool Aborted() const { return aborted_; }

  // Whether the cell matches the current parameters (those of the last find).
  bool CellMatches(TsWorksheet& sheet, const TCell* cell);

  TConfirmEvent OnConfirmReplacement;

 private:
  struct TArea {
    TsWorksheet* Sheet;
    TsCellRange Rect;
  };
  class TMatcher;

  void Prepare(const TsSearchParams& params);
  std::vector<TArea> Areas() const;
  bool Walk(bool fromBoundary, bool inclusive, TsWorksheet* sheet, uint32_t row, uint32_t col,
            const std::function<bool(TsWorksheet&, TCell*)>& visit);
  bool Search(bool fromBoundary, bool inclusive, TsWorksheet*& sheet, uint32_t& row, uint32_t& col);
  // The text a match is looked for in; false when the cell has none.
  bool CellText(TsWorksheet& sheet, const TCell* cell, std::string& text);
  void Select(TsWorksheet* sheet, uint32_t row, uint32_t col);

  TsWorkbook& book_;
  TsSearchParams search_;
  TsReplaceParams replace_;
  std::unique_ptr<TMatcher> matcher_;
  std::vector<TsCellReplacement> replacements_;
  size_t skippedFormulas_ = 0;
  bool aborted_ = false;
  bool asked_ = false;  // the last ExecReplace asked for confirmation
  std::string buffer_, newText_;
};

}  // namespace cellora
