// What the model needs from the formula engine.
// The worksheet stores formulas as text and calls the engine to parse, print and calculate them;
// the engine needs the worksheet to evaluate references. The model declares this interface and
// the formula library implements and installs it (InstallFormulaEngine in formula/), which breaks
// the dependency cycle between the two libraries.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace cellora {

class TsWorksheet;
class TsWorkbook;
struct TsFormula;

enum TsFormulaDialect : uint8_t { fdExcelA1, fdExcelR1C1, fdOpenDocument, fdLocalized };

// A parsed formula, owned by its formula record. The engine's parser derives from it.
class TsParsedFormula {
 public:
  virtual ~TsParsedFormula() = default;
};

class TsFormulaEngine {
 public:
  virtual ~TsFormulaEngine() = default;

  struct TParseResult {
    std::string TextA1;                       // the formula in the stored dialect, without "="
    std::unique_ptr<TsParsedFormula> Parser;  // kept by the formula record for calculation
    bool RefersToOtherSheets = false;         // drives cf3dFormula
  };

  // Parses `text` (no leading "=") written in `dialect` for cell (row, col) of `sheet`.
  // R1C1 texts are relative to that cell. Throws EExprParser/EExprScanner on a syntax error.
  virtual TParseResult ParseFormula(TsWorksheet& sheet, uint32_t row, uint32_t col,
                                    std::string_view text, TsFormulaDialect dialect) = 0;

  // Renders a stored formula in another dialect.
  virtual std::string FormulaAsString(TsWorksheet& sheet, const TsFormula& formula,
                                      TsFormulaDialect dialect) = 0;

  // Calculates one formula of `sheet` and stores its result in its cell.
  virtual void CalcFormula(TsWorksheet& sheet, TsFormula& formula) = 0;

  // Calculates every formula of the workbook.
  virtual void CalcFormulas(TsWorkbook& book) = 0;
};

// The process-wide engine; nullptr until the formula library installs it.
void SetFormulaEngine(TsFormulaEngine* engine);
TsFormulaEngine* GetFormulaEngine();

}  // namespace cellora
