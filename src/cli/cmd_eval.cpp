// cellora-cli eval [--set CELL=VALUE]... FORMULA: calculates one formula on a scratch sheet.
#include <fmt/core.h>

#include <string>
#include <vector>

#include "base/exceptions.h"
#include "cli_ai.h"
#include "cli_commands.h"
#include "formula/calculation.h"
#include "formula/formula_engine.h"
#include "formula/parser.h"
#include "model/cell_references.h"
#include "model/workbook.h"
#include "model/worksheet.h"

namespace cellora::cli {

namespace {

// Usage text shared by --help, which prints it to out and exits 0, and by every argument error,
// which prints it to err.
constexpr const char* kEvalUsage =
    "Usage: cellora-cli eval [--set CELL=VALUE]... [--no-defer] [--config INI] FORMULA\n"
    "  Prints the value of FORMULA (for example '=1+2*3') on a scratch sheet.\n"
    "  --set A1=2     puts a value (or, beginning with \"=\", a formula) into a cell first\n"
    "  --no-defer     lets the AI functions ask their services (deferred by default)\n"
    "  --config INI   reads the AI settings from INI instead of the per-user configuration\n";

// Prints the specific problem and then the usage; exit code 2 marks bad arguments, while 1 is kept
// for failures during assignment or evaluation.
int EvalUsage(FILE* err, const std::string& what) {
  fmt::print(err, "cellora-cli eval: {}\n{}", what, kEvalUsage);
  return 2;
}

// The value as the cell would show it after calculation.
std::string ShowResult(const TsExpressionResult& r) {
  TsExpressionResult v;
  // Only the type of v, the result after DereferenceCell, chooses the text below; r itself is
  // never inspected.
  DereferenceCell(r, v);
  switch (v.ResultType) {
    // An empty result prints as 0, the way a formula pointing at a blank cell would show.
    case rtEmpty: return "0";
    case rtBoolean: return v.BoolValue ? "TRUE" : "FALSE";
    case rtInteger: return std::to_string(v.IntValue);
    case rtFloat: case rtDateTime: return FloatToGeneralText(v.FloatValue);
    case rtError: return GetErrorValueStr(v.ErrorValue);
    // A range that reaches the top level is not listed; it prints the wrong-type error text.
    case rtCellRange: return GetErrorValueStr(errWrongType);
    default: return ResultToString(v);
  }
}

bool ApplySet(TsWorksheet& sheet, const std::string& assignment) {
  // Splits at the first '=', so "A1==B1" writes the formula "=B1" into A1, and "A1=" writes an
  // empty string.
  size_t eq = assignment.find('=');
  if (eq == std::string::npos) return false;
  uint32_t row, col;
  if (!ParseCellString(assignment.substr(0, eq), row, col)) return false;
  std::string value = assignment.substr(eq + 1);
  // Only a leading '=' makes the value a formula; everything else goes through the string writer.
  if (!value.empty() && value[0] == '=') sheet.WriteFormula(row, col, value);
  else sheet.WriteCellValueAsString(row, col, value);
  return true;
}

}  // namespace

int RunEval(const std::vector<std::string>& arguments, FILE* out, FILE* err) {
  InstallFormulaEngine();
  // Copied so TakeAIOptions can remove its options, leaving --set, --help and the formula for the
  // loop below.
  std::vector<std::string> args = arguments;
  TAIOptions aiOptions;
  if (std::string problem = TakeAIOptions(args, aiOptions); !problem.empty()) return EvalUsage(err, problem);
  TCliAIHost ai(aiOptions);
  TsWorkbook book;
  ai.SetWorkbook(&book);
  TsWorksheet& sheet = *book.AddWorksheet("Sheet1");
  std::string formula;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--set") {
      if (i + 1 >= args.size()) return EvalUsage(err, "--set needs CELL=VALUE");
      try {
        // ++i consumes the CELL=VALUE argument so the loop does not read it again as the formula.
        if (!ApplySet(sheet, args[++i])) return EvalUsage(err, "invalid assignment '" + args[i] + "'");
      } catch (const ETabulo& e) {
        fmt::print(err, "cellora-cli eval: {}\n", e.what());
        return 1;
      }
    } else if (a == "--help" || a == "-h") {
      fmt::print(out, "{}", kEvalUsage);
      return 0;
    } else if (!formula.empty()) {
      // Any argument not matched above counts as the formula, so a second such argument is
      // rejected.
      return EvalUsage(err, "more than one formula");
    } else {
      formula = a;
    }
  }
  if (formula.empty()) return EvalUsage(err, "missing formula");
  try {
    // The book is calculated first, so formulas placed by --set have values before FORMULA is
    // evaluated against the sheet.
    CalcFormulas(book);
    TsSpreadsheetParser parser(&sheet);
    parser.AddDefinedNames();
    parser.SetExpression(formula, fdExcelA1);
    TsExpressionResult result = parser.Evaluate();
    fmt::print(out, "{}\n", ShowResult(result));
    return 0;
  } catch (const ETabulo& e) {
    fmt::print(err, "cellora-cli eval: {}\n", e.what());
    return 1;
  }
}

}  // namespace cellora::cli
