// The formula library's side of the model/engine link: parsing, printing, reference
// maintenance and calculation for the worksheet and workbook.
#pragma once

#include "model/formula_engine_link.h"

namespace cellora {

class TsCelloraFormulaEngine : public TsFormulaEngine {
 public:
  TParseResult ParseFormula(TsWorksheet& sheet, uint32_t row, uint32_t col, std::string_view text,
                            TsFormulaDialect dialect) override;
  TParseResult KeepUnreadable(TsWorksheet& sheet, std::string_view text,
                              TsFormulaDialect dialect) override;
  std::string FormulaAsString(TsWorksheet& sheet, const TsFormula& formula,
                              TsFormulaDialect dialect) override;
  void CalcFormula(TsWorksheet& sheet, TsFormula& formula) override;
  void CalcFormulas(TsWorkbook& book) override;
  TParseResult CopyFormula(TsWorksheet& source, const TsFormula& formula, TsWorksheet& dest,
                           uint32_t destRow, uint32_t destCol) override;
  bool FixRemovedSheet(TsWorksheet& sheet, TsFormula& formula, int32_t removedIndex) override;
  bool FixMovedCell(TsWorksheet& sheet, TsFormula& formula, const TsWorksheet& movedSheet,
                    uint32_t fromRow, uint32_t fromCol, uint32_t toRow, uint32_t toCol) override;
  bool FixMovedBlock(TsWorksheet& sheet, TsFormula& formula, const TsWorksheet& movedSheet,
                     const TsCellRange& area, const TsWorksheet& toSheet, int64_t dRow,
                     int64_t dCol, bool apply) override;
  bool FixReferences(TsWorksheet& sheet, TsFormula& formula, const TsWorksheet& editedSheet,
                     uint32_t index, bool isRow, bool isDelete) override;
  TsRowColFixResult FixRowColReferences(TsWorksheet& sheet, TsFormula& formula,
                                        const TsRowColEdit& edit, bool apply) override;
};

// Installs the engine for the model and registers the built-in functions; calling it again
// does nothing. The program calls it once at start-up, before any formula is parsed.
void InstallFormulaEngine();

}  // namespace cellora
