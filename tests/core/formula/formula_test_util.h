// A small workbook fixture for formula tests: formulas are written and calculated through the
// worksheet like the program does, and results are read back as display-style texts.
#pragma once

#include <string>

#include "formula/expression_result.h"
#include "formula/formula_engine.h"
#include "model/cell_references.h"
#include "model/workbook.h"
#include "model/worksheet.h"

namespace cellora::test {

// "7", "\"text\"", "TRUE", "#DIV/0!", "<empty>" or "<none>" for a missing cell.
inline std::string ShowCell(const TsWorksheet& sheet, uint32_t row, uint32_t col) {
  const TCell* c = sheet.FindCell(row, col);
  if (!c) return "<none>";
  switch (c->ContentType) {
    case cctNumber: return FloatToGeneralText(c->NumberValue);
    case cctDateTime: return "date:" + FloatToGeneralText(c->DateTimeValue);
    case cctUTF8String: return "\"" + std::string(c->UTF8StringValue()) + "\"";
    case cctBool: return c->BoolValue ? "TRUE" : "FALSE";
    case cctError: return GetErrorValueStr(c->ErrorValue);
    default: return "<empty>";
  }
}

class TFormulaBook {
 public:
  TFormulaBook() {
    InstallFormulaEngine();
    Sheet = Book.AddWorksheet("Sheet1");
  }
  // Writes `formula` into (row, col) of `sheet` (Sheet1 by default), calculates the workbook and
  // returns the cell's value.
  std::string Eval(const std::string& formula, uint32_t row = 99, uint32_t col = 25,
                   TsWorksheet* sheet = nullptr) {
    TsWorksheet* s = sheet ? sheet : Sheet;
    s->WriteFormula(row, col, formula);
    Book.CalcFormulas();
    return ShowCell(*s, row, col);
  }
  void Set(const std::string& a1, double v, TsWorksheet* sheet = nullptr) {
    uint32_t r, c;
    ParseCellString(a1, r, c);
    (sheet ? sheet : Sheet)->WriteNumber(r, c, v);
  }
  void SetText(const std::string& a1, const std::string& v, TsWorksheet* sheet = nullptr) {
    uint32_t r, c;
    ParseCellString(a1, r, c);
    (sheet ? sheet : Sheet)->WriteText(r, c, v);
  }
  void SetBool(const std::string& a1, bool v) {
    uint32_t r, c;
    ParseCellString(a1, r, c);
    Sheet->WriteBoolValue(r, c, v);
  }
  void SetFormula(const std::string& a1, const std::string& f, TsWorksheet* sheet = nullptr) {
    uint32_t r, c;
    ParseCellString(a1, r, c);
    (sheet ? sheet : Sheet)->WriteFormula(r, c, f);
  }
  std::string Show(const std::string& a1, TsWorksheet* sheet = nullptr) const {
    uint32_t r, c;
    ParseCellString(a1, r, c);
    return ShowCell(sheet ? *sheet : *Sheet, r, c);
  }

  TsWorkbook Book;
  TsWorksheet* Sheet;
};

}  // namespace cellora::test
