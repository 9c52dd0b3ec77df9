// Generated workbooks for differential tests of the calculation: chains, ranges, references to
// the other sheet, IF branches, errors and circular references, with a plain one-formula-at-a-time
// evaluation of the same workbook to compare the engine (or another program) with.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "formula_test_util.h"

namespace cellora::generated {

// The workbook is fixed at two sheets, six rows and four columns. `1 - sheet_` picks the other
// sheet only because there are two sheets, and CellName's single letter 'A' + col covers columns A
// to D.
inline constexpr int kSheets = 2;
inline constexpr uint32_t kRows = 6;
inline constexpr uint32_t kCols = 4;

// --- The reference evaluator's values and expressions ------------------------------------------

struct TVal {
  // A default TVal is an empty cell. The static makers below fill the fields in declaration order:
  // Kind, Num, Text, Bool.
  enum TKind { kEmpty, kNum, kText, kBool, kErr } Kind = kEmpty;
  double Num = 0;
  std::string Text;  // the text of kText, the error's name for kErr
  bool Bool = false;

  static TVal Number(double v) { return {kNum, v, {}, false}; }
  static TVal Error(const char* name) { return {kErr, 0, name, false}; }
  static TVal Boolean(bool b) { return {kBool, 0, {}, b}; }
  static TVal String(std::string s) { return {kText, 0, std::move(s), false}; }
};

// Which fields count depends on Kind. kNum uses Num, kStr keeps its text in Op, and kRef uses
// Sheet, Row1 and Col1. kAgg uses Op and the rectangle Row1..Row2 by Col1..Col2. kArith and kCmp
// have two Args, kIf has three and kIfError has two.
struct TExpr {
  enum TKind { kNum, kStr, kRef, kArith, kCmp, kIf, kIfError, kAgg } Kind = kNum;
  double Num = 0;
  std::string Op;  // operator, or the aggregate's name
  int Sheet = 0;
  uint32_t Row1 = 0, Col1 = 0, Row2 = 0, Col2 = 0;
  bool Absolute = false;  // $A$1: stays when the formula is copied
  std::vector<std::unique_ptr<TExpr>> Args;
};
using TExprPtr = std::unique_ptr<TExpr>;

// A cell is a formula when Formula is non-null; otherwise Constant is its content, which is empty
// by default.
struct TCellSpec {
  TVal Constant;   // for a cell without a formula
  TExprPtr Formula;
};

// Cells are indexed [sheet][row][col], all zero-based.
struct TBook {
  TCellSpec Cells[kSheets][kRows][kCols];
};

// Turns zero-based coordinates into an A1 name, for example row 2, col 1, absolute gives "$B$3".
// It handles only one column letter.
inline std::string CellName(uint32_t row, uint32_t col, bool absolute = false) {
  const char* dollar = absolute ? "$" : "";
  return dollar + std::string(1, static_cast<char>('A' + col)) + dollar + std::to_string(row + 1);
}

// The expression copied `rows` rows down: relative references move, absolute ones stay; nullptr
// when a reference would leave the sheet.
inline std::unique_ptr<TExpr> Shifted(const TExpr& e, uint32_t rows) {
  auto copy = std::make_unique<TExpr>();
  copy->Kind = e.Kind;
  copy->Num = e.Num;
  copy->Op = e.Op;
  copy->Sheet = e.Sheet;
  copy->Absolute = e.Absolute;
  // Absolute references keep their rows, and columns never move. Rows only grow, so only the upper
  // bound needs a check: A6 (Row1 5) shifted by 1 gives 6 >= kRows, so the result is nullptr.
  const uint32_t by = e.Absolute ? 0 : rows;
  copy->Row1 = e.Row1 + by;
  copy->Row2 = e.Row2 + by;
  copy->Col1 = e.Col1;
  copy->Col2 = e.Col2;
  // Only references and ranges are checked. Other kinds also get their unused row fields shifted,
  // but nothing reads them.
  if ((e.Kind == TExpr::kRef || e.Kind == TExpr::kAgg) &&
      std::max(copy->Row1, copy->Row2) >= kRows)
    return nullptr;
  // Children are shifted recursively. One child leaving the sheet discards the whole copy, and
  // FilledDown then makes a new formula.
  for (const auto& a : e.Args) {
    copy->Args.push_back(Shifted(*a, rows));
    if (!copy->Args.back()) return nullptr;
  }
  return copy;
}

inline std::string SheetName(int s) { return "Sheet" + std::to_string(s + 1); }

inline std::string Print(const TExpr& e, int ownSheet) {
  // References to the formula's own sheet stay unqualified; others get a "Sheet2!"-style prefix.
  auto prefix = [&] { return e.Sheet == ownSheet ? std::string() : SheetName(e.Sheet) + "!"; };
  switch (e.Kind) {
    case TExpr::kNum: {
      std::ostringstream out;
      out << e.Num;
      return out.str();
    }
    case TExpr::kStr: return "\"" + e.Op + "\"";
    case TExpr::kRef: return prefix() + CellName(e.Row1, e.Col1, e.Absolute);
    case TExpr::kArith:
    case TExpr::kCmp:
      // Each binary operation is parenthesized, so the engine parses the same tree the reference
      // evaluator walks, whatever its operator precedence.
      return "(" + Print(*e.Args[0], ownSheet) + e.Op + Print(*e.Args[1], ownSheet) + ")";
    case TExpr::kIf:
      return "IF(" + Print(*e.Args[0], ownSheet) + "," + Print(*e.Args[1], ownSheet) + "," +
             Print(*e.Args[2], ownSheet) + ")";
    case TExpr::kIfError:
      return "IFERROR(" + Print(*e.Args[0], ownSheet) + "," + Print(*e.Args[1], ownSheet) + ")";
    case TExpr::kAgg:
      // The sheet prefix goes only before the first corner, as in Sheet2!A1:B3. Absolute applies
      // to both corners.
      return e.Op + "(" + prefix() + CellName(e.Row1, e.Col1, e.Absolute) + ":" +
             CellName(e.Row2, e.Col2, e.Absolute) + ")";
  }
  return {};
}

// --- Generation ----------------------------------------------------------------------------------

class TGenerator {
 public:
  // The generator is seeded, so with the same standard library a seed always rebuilds the same
  // workbook.
  explicit TGenerator(uint32_t seed) : rng_(seed) {}

  // Cells reference mostly cells of a lower rank, so that most workbooks calculate without
  // cycles, but not always: some have cycles, some of them behind IF branches not taken.
  void Fill(TBook& book) {
    // A random permutation gives each cell a rank, which is its position in the shuffled order.
    // References normally go only to lower ranks, so the references that Allowed admits cannot
    // form a cycle.
    std::vector<int> order(kSheets * kRows * kCols);
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    std::shuffle(order.begin(), order.end(), rng_);
    for (size_t i = 0; i < order.size(); ++i) rank_[order[i]] = static_cast<int>(i);
    for (int s = 0; s < kSheets; ++s) {
      for (uint32_t r = 0; r < kRows; ++r) {
        for (uint32_t c = 0; c < kCols; ++c) {
          TCellSpec& cell = book.Cells[s][r][c];
          // Of the cells, 12% are empty, 28% hold a number from -6 to 12, 4% hold text "x" or "y",
          // and 56% hold a formula.
          const int roll = Pick(100);
          // own_ and sheet_ must be set before FilledDown, because Allowed and Leaf read them.
          own_ = Index(s, r, c);
          sheet_ = s;
          if (roll < 12) cell.Constant = {};
          else if (roll < 40) cell.Constant = TVal::Number(Pick(19) - 6);
          else if (roll < 44) cell.Constant = TVal::String(Pick(2) ? "x" : "y");
          else cell.Formula = FilledDown(book, s, r, c, roll);
        }
      }
    }
  }

  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

 private:
  // Often the formula of the cell above filled down, as files share one formula over a column;
  // else a new one.
  TExprPtr FilledDown(const TBook& book, int s, uint32_t r, uint32_t c, int roll) {
    // Rolls 44 to 61 copy the formula from the cell above when there is one. Shifted never
    // consults Allowed, so a filled-down reference can point to a higher rank; this is another way
    // cycles arise.
    if (roll < 62 && r > 0 && book.Cells[s][r - 1][c].Formula)
      if (TExprPtr copy = Shifted(*book.Cells[s][r - 1][c].Formula, 1)) return copy;
    return Top();
  }

  // Gives a flat sheet-major index, for example s=1, r=2, c=3 gives (1*6+2)*4+3 = 35.
  static int Index(int s, uint32_t r, uint32_t c) {
    return (s * static_cast<int>(kRows) + static_cast<int>(r)) * static_cast<int>(kCols) +
           static_cast<int>(c);
  }
  bool Allowed(int s, uint32_t r, uint32_t c) const {
    // backward_ lets the current formula reference any cell, including its own.
    return rank_[Index(s, r, c)] < rank_[own_] || backward_;
  }

  TExprPtr Top() {
    // About 4% of new formulas may reference backward. One in ten new formulas is a top-level
    // comparison, so the cell calculates to a boolean.
    backward_ = Pick(100) < 4;
    if (Pick(10) == 0) return Compare(2);
    return Expr(3);
  }

  TExprPtr Leaf() {
    auto e = std::make_unique<TExpr>();
    // Rolls 0 to 2 give a number from 0 to 9. Roll 3 gives the text "x" one time in four.
    // Everything else, including the other roll-3 cases, becomes a reference.
    const int roll = Pick(10);
    if (roll < 3) {
      e->Kind = TExpr::kNum;
      e->Num = Pick(10);
      return e;
    }
    if (roll == 3 && Pick(4) == 0) {
      e->Kind = TExpr::kStr;
      e->Op = "x";
      return e;
    }
    e->Kind = TExpr::kRef;
    e->Absolute = Pick(6) == 0;
    // A reference is absolute one time in six and on the other sheet one time in four. After eight
    // disallowed tries it falls back to the constant 1.
    for (int attempt = 0; attempt < 8; ++attempt) {
      e->Sheet = Pick(4) == 0 ? 1 - sheet_ : sheet_;
      e->Row1 = static_cast<uint32_t>(Pick(kRows));
      e->Col1 = static_cast<uint32_t>(Pick(kCols));
      if (Allowed(e->Sheet, e->Row1, e->Col1)) return e;
    }
    e->Kind = TExpr::kNum;
    e->Num = 1;
    return e;
  }

  TExprPtr Aggregate() {
    auto e = std::make_unique<TExpr>();
    e->Kind = TExpr::kAgg;
    static const char* names[] = {"SUM", "MIN", "MAX", "COUNT"};
    e->Op = names[Pick(4)];
    e->Absolute = Pick(6) == 0;
    for (int attempt = 0; attempt < 8; ++attempt) {
      e->Sheet = Pick(4) == 0 ? 1 - sheet_ : sheet_;
      e->Row1 = static_cast<uint32_t>(Pick(kRows));
      e->Col1 = static_cast<uint32_t>(Pick(kCols));
      // A range is 1 to 4 rows tall and 1 to 2 columns wide, clipped at the sheet edge. For
      // example, Row1 4 plus 3 is clipped to row 5. Every cell in it must be allowed, or the range
      // becomes a Leaf.
      e->Row2 = std::min<uint32_t>(kRows - 1, e->Row1 + static_cast<uint32_t>(Pick(4)));
      e->Col2 = std::min<uint32_t>(kCols - 1, e->Col1 + static_cast<uint32_t>(Pick(2)));
      bool ok = true;
      for (uint32_t r = e->Row1; r <= e->Row2; ++r)
        for (uint32_t c = e->Col1; c <= e->Col2; ++c) ok = ok && Allowed(e->Sheet, r, c);
      if (ok) return e;
    }
    return Leaf();
  }

  TExprPtr Compare(int depth) {
    auto e = std::make_unique<TExpr>();
    e->Kind = TExpr::kCmp;
    static const char* ops[] = {"<", ">", "=", "<>", "<=", ">="};
    e->Op = ops[Pick(6)];
    // Only the left side can be arithmetic, one level shallower; the right side is always a leaf.
    e->Args.push_back(depth > 1 && Pick(2) ? Arith(depth - 1) : Leaf());
    e->Args.push_back(Leaf());
    return e;
  }

  TExprPtr Arith(int depth) {
    auto e = std::make_unique<TExpr>();
    e->Kind = TExpr::kArith;
    static const char* ops[] = {"+", "-", "*", "/"};
    e->Op = ops[Pick(4)];
    e->Args.push_back(Expr(depth - 1));
    e->Args.push_back(Expr(depth - 1));
    return e;
  }

  // depth bounds nesting because each Arith, IF and IFERROR child gets depth - 1. The rolls give
  // 25% leaf, 30% arithmetic, 15% aggregate, 18% IF and 12% IFERROR. An IF condition is a bare
  // leaf one time in five, so it can be a number, text or empty.
  TExprPtr Expr(int depth) {
    if (depth <= 0) return Leaf();
    const int roll = Pick(100);
    if (roll < 25) return Leaf();
    if (roll < 55) return Arith(depth);
    if (roll < 70) return Aggregate();
    auto e = std::make_unique<TExpr>();
    if (roll < 88) {
      e->Kind = TExpr::kIf;
      e->Args.push_back(Pick(5) == 0 ? Leaf() : Compare(depth - 1));
      e->Args.push_back(Expr(depth - 1));
      e->Args.push_back(Expr(depth - 1));
    } else {
      e->Kind = TExpr::kIfError;
      e->Args.push_back(Expr(depth - 1));
      e->Args.push_back(Expr(depth - 1));
    }
    return e;
  }

  std::mt19937 rng_;
  // rank_ is indexed by Index. own_ is the flat index of the cell being filled.
  int rank_[kSheets * kRows * kCols] = {};
  int own_ = 0;
  int sheet_ = 0;
  bool backward_ = false;
};

// --- The reference evaluation --------------------------------------------------------------------

// Thrown when an evaluation reaches a formula that is still being evaluated.
struct TCycle {
  int Cell;  // the formula met again
};

// Evaluates the TBook lazily by recursion, memoizing finished formulas in done_ and value_. stack_
// holds the chain of formulas being evaluated, and meeting one again throws TCycle up to
// CellValue. The TBook must outlive this object.
class TReference {
 public:
  explicit TReference(const TBook& book) : book_(book) {}

  // The value of every cell; nullopt for a formula whose evaluation runs into a circular
  // reference (its own cycle or one it reads). `member` tells which formulas lie on a cycle.
  std::optional<TVal> CellValue(int s, uint32_t r, uint32_t c, bool& member) {
    member = false;
    // Constants come back as stored, including empty.
    if (!book_.Cells[s][r][c].Formula) return book_.Cells[s][r][c].Constant;
    const int index = Index(s, r, c);
    if (done_[index]) return value_[index];
    if (failed_[index]) {
      member = onCycle_[index];
      return std::nullopt;
    }
    // A previous thrown evaluation can leave entries on stack_, so it is cleared before each
    // evaluation.
    stack_.clear();
    try {
      return Formula(s, r, c);
    } catch (const TCycle& cycle) {
      // Everything on the stack from the formula met again belongs to its cycle; the rest
      // only reads it.
      bool in = false;
      for (int i : stack_) {
        in = in || i == cycle.Cell;
        if (in) onCycle_[i] = true;
        failed_[i] = true;
      }
      member = onCycle_[index];
      return std::nullopt;
    }
  }

 private:
  static int Index(int s, uint32_t r, uint32_t c) {
    return (s * static_cast<int>(kRows) + static_cast<int>(r)) * static_cast<int>(kCols) +
           static_cast<int>(c);
  }

  // A cell as a reference reads it.
  TVal Cell(int s, uint32_t r, uint32_t c) {
    const TCellSpec& spec = book_.Cells[s][r][c];
    if (!spec.Formula) return spec.Constant;
    return Formula(s, r, c);
  }

  TVal Formula(int s, uint32_t r, uint32_t c) {
    const int index = Index(s, r, c);
    if (done_[index]) return value_[index];
    // Reaching a formula that already failed counts as a cycle too, so readers of a cycle fail
    // without re-walking it.
    if (failed_[index] || std::find(stack_.begin(), stack_.end(), index) != stack_.end())
      throw TCycle{index};
    stack_.push_back(index);
    TVal v = Eval(*book_.Cells[s][r][c].Formula, s);
    // A formula whose value is empty, such as one referencing a blank cell, yields the number 0.
    // An aggregate over the blank cell itself still skips it, because Cell returns the constant.
    if (v.Kind == TVal::kEmpty) v = TVal::Number(0);
    stack_.pop_back();
    done_[index] = true;
    value_[index] = v;
    return v;
  }

  // A value as an operand of arithmetic: a number, or an error.
  static TVal ToNumber(const TVal& v) {
    switch (v.Kind) {
      case TVal::kEmpty: return TVal::Number(0);
      case TVal::kNum: return v;
      case TVal::kBool: return TVal::Number(v.Bool ? 1 : 0);
      case TVal::kText: return TVal::Error("#VALUE!");
      case TVal::kErr: return v;
    }
    return v;
  }

  // Comparison order across types: numbers, then texts, then booleans. An empty operand takes
  // the other's type.
  static int Compare(TVal a, TVal b) {
    auto emptyLike = [](TVal& e, const TVal& other) {
      if (e.Kind != TVal::kEmpty) return;
      if (other.Kind == TVal::kText) e = TVal::String("");
      else if (other.Kind == TVal::kBool) e = TVal::Boolean(false);
      else e = TVal::Number(0);
    };
    emptyLike(a, b);
    emptyLike(b, a);
    auto rank = [](const TVal& v) { return v.Kind == TVal::kNum ? 0 : v.Kind == TVal::kText ? 1 : 2; };
    if (rank(a) != rank(b)) return rank(a) < rank(b) ? -1 : 1;
    if (a.Kind == TVal::kNum) return a.Num < b.Num ? -1 : a.Num > b.Num ? 1 : 0;
    if (a.Kind == TVal::kText) return a.Text < b.Text ? -1 : a.Text > b.Text ? 1 : 0;
    return a.Bool == b.Bool ? 0 : a.Bool ? 1 : -1;
  }

  TVal Eval(const TExpr& e, int ownSheet) {
    switch (e.Kind) {
      case TExpr::kNum: return TVal::Number(e.Num);
      case TExpr::kStr: return TVal::String(e.Op);
      case TExpr::kRef: return Cell(e.Sheet, e.Row1, e.Col1);
      case TExpr::kArith: {
        // Both operands are evaluated before the error checks, so a cycle in the right operand
        // throws even when the left one is an error. The left error wins. After + - *, only
        // division remains.
        TVal l = ToNumber(Eval(*e.Args[0], ownSheet));
        TVal r = ToNumber(Eval(*e.Args[1], ownSheet));
        if (l.Kind == TVal::kErr) return l;
        if (r.Kind == TVal::kErr) return r;
        if (e.Op == "+") return TVal::Number(l.Num + r.Num);
        if (e.Op == "-") return TVal::Number(l.Num - r.Num);
        if (e.Op == "*") return TVal::Number(l.Num * r.Num);
        if (r.Num == 0) return TVal::Error("#DIV/0!");
        return TVal::Number(l.Num / r.Num);
      }
      case TExpr::kCmp: {
        // Comparison operands are not converted to numbers, and the left error wins.
        TVal l = Eval(*e.Args[0], ownSheet);
        TVal r = Eval(*e.Args[1], ownSheet);
        if (l.Kind == TVal::kErr) return l;
        if (r.Kind == TVal::kErr) return r;
        const int cmp = Compare(l, r);
        if (e.Op == "<") return TVal::Boolean(cmp < 0);
        if (e.Op == ">") return TVal::Boolean(cmp > 0);
        if (e.Op == "=") return TVal::Boolean(cmp == 0);
        if (e.Op == "<>") return TVal::Boolean(cmp != 0);
        if (e.Op == "<=") return TVal::Boolean(cmp <= 0);
        return TVal::Boolean(cmp >= 0);
      }
      case TExpr::kIf: {
        TVal cond = Eval(*e.Args[0], ownSheet);
        bool yes = false;
        switch (cond.Kind) {
          case TVal::kErr: return cond;
          case TVal::kText: return TVal::Error("#VALUE!");
          case TVal::kNum: yes = cond.Num != 0; break;
          case TVal::kBool: yes = cond.Bool; break;
          case TVal::kEmpty: yes = false; break;
        }
        // Only the chosen branch is evaluated, so a cycle behind a branch not taken is never
        // reached.
        return Eval(*e.Args[yes ? 1 : 2], ownSheet);
      }
      case TExpr::kIfError: {
        TVal v = Eval(*e.Args[0], ownSheet);
        // The fallback is evaluated only when the first argument is an error.
        return v.Kind == TVal::kErr ? Eval(*e.Args[1], ownSheet) : v;
      }
      case TExpr::kAgg: {
        // Only numbers count, and text, booleans and empty cells are skipped. For example, 3, "x"
        // and -2 give SUM 1, MIN -2, MAX 3 and COUNT 2. MIN and MAX over no numbers give 0.
        double sum = 0, lo = 0, hi = 0;
        int count = 0;
        std::optional<TVal> error;
        for (uint32_t r = e.Row1; r <= e.Row2; ++r) {
          for (uint32_t c = e.Col1; c <= e.Col2; ++c) {
            TVal v = Cell(e.Sheet, r, c);
            if (v.Kind == TVal::kErr && !error) error = v;
            if (v.Kind != TVal::kNum) continue;
            lo = count == 0 ? v.Num : std::min(lo, v.Num);
            hi = count == 0 ? v.Num : std::max(hi, v.Num);
            sum += v.Num;
            ++count;
          }
        }
        // COUNT returns before the error check, so errors in its range do not propagate. SUM, MIN
        // and MAX return the first error in row-major order.
        if (e.Op == "COUNT") return TVal::Number(count);
        if (error) return *error;
        if (e.Op == "SUM") return TVal::Number(sum);
        return TVal::Number(e.Op == "MIN" ? lo : hi);
      }
    }
    return {};
  }

  const TBook& book_;
  static constexpr int kCells = kSheets * kRows * kCols;
  bool done_[kCells] = {};
  bool failed_[kCells] = {};
  bool onCycle_[kCells] = {};
  // These arrays are indexed by Index. value_ is meaningful only where done_ is set.
  TVal value_[kCells];
  std::vector<int> stack_;
};

// --- Comparison ----------------------------------------------------------------------------------

inline std::string Show(const TVal& v) {
  switch (v.Kind) {
    case TVal::kEmpty: return "<empty>";
    case TVal::kNum: return FloatToGeneralText(v.Num);
    case TVal::kText: return "\"" + v.Text + "\"";
    case TVal::kBool: return v.Bool ? "TRUE" : "FALSE";
    case TVal::kErr: return v.Text;
  }
  return {};
}

// `anyError`: an expected error matches an error of any kind.
inline bool Same(const TVal& expected, const TCell* cell, bool anyError = false) {
  // A missing cell matches an expected empty value.
  if (!cell) return expected.Kind == TVal::kEmpty;
  switch (expected.Kind) {
    case TVal::kEmpty: return cell->ContentType == cctEmpty;
    case TVal::kNum:
      return cell->ContentType == cctNumber &&
             std::fabs(cell->NumberValue - expected.Num) <= 1e-9 * std::max(1.0, std::fabs(expected.Num));
    case TVal::kText: return cell->ContentType == cctUTF8String && cell->UTF8StringValue() == expected.Text;
    case TVal::kBool: return cell->ContentType == cctBool && cell->BoolValue == expected.Bool;
    case TVal::kErr:
      return cell->ContentType == cctError && (anyError || GetErrorValueStr(cell->ErrorValue) == expected.Text);
  }
  return false;
}

// Prints one line per cell, such as "Sheet1!A1 =(A2+3)". Formulas print relative to their own
// sheet, which is exactly what WriteCell gives the engine.
inline std::string Describe(const TBook& book) {
  std::string out;
  for (int s = 0; s < kSheets; ++s)
    for (uint32_t r = 0; r < kRows; ++r)
      for (uint32_t c = 0; c < kCols; ++c) {
        const TCellSpec& cell = book.Cells[s][r][c];
        out += SheetName(s) + "!" + CellName(r, c) + " ";
        out += cell.Formula ? "=" + Print(*cell.Formula, s) : Show(cell.Constant);
        out += "\n";
      }
  return out;
}

inline void WriteCell(TsWorksheet& sheet, uint32_t r, uint32_t c, const TCellSpec& cell, int s) {
  if (cell.Formula) {
    // The printed formula carries no leading "=".
    sheet.WriteFormula(r, c, Print(*cell.Formula, s));
    return;
  }
  // Fill produces only empty, number and text constants.
  switch (cell.Constant.Kind) {
    case TVal::kEmpty: sheet.WriteBlank(r, c); break;
    case TVal::kNum: sheet.WriteNumber(r, c, cell.Constant.Num); break;
    case TVal::kText: sheet.WriteText(r, c, cell.Constant.Text); break;
    default: break;
  }
}

struct TTally {
  // Check only adds to these counters, so one TTally can accumulate over many workbooks.
  int Compared = 0, CycleMembers = 0, CycleReaders = 0;
};

// Compares every cell of the engine's workbook with the reference evaluation of `spec`. Returns
// an explanation of the first difference, empty when there is none.
inline std::string Check(const TBook& spec, const TsWorkbook& book, TTally& tally, bool anyError = false) {
  // A fresh reference evaluator per call keeps memo and cycle state from carrying over between
  // workbooks.
  TReference reference(spec);
  for (int s = 0; s < kSheets; ++s) {
    // The engine's sheets must sit at indexes 0 to kSheets-1 in the spec's order.
    const TsWorksheet& sheet = *book.GetWorksheetByIndex(s);
    for (uint32_t r = 0; r < kRows; ++r) {
      for (uint32_t c = 0; c < kCols; ++c) {
        bool member = false;
        std::optional<TVal> expected = reference.CellValue(s, r, c, member);
        const TCell* cell = sheet.FindCell(r, c);
        const std::string at = SheetName(s) + "!" + CellName(r, c);
        if (!expected) {
          // A formula running into a cycle: its members show #CIRC!; a formula only reading
          // one may still have a value (IFERROR), so it is not compared.
          if (member) {
            ++tally.CycleMembers;
            // Members must show exactly #CIRC!, even when anyError is set.
            if (!cell || cell->ContentType != cctError || GetErrorValueStr(cell->ErrorValue) != "#CIRC!")
              return at + " lies on a cycle but shows " + test::ShowCell(sheet, r, c);
          } else {
            ++tally.CycleReaders;
          }
          continue;
        }
        ++tally.Compared;
        if (!Same(*expected, cell, anyError))
          return at + ": expected " + Show(*expected) + ", engine " + test::ShowCell(sheet, r, c);
      }
    }
  }
  return {};
}

}  // namespace cellora::generated
