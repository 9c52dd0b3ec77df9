#include "formula/calculation.h"

#include <fmt/printf.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "base/exceptions.h"
#include "base/messages.h"
#include "formula/arrays.h"
#include "formula/calc_context.h"
#include "formula/formula_groups.h"
#include "formula/parser.h"
#include "model/workbook.h"
#include "numformat/date_time.h"
#include "model/worksheet.h"

namespace cellora {

namespace {

// Thrown to abandon an evaluation whose dependency must be calculated first from the work stack.
struct TsDependencySignal {
  TsWorksheet* Sheet;
  TsFormula* Formula;
  // The formulas evaluated recursively between the driver's and the one needing Formula: they
  // wait on the work stack too, where cycle detection finds them.
  std::vector<std::pair<TsWorksheet*, TsFormula*>> Waiting;
};

// Evaluation nesting through on-demand calculation: the sum of the tree depths of the formulas
// being evaluated recursively, and their number. Beyond the budget, dependencies go to the
// explicit stack instead.
constexpr uint32_t kNestedDepthBudget = 2048;
constexpr uint32_t kMaxNestedFormulas = 96;

using TsDriverState = TsCalcContext::TsDriverState;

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

// Keeps a formula on the chain of formulas being evaluated while it is.
class TsChainScope {
 public:
  TsChainScope(TsCalcContext& ctx, TsWorksheet& sheet, TsFormula& f) : ctx_(ctx) {
    ctx_.Chain.emplace_back(&sheet, &f);
  }
  ~TsChainScope() { ctx_.Chain.pop_back(); }
  TsChainScope(const TsChainScope&) = delete;
  TsChainScope& operator=(const TsChainScope&) = delete;

 private:
  TsCalcContext& ctx_;
};

std::string QualifiedCell(const TsWorksheet& sheet, const TsFormula& f) {
  return sheet.Name() + "!" + GetCellString(f.Row, f.Col, rfAllRelative);
}

// At most this many circular references are logged per calculation pass.
constexpr size_t kMaxCycleLogs = 100;

void StoreText(TsWorksheet& sheet, PCell cell, std::string_view text);

// The result of an array formula over its target: element by element (a single row, column or
// value repeats; beyond a smaller array the cells get #N/A). The formula's own cell takes the
// first element; the other cells of the target hold values only.
void StoreArrayResult(TsWorksheet& sheet, TsFormula& f, const TsExpressionResult& r) {
  TsErrorValue error = errOK;
  TsExpressionResult value = r;
  if (value.ResultType == rtCell) FirstValue(value);
  TsArrayPtr array = ToArray(value, error);
  if (!array) {
    TsExpressionResult e;
    MakeErrorResult(e, error);
    return StoreFormulaResult(sheet, f, e);
  }
  const TsArrayItem missing = TsArrayItem::OfError(errArgError);
  TsFormulaLockGuard lock(sheet.Book());
  for (uint32_t i = 0; i < f.ArrayRows; ++i) {
    for (uint32_t j = 0; j < f.ArrayCols; ++j) {
      const TsArrayItem& item = BroadcastItem(*array, i, j, missing);
      TsExpressionResult v;
      if (item.Type == rtEmpty) MakeFloatResult(v, 0);  // an empty element shows as 0
      else ItemToResult(item, v);
      if (i == 0 && j == 0) {
        StoreFormulaResult(sheet, f, v);
        continue;
      }
      const uint64_t row = uint64_t{f.Row} + i, col = uint64_t{f.Col} + j;
      if (row > UINT32_MAX - 1 || col > UINT32_MAX - 1) continue;
      PCell cell = sheet.GetCell(static_cast<uint32_t>(row), static_cast<uint32_t>(col));
      if (sheet.HasFormula(cell)) continue;  // never overwrite another formula
      switch (v.ResultType) {
        case rtBoolean: sheet.WriteBoolValue(cell, v.BoolValue); break;
        case rtFloat: sheet.WriteNumber(cell, v.FloatValue); break;
        case rtString: StoreText(sheet, cell, v.StrValue); break;
        case rtError: sheet.WriteErrorValue(cell, v.ErrorValue); break;
        default: sheet.WriteBlank(cell, true); break;
      }
    }
  }
}

// A formula being evaluated is needed again: the formulas of the chain from it to the formula
// asking for it form a cycle. They are remembered (and logged); the reading goes on with the
// cell's present value, and each member stores #CIRC! when it finishes, or, with iterative
// calculation, its value, which the iteration then refines.
void NoteCycle(TsWorksheet& sheet, TsFormula& f) {
  TsCalcContext& ctx = CalcContextOf(sheet.Book());
  std::vector<TsCalcContext::TsFormulaAt> members;
  auto same = [&](const TsCalcContext::TsFormulaAt& a) { return a.second == &f; };
  auto inChain = std::find_if(ctx.Chain.begin(), ctx.Chain.end(), same);
  if (inChain != ctx.Chain.end()) {
    members.assign(inChain, ctx.Chain.end());
  } else {
    // Waiting on the driver's work stack: everything above it there waits for it too.
    if (ctx.DriverStack) {
      auto inStack = std::find_if(ctx.DriverStack->begin(), ctx.DriverStack->end(), same);
      members.assign(inStack, ctx.DriverStack->end());
    }
    members.insert(members.end(), ctx.Chain.begin(), ctx.Chain.end());
    if (members.empty()) members.emplace_back(&sheet, &f);
  }
  for (const auto& m : members) {
    if (!ctx.InCycle.insert(m.second).second) continue;
    ctx.CycleMembers.push_back(m);
    if (ctx.CycleLogCount++ < kMaxCycleLogs)
      sheet.Book().AddErrorMsg(fmt::sprintf(msg::kCircularReference, QualifiedCell(*m.first, *m.second)));
  }
}

// Evaluation of a formula's tree: relative references moved by the formula's distance from the
// cell the tree was parsed for, and the tree marked as in use.
class TsTreeEvaluationScope {
 public:
  TsTreeEvaluationScope(TsSpreadsheetParser& parser, const TsFormula& f)
      : parser_(parser), keep_(f.Parser.Pointer()), saved_(parser.ShiftState()) {
    ++parser_.Evaluating;
    if (!f.Parser.IsShifted()) return;
    const int32_t dr = f.Parser.ShareRow(), dc = f.Parser.ShareCol();
    parser_.SetSourceCell(true, dr < 0 ? static_cast<uint32_t>(-int64_t{dr}) : 0,
                          dc < 0 ? static_cast<uint32_t>(-int64_t{dc}) : 0);
    parser_.SetDestCell(true, dr > 0 ? static_cast<uint32_t>(dr) : 0,
                        dc > 0 ? static_cast<uint32_t>(dc) : 0);
  }
  ~TsTreeEvaluationScope() {
    parser_.SetShiftState(saved_);
    --parser_.Evaluating;
  }
  TsTreeEvaluationScope(const TsTreeEvaluationScope&) = delete;
  TsTreeEvaluationScope& operator=(const TsTreeEvaluationScope&) = delete;

 private:
  TsSpreadsheetParser& parser_;
  std::shared_ptr<TsParsedFormula> keep_;  // the tree outlives its evaluation
  TsSpreadsheetParser::TsShiftState saved_;
};

void CalcOne(TsWorksheet& sheet, TsFormula& f) {
  TsSpreadsheetParser* tree = &FormulaParser(sheet, f);
  // A formula of a group whose tree is being evaluated further out (where its calculation could
  // not wait on the work stack) takes its own copy.
  if (tree->Evaluating > 0) tree = &OwnFormulaParser(sheet, f);
  TsSpreadsheetParser& parser = *tree;
  TsWorkbook& book = sheet.Book();
  TsCalcContext& ctx = CalcContextOf(book);
  TsCurrentFormulaScope current(sheet, f);
  TsChainScope chain(ctx, sheet, f);
  f.CalcState = csCalculating;
  TsExpressionResult result;
  try {
    TsTreeEvaluationScope evaluation(parser, f);
    // An array formula reads its ranges as arrays.
    struct TModeScope {
      TsSpreadsheetParser& p;
      bool saved;
      ~TModeScope() { p.ArrayMode = saved; }
    } mode{parser, parser.ArrayMode};
    parser.ArrayMode = f.IsArray();
    parser.EvaluateInto(result);
  } catch (const std::bad_alloc&) {
    // A calculation that needs more memory than there is fails in its cell, not in the program.
    result = TsExpressionResult();
    MakeErrorResult(result, errOverflow);
    book.AddErrorMsg(fmt::sprintf(msg::kCalcOutOfMemory, QualifiedCell(sheet, f)));
  }
  if (f.Text.empty()) f.Text = FormulaTreeText(parser, f, fdExcelA1);
  if (!ctx.InCycle.empty() && !book.CalcSettings.Iterate && ctx.InCycle.count(&f))
    MakeErrorResult(result, errCircularRef);
  if (f.IsArray()) StoreArrayResult(sheet, f, result);
  else StoreFormulaResult(sheet, f, result);
  f.CalcState = csCalculated;
}

// Calculates `f` and, first, every formula its evaluation turns out to need.
void RunDriver(TsWorksheet& sheet, TsFormula& f) {
  TsCalcContext& book = CalcContextOf(sheet.Book());
  TsDriverState& driver = book.Driver;
  TsDriverState saved = driver;
  driver.NestedDepth = 0;
  driver.NestedCount = 0;
  driver.Suspending = false;
  ++driver.Drivers;
  driver.ChainBase = book.Chain.size();
  struct TRestore {
    TsDriverState& ctx;
    TsDriverState saved;
    TsCalcContext& book;
    const std::vector<TsCalcContext::TsFormulaAt>* savedStack;
    ~TRestore() {
      ctx = saved;
      book.DriverStack = savedStack;
    }
  } restore{driver, saved, book, book.DriverStack};
  std::vector<std::pair<TsWorksheet*, TsFormula*>> stack;
  book.DriverStack = &stack;
  auto wait = [&](const TsDependencySignal& d) {
    driver.Suspending = false;
    driver.NestedDepth = 0;
    driver.NestedCount = 0;
    for (auto [ws, w] : d.Waiting) {
      w->CalcState = csCalculating;
      stack.emplace_back(ws, w);
    }
    d.Formula->CalcState = csCalculating;  // an ancestor of everything pushed after it
    stack.emplace_back(d.Sheet, d.Formula);
  };
  // Most formulas finish at the first attempt: the work stack is only built when one waits.
  // While it runs, the formula is on the chain, where cycle detection looks first.
  try {
    CalcOne(sheet, f);
    return;
  } catch (const TsDependencySignal& d) {
    stack.emplace_back(&sheet, &f);
    wait(d);
  }
  while (!stack.empty()) {
    auto [s, g] = stack.back();
    try {
      CalcOne(*s, *g);
      stack.pop_back();
    } catch (const TsDependencySignal& d) {
      wait(d);
    }
  }
}

// Undoes the bookkeeping of one recursive on-demand calculation; when the evaluation is
// abandoned for the work stack, the formula is left to be calculated again later.
class TsNestedCalcGuard {
 public:
  TsNestedCalcGuard(TsDriverState& driver, TsFormula& f, uint32_t depth)
      : driver_(driver), f_(f), depth_(depth) {
    driver_.NestedDepth += depth;
    ++driver_.NestedCount;
  }
  ~TsNestedCalcGuard() {
    driver_.NestedDepth -= depth_;
    --driver_.NestedCount;
    if (driver_.Suspending) f_.CalcState = csNotCalculated;
  }
  TsNestedCalcGuard(const TsNestedCalcGuard&) = delete;
  TsNestedCalcGuard& operator=(const TsNestedCalcGuard&) = delete;

 private:
  TsDriverState& driver_;
  TsFormula& f_;
  uint32_t depth_;
};

// A text result; an empty one ("") stays a text, which COUNTA counts and ISBLANK does not.
void StoreText(TsWorksheet& sheet, PCell cell, std::string_view text) {
  sheet.WriteText(cell, text);
  if (text.empty() && cell->ContentType == cctEmpty) cell->ContentType = cctUTF8String;
}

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
      return StoreText(sheet, cell, text);
    }
    default: return sheet.WriteBlank(cell, true);
  }
}

}  // namespace

TsSpreadsheetParser& FormulaParser(TsWorksheet& sheet, TsFormula& formula) {
  if (formula.Parser && formula.Parser->IsEngineTree())
    return static_cast<TsSpreadsheetParser&>(*formula.Parser.get());
  if (formula.Text.empty()) throw ECalcEngine(msg::kNoFormulaSpecified);
  auto parser = std::make_unique<TsSpreadsheetParser>(&sheet);
  parser->AddDefinedNames();
  parser->SetExpression(formula.Text, fdExcelA1);
  formula.Parser = CalcContextOf(sheet.Book()).Groups.Share(sheet, formula.Row, formula.Col, std::move(parser));
  return static_cast<TsSpreadsheetParser&>(*formula.Parser.get());
}

bool CurrentFormulaCell(uint32_t& row, uint32_t& col) {
  if (!g_current) return false;
  row = g_current->Row;
  col = g_current->Col;
  return true;
}

TsWorksheet* CurrentFormulaSheet() { return g_current ? g_currentSheet : nullptr; }

namespace {

// A number result in a workbook of the 1904 date system: formulas count dates from 1904-01-01,
// cells keep days since 1899-12-30 (as the readers store them). A date result, or a number in a
// cell formatted as a date, is stored converted, as a date; false for anything else.
bool StoreAs1904Date(TsWorksheet& sheet, PCell cell, double v, bool isDate) {
  TsWorkbook& book = sheet.Book();
  if (!book.CalcSettings.Date1904 || (v >= 0 && v < 1)) return false;
  const TsCellFormat* format = book.GetPointerToCellFormat(cell->FormatIndex);
  const TsNumFormatParams* params = format && format->UsedFormattingFields.Contains(uffNumberFormat)
                                        ? book.GetNumberFormat(format->NumberFormatIndex)
                                        : nullptr;
  if (params && params->IsTimeIntervalFormat()) return false;
  if (!isDate && !(params && params->IsDateTimeFormat())) return false;
  sheet.WriteDateTime(cell, v + kDate1904Offset);
  return true;
}

}  // namespace

void StoreFormulaResult(TsWorksheet& sheet, TsFormula& formula, const TsExpressionResult& r) {
  PCell cell = sheet.GetCell(formula.Row, formula.Col);
  TsFormulaLockGuard lock(sheet.Book());
  switch (r.ResultType) {
    case rtEmpty: sheet.WriteBlank(cell, true); break;
    case rtBoolean: sheet.WriteBoolValue(cell, r.BoolValue); break;
    case rtInteger:
      if (!StoreAs1904Date(sheet, cell, static_cast<double>(r.IntValue), false))
        sheet.WriteNumber(cell, static_cast<double>(r.IntValue));
      break;
    case rtFloat:
      if (!StoreAs1904Date(sheet, cell, r.FloatValue, false)) sheet.WriteNumber(cell, r.FloatValue);
      break;
    case rtDateTime:
      if (!StoreAs1904Date(sheet, cell, r.DateTimeValue, true)) sheet.WriteDateTime(cell, r.DateTimeValue);
      break;
    case rtString: StoreText(sheet, cell, r.StrValue); break;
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
  if (formula.CalcState == csCalculating) return NoteCycle(sheet, formula);
  if (sheet.Book().Options.Contains(boIgnoreFormulas)) return;
  TsDriverState& driver = CalcContextOf(sheet.Book()).Driver;
  if (driver.Drivers == 0) return RunDriver(sheet, formula);
  const TsSpreadsheetParser& parser = FormulaParser(sheet, formula);
  uint32_t depth = parser.TreeDepth() + 1;
  if (driver.NestedDepth + depth > kNestedDepthBudget || driver.NestedCount >= kMaxNestedFormulas) {
    driver.Suspending = true;
    throw TsDependencySignal{&sheet, &formula, {}};
  }
  // A formula of a group whose tree is being evaluated waits on the work stack, and so do the
  // formulas that are waiting for it.
  if (parser.Evaluating > 0) {
    const std::vector<TsCalcContext::TsFormulaAt>& chain = CalcContextOf(sheet.Book()).Chain;
    const size_t first = std::min(chain.size(), driver.ChainBase + 1);
    driver.Suspending = true;
    throw TsDependencySignal{&sheet, &formula, {chain.begin() + static_cast<ptrdiff_t>(first), chain.end()}};
  }
  TsNestedCalcGuard guard(driver, formula, depth);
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
  if (CalcContextOf(book).CycleMembers.empty() || !book.CalcSettings.Iterate) return;
  std::vector<std::pair<TsWorksheet*, TsFormula*>> all;
  for (int32_t i = 0; i < book.GetWorksheetCount(); ++i) {
    TsWorksheet* sheet = book.GetWorksheetByIndex(i);
    for (TsFormula* f : sheet->Formulas) all.emplace_back(sheet, f);
  }
  FinishCircularReferences(book, all);
}

namespace {

// A cell's value for the convergence test of iterative calculation; NaN when not a number.
double IterationValue(TsWorksheet& sheet, const TsFormula& f) {
  const TCell* cell = sheet.FindCell(f.Row, f.Col);
  if (!cell) return 0;
  switch (cell->ContentType) {
    case cctNumber: return cell->NumberValue;
    case cctDateTime: return cell->DateTimeValue;
    case cctBool: return cell->BoolValue ? 1 : 0;
    case cctEmpty: return 0;
    default: return std::nan("");
  }
}

}  // namespace

void FinishCircularReferences(TsWorkbook& book,
                              const std::vector<std::pair<TsWorksheet*, TsFormula*>>& formulas) {
  TsCalcContext& ctx = CalcContextOf(book);
  if (ctx.CycleMembers.empty() || !book.CalcSettings.Iterate) return;
  const TsCalcSettings& settings = book.CalcSettings;
  const std::vector<TsCalcContext::TsFormulaAt> members = ctx.CycleMembers;
  TsCalcGuard calc(book);
  // The pass was the first round; each further round calculates every member once, reading
  // the others' latest values, until no value moves by more than the tolerance.
  for (int32_t round = 1; round < settings.IterateCount; ++round) {
    double change = 0;
    for (auto [sheet, f] : members) {
      const double before = IterationValue(*sheet, *f);
      f->CalcState = csNotCalculated;
      RunDriver(*sheet, *f);
      const double after = IterationValue(*sheet, *f);
      if (std::isnan(before) || std::isnan(after)) {
        if (std::isnan(before) != std::isnan(after)) change = HUGE_VAL;
      } else {
        change = std::max(change, std::fabs(after - before));
      }
    }
    if (change <= settings.IterateDelta) break;
  }
  // Formulas outside the cycles that read them were calculated with the first round's values.
  std::vector<std::pair<TsWorksheet*, TsFormula*>> others;
  for (auto [sheet, f] : formulas) {
    if (ctx.InCycle.count(f)) continue;
    f->CalcState = csNotCalculated;
    others.emplace_back(sheet, f);
  }
  for (auto [sheet, f] : others)
    if (f->CalcState == csNotCalculated) RunDriver(*sheet, *f);
}

}  // namespace cellora
