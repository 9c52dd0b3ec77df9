// libFuzzer target for the formula parser and evaluator: the input is a formula typed into a
// cell of a small sheet; it must parse or fail with a parser error, and whatever parses must
// calculate (to a value or an error value) and print back to a text that parses again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/exceptions.h"
#include "formula/formula_engine.h"
#include "formula/parser.h"
#include "model/workbook.h"
#include "model/worksheet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace cellora;
  static const bool installed = [] {
    InstallFormulaEngine();
    return true;
  }();
  (void)installed;
  if (size > 4096) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  TsWorkbook book;
  TsWorksheet* sheet = book.AddWorksheet("Sheet1");
  TsWorksheet* other = book.AddWorksheet("Other");
  for (uint32_t r = 0; r < 5; ++r) {
    sheet->WriteNumber(r, 0, r + 1.5);
    sheet->WriteText(r, 1, "t" + std::to_string(r));
    other->WriteNumber(r, 0, -double(r));
  }
  sheet->WriteBoolValue(5, 0, true);
  try {
    sheet->WriteFormula(sheet->GetCell(6, 2), text);
  } catch (const ETabulo&) {
    return 0;
  }
  try {
    book.CalcFormulas();
  } catch (const ETabulo&) {
  }
  const std::string printed = sheet->ReadFormula(sheet->FindCell(6, 2));
  if (printed.empty()) return 0;
  try {
    TsSpreadsheetParser again(sheet);
    again.SetExpression(printed[0] == '=' ? printed.substr(1) : printed);
  } catch (const ETabulo&) {
    std::abort();  // a formula we accepted must read back from its saved text
  }
  return 0;
}
