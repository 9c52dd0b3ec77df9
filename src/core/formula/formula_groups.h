// Formula groups: the formulas of a sheet that have the same relative (R1C1) form, such as a
// formula filled down a column or an XLSX shared formula, share one parsed tree. Each formula
// keeps a handle with the distance to the cell the tree was parsed for (TsFormulaTree); its
// relative references move by that distance when it is evaluated or printed.
//
// The workbook's calculation context keeps, per relative form, the tree last parsed for it; a
// formula parsed later with the same form takes that tree instead of its own. A tree is never
// changed in place once offered: reference maintenance (inserted rows, moved cells, removed
// sheets) first gives the formula its own copy (OwnFormulaParser), so an edit splits a group
// where it touches it and the other formulas keep theirs. Trees reading other sheets are not
// shared, since sheet positions change under them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "model/formula_engine_link.h"

namespace cellora {

class TsWorksheet;
class TsSpreadsheetParser;
struct TsFormula;

class TsFormulaGroups {
 public:
  // The tree for a formula just parsed at (row, col) of `sheet`: the tree of its relative form
  // when the sheet has one, else `parser` itself, which is then offered to the formulas that
  // follow. Trees that cannot be shared come back as the formula's own.
  TsFormulaTree Share(TsWorksheet& sheet, uint32_t row, uint32_t col,
                      std::unique_ptr<TsSpreadsheetParser> parser);

 private:
  struct TEntry {
    std::weak_ptr<TsParsedFormula> Tree;
    const TsWorksheet* Sheet = nullptr;
    uint32_t Row = 0, Col = 0;  // the cell the tree was parsed for
    // The tree's relative form, kept from its first match on: formulas of a group compare with
    // it instead of printing the tree again; a form nobody else has keeps no copy.
    std::unique_ptr<std::string> Form;
  };
  std::unordered_map<uint64_t, TEntry> entries_;  // by hash of sheet and relative form
  size_t addedSincePurge_ = 0;
};

// Whether a parsed tree may be shared by the formulas of a group.
bool CanShareTree(const TsSpreadsheetParser& parser);

// The tree of `source` (a parsed formula of `sheet`) for the same formula copied to (row, col),
// as files share one formula over a range, without parsing it again; empty when the tree cannot
// be shared or a relative reference would leave the sheet (a copy printed and parsed is #REF!).
TsFormulaTree ShareCopiedTree(const TsFormula& source, uint32_t row, uint32_t col);

// The formula's tree, to change or to read coordinates from: a tree shared with other formulas,
// shifted, or offered to later ones is replaced by the formula's own copy first.
TsSpreadsheetParser& OwnFormulaParser(TsWorksheet& sheet, TsFormula& formula);

// The formula printed in `dialect` (not R1C1) from its tree, shifted for its own cell.
std::string FormulaTreeText(TsSpreadsheetParser& parser, const TsFormula& formula,
                            TsFormulaDialect dialect);

}  // namespace cellora
