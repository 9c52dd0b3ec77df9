#include "formula/calculation.h"

#include <fmt/printf.h>

#include <vector>

#include "base/exceptions.h"
#include "base/messages.h"
#include "formula/arrays.h"
#include "formula/calc_context.h"
#include "formula/parser.h"
#include "model/workbook.h"
#include "model/worksheet.h"

namespace cellora {

namespace {

// Thrown to abandon an evaluation whose dependency must be calculated first from the work stack.
struct TsDependencySignal {
  TsWorksheet* Sheet;
  TsFormula* Formula;
};

// Evaluation nesting through on-demand calculation: the sum of the tree depths of the formulas
// being evaluated recursively, and their number. Beyond the budget, dependencies go to the
// explicit stack instead.
constexpr uint32_t kNestedDepthBudget = 2048;
constexpr uint32_t kMaxNestedFormulas = 96;

struct TsCalcContext {
  uint32_t NestedDepth = 0;
  uint32_t NestedCount = 0;
  int Drivers = 0;
  bool Suspending = false;
};
TsCalcContext g_ctx;

std::string CircularMessage(const TsFormula& f) {
  return fmt::sprintf(msg::kCircularReference, GetCellString(f.Row, f.Col, rfAllRelative));
}

const TsFormula* g_current = nullptr;
TsWorksheet* g_currentSheet = nullptr;

class TsCurrentFormulaScope {
 public:
  TsCurrentFormulaScope(TsWorksheet& sheet, const TsFormula& f)
      : saved_(g_current), savedSheet_(g_currentSheet) {
    g_current = &f;
    g_currentSheet = &sheet;
  }
  ~TsCurrentFormulaScope() {
    g_current = saved_;
    g_currentSheet = savedSheet_;
  }
  TsCurrentFormulaScope(const TsCurrentFormulaScope&) = delete;
  TsCurrentFormulaScope& operator=(const TsCurrentFormulaScope&) = delete;

 private:
  const TsFormula* saved_;
  TsWorksheet* savedSheet_;
};

void CalcOne(TsWorksheet& sheet, TsFormula& f) {
  TsSpreadsheetParser& parser = FormulaParser(sheet, f);
  TsCurrentFormulaScope current(sheet, f);
  f.CalcState = csCalculating;
  TsExpressionResult result;
  parser.EvaluateInto(result);
  if (f.Text.empty()) f.Text = parser.Expression(fdExcelA1);
  StoreFormulaResult(sheet, f, result);
  f.CalcState = csCalculated;
}

// Calculates `f` and, first, every formula its evaluation turns out to need.
void RunDriver(TsWorksheet& sheet, TsFormula& f) {
  TsCalcContext saved = g_ctx;
  g_ctx.NestedDepth = 0;
  g_ctx.NestedCount = 0;
  g_ctx.Suspending = false;
  ++g_ctx.Drivers;
  struct TRestore {
    TsCalcContext& ctx;
    TsCalcContext saved;
    ~TRestore() { ctx = saved; }
  } restore{g_ctx, saved};
  std::vector<std::pair<TsWorksheet*, TsFormula*>> stack;
  stack.emplace_back(&sheet, &f);
  while (!stack.empty()) {
    auto [s, g] = stack.back();
    try {
      CalcOne(*s, *g);
      stack.pop_back();
    } catch (const TsDependencySignal& d) {
      g_ctx.Suspending = false;
      g_ctx.NestedDepth = 0;
      g_ctx.NestedCount = 0;
      d.Formula->CalcState = csCalculating;  // an ancestor of everything pushed after it
      stack.emplace_back(d.Sheet, d.Formula);
    }
  }
}

// Undoes the bookkeeping of one recursive on-demand calculation; when the evaluation is
// abandoned for the work stack, the formula is left to be calculated again later.
class TsNestedCalcGuard {
 public:
  TsNestedCalcGuard(TsFormula& f, uint32_t depth) : f_(f), depth_(depth) {
    g_ctx.NestedDepth += depth;
    ++g_ctx.NestedCount;
  }
  ~TsNestedCalcGuard() {
    g_ctx.NestedDepth -= depth_;
    --g_ctx.NestedCount;
    if (g_ctx.Suspending) f_.CalcState = csNotCalculated;
  }
  TsNestedCalcGuard(const TsNestedCalcGuard&) = delete;
  TsNestedCalcGuard& operator=(const TsNestedCalcGuard&) = delete;

 private:
  TsFormula& f_;
  uint32_t depth_;
};

void StoreCellCopy(TsWorksheet& sheet, PCell cell, const TsExpressionResult& r) {
  TsWorksheet* source = nullptr;
  TsWorkbook& book = sheet.Book();
  if (!r.CellSheetName.empty()) source = book.GetWorksheetByName(r.CellSheetName);
  else source = r.Worksheet ? r.Worksheet : &sheet;
  if (!source) return sheet.WriteErrorValue(cell, errIllegalRef);
  const TCell* src = r.CellResolved && r.Worksheet == source ? r.CellPtr
                                                             : source->FindCell(r.CellRow, r.CellCol);
  if (!src || src->ContentType == cctEmpty) return sheet.WriteNumber(cell, 0.0);
  switch (src->ContentType) {
    case cctNumber: return sheet.WriteNumber(cell, src->NumberValue);
    case cctDateTime: return sheet.WriteDateTime(cell, src->DateTimeValue);
    case cctBool: return sheet.WriteBoolValue(cell, src->BoolValue);
    case cctError: return sheet.WriteErrorValue(cell, src->ErrorValue);
    case cctUTF8String: {
      std::string text(src->UTF8StringValue());  // the source may be this very cell
      return sheet.WriteText(cell, text);
    }
    default: return sheet.WriteBlank(cell, true);
  }
}

}  // namespace

TsSpreadsheetParser& FormulaParser(TsWorksheet& sheet, TsFormula& formula) {
  if (formula.Parser) {
    if (auto* p = dynamic_cast<TsSpreadsheetParser*>(formula.Parser.get())) return *p;
  }
  if (formula.Text.empty()) throw ECalcEngine(msg::kNoFormulaSpecified);
  auto parser = std::make_unique<TsSpreadsheetParser>(&sheet);
  parser->AddDefinedNames();
  parser->SetExpression(formula.Text, fdExcelA1);
  TsSpreadsheetParser& ref = *parser;
  formula.Parser = std::move(parser);
  return ref;
}

bool CurrentFormulaCell(uint32_t& row, uint32_t& col) {
  if (!g_current) return false;
  row = g_current->Row;
  col = g_current->Col;
  return true;
}

TsWorksheet* CurrentFormulaSheet() { return g_current ? g_currentSheet : nullptr; }

void StoreFormulaResult(TsWorksheet& sheet, TsFormula& formula, const TsExpressionResult& r) {
  PCell cell = sheet.GetCell(formula.Row, formula.Col);
  TsFormulaLockGuard lock(sheet.Book());
  switch (r.ResultType) {
    case rtEmpty: sheet.WriteBlank(cell, true); break;
    case rtBoolean: sheet.WriteBoolValue(cell, r.BoolValue); break;
    case rtInteger: sheet.WriteNumber(cell, static_cast<double>(r.IntValue)); break;
    case rtFloat: sheet.WriteNumber(cell, r.FloatValue); break;
    case rtDateTime: sheet.WriteDateTime(cell, r.DateTimeValue); break;
    case rtString: sheet.WriteText(cell, r.StrValue); break;
    case rtHyperlink: {
      std::string_view v = r.StrValue;
      size_t p = v.find(kHyperlinkSeparator);
      std::string target(p == std::string_view::npos ? v : v.substr(0, p));
      std::string text(p == std::string_view::npos ? v : v.substr(p + kHyperlinkSeparator.size()));
      sheet.WriteHyperlink(cell, target);
      sheet.WriteText(cell, text);
      break;
    }
    case rtError: sheet.WriteErrorValue(cell, r.ErrorValue); break;
    case rtCell: StoreCellCopy(sheet, cell, r); break;
    // A range gives the cell in the formula's row or column, an array its first value.
    case rtCellRange: {
      TsExpressionResult v;
      v.Worksheet = r.Worksheet;
      TsCurrentFormulaScope current(sheet, formula);
      if (ImplicitIntersection(r, v)) StoreCellCopy(sheet, cell, v);
      else sheet.WriteErrorValue(cell, errWrongType);
      break;
    }
    case rtArray: case rtUnion: {
      TsExpressionResult v = r;
      FirstValue(v);
      StoreFormulaResult(sheet, formula, v);
      break;
    }
    default: break;
  }
}

void EnsureFormulaCalculated(TsWorksheet& sheet, TsFormula& formula) {
  if (formula.CalcState == csCalculated) return;
  if (formula.CalcState == csCalculating) throw ECalcEngine(CircularMessage(formula));
  if (sheet.Book().Options.Contains(boIgnoreFormulas)) return;
  if (g_ctx.Drivers == 0) return RunDriver(sheet, formula);
  uint32_t depth = FormulaParser(sheet, formula).TreeDepth() + 1;
  if (g_ctx.NestedDepth + depth > kNestedDepthBudget || g_ctx.NestedCount >= kMaxNestedFormulas) {
    g_ctx.Suspending = true;
    throw TsDependencySignal{&sheet, &formula};
  }
  TsNestedCalcGuard guard(formula, depth);
  CalcOne(sheet, formula);
}

void EnsureRangeCalculated(TsWorksheet& sheet, uint32_t row1, uint32_t col1, uint32_t row2,
                           uint32_t col2) {
  if (sheet.Formulas.Empty()) return;
  TsFormulaEnumerator e(sheet.Formulas, row1, col1, row2, col2, false);
  while (e.MoveNext()) {
    TsFormula* f = e.Current();
    if (f->CalcState != csCalculated) EnsureFormulaCalculated(sheet, *f);
  }
}

void CalcFormulaAndPrecedents(TsWorksheet& sheet, TsFormula& formula) {
  if (sheet.Book().Options.Contains(boIgnoreFormulas)) return;
  if (formula.Text.empty() && !formula.Parser) throw ECalcEngine(msg::kNoFormulaSpecified);
  RunDriver(sheet, formula);
}

void CalcFormula(TsWorksheet& sheet, TsFormula& formula) {
  TsWorkbook& book = sheet.Book();
  if (book.Options.Contains(boIgnoreFormulas)) return;
  if (formula.Text.empty() && !formula.Parser) throw ECalcEngine(msg::kNoFormulaSpecified);
  {
    // Results stored here do not each start a workbook calculation; one follows below.
    if (!book.IsCalculating()) CalcContextOf(book).BeginCalculationPass();
    TsCalcGuard calc(book);
    RunDriver(sheet, formula);
  }
  if (book.Options.Contains(boAutoCalc) && !book.IsCalculating() && !book.IsReading())
    CalcFormulas(book);
}

void CalcFormulas(TsWorkbook& book) {
  if (book.Options.Contains(boIgnoreFormulas)) return;
  CalcContextOf(book).BeginCalculationPass();
  TsCalcGuard calc(book);
  for (int32_t i = 0; i < book.GetWorksheetCount(); ++i)
    for (TsFormula* f : book.GetWorksheetByIndex(i)->Formulas) f->CalcState = csNotCalculated;
  for (int32_t i = 0; i < book.GetWorksheetCount(); ++i) {
    TsWorksheet& sheet = *book.GetWorksheetByIndex(i);
    for (TsFormula* f : sheet.Formulas)
      if (f->CalcState == csNotCalculated) RunDriver(sheet, *f);
  }
}

}  // namespace cellora
