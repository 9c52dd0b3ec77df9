#include "formula/dependents.h"

#include <algorithm>
#include <cstdint>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "base/exceptions.h"
#include "formula/calc_context.h"
#include "formula/calculation.h"
#include "formula/name_formulas.h"
#include "formula/parser.h"
#include "model/defined_names.h"
#include "model/workbook.h"
#include "model/worksheet.h"

namespace cellora {

namespace {

constexpr uint32_t kBlockRows = 256;
constexpr uint32_t kBlockCols = 16;
// A range over more buckets than this is checked as a whole instead of through the buckets.
constexpr uint64_t kMaxBucketsPerRange = 16;
// Additions kept unsorted before they are merged into the sorted array.
constexpr size_t kRecentLimit = 4096;

constexpr uint64_t CellKey(uint32_t row, uint32_t col) { return (uint64_t{row} << 32) | col; }

uint64_t BucketCount(const TsCellRange& r) {
  return (uint64_t{r.Row2 / kBlockRows} - r.Row1 / kBlockRows + 1) *
         (uint64_t{r.Col2 / kBlockCols} - r.Col1 / kBlockCols + 1);
}

bool Intersect(const TsCellRange& a, const TsCellRange& b) {
  return a.Row1 <= b.Row2 && b.Row1 <= a.Row2 && a.Col1 <= b.Col2 && b.Col1 <= a.Col2;
}

// Calls visit(node) for every node of a tree that matters to dependencies.
template <class F>
void WalkTree(TsExprNode* node, F& visit) {
  if (!node) return;
  visit(*node);
  if (auto* fn = dynamic_cast<TsFunctionExprNode*>(node)) {
    for (const TsExprNodePtr& a : fn->Arguments()) WalkTree(a.get(), visit);
  } else if (auto* un = dynamic_cast<TsUnaryOperationExprNode*>(node)) {
    WalkTree(un->Operand(), visit);
  } else if (auto* bin = dynamic_cast<TsBinaryOperationExprNode*>(node)) {
    WalkTree(bin->Left(), visit);
    WalkTree(bin->Right(), visit);
  }
}

}  // namespace

class TsDependencyIndex {
 public:
  bool UpToDate(const TsWorkbook& book) const {
    return built_ && version_ == book.StructureVersion() &&
           sheets_.size() == static_cast<size_t>(book.GetWorksheetCount()) &&
           added_ <= builtFormulas_ / 2 + 65536;
  }

  void Build(TsWorkbook& book) {
    sheets_.clear();
    volatiles_.clear();
    sheets_.resize(static_cast<size_t>(book.GetWorksheetCount()));
    builtFormulas_ = 0;
    for (int32_t s = 0; s < book.GetWorksheetCount(); ++s) {
      TsWorksheet& sheet = *book.GetWorksheetByIndex(s);
      for (TsFormula* f : sheet.Formulas) {
        Register(book, s, sheet, *f, false);
        ++builtFormulas_;
      }
    }
    for (TSheet& sheet : sheets_) {
      std::sort(sheet.Cells.begin(), sheet.Cells.end(),
                [](const TCellEntry& a, const TCellEntry& b) { return a.Key < b.Key; });
    }
    version_ = book.StructureVersion();
    added_ = 0;
    built_ = true;
  }

  // Adds the references of a formula written since the index was built.
  void Add(TsWorkbook& book, int32_t s, TsWorksheet& sheet, TsFormula& f) {
    Register(book, s, sheet, f, true);
    ++added_;
  }

  // Moves the references added since the build into the sorted arrays. Every search scans the
  // recent ones, so a search for many cells (a paste, a fill) settles them first.
  size_t RecentCount() const {
    size_t n = 0;
    for (const TSheet& sh : sheets_) n += sh.Recent.size();
    return n;
  }
  void SettleRecent() {
    for (TSheet& sh : sheets_) MergeRecent(sh);
  }

  // Calls out(ref) for every formula whose references meet `area` of sheet `s`.
  template <class F>
  void ForEachDependent(int32_t s, const TsCellRange& area, F out) const {
    if (s < 0 || static_cast<size_t>(s) >= sheets_.size()) return;
    const TSheet& sh = sheets_[static_cast<size_t>(s)];
    // Single-cell references, by key order: rows Row1..Row2, filtered by column.
    auto it = std::lower_bound(sh.Cells.begin(), sh.Cells.end(), CellKey(area.Row1, area.Col1),
                               [](const TCellEntry& e, uint64_t k) { return e.Key < k; });
    const uint64_t last = CellKey(area.Row2, area.Col2);
    for (; it != sh.Cells.end() && it->Key <= last; ++it) {
      uint32_t col = static_cast<uint32_t>(it->Key);
      if (col >= area.Col1 && col <= area.Col2) out(it->Formula);
    }
    for (const TCellEntry& e : sh.Recent) {
      uint32_t row = static_cast<uint32_t>(e.Key >> 32), col = static_cast<uint32_t>(e.Key);
      if (area.Contains(row, col)) out(e.Formula);
    }
    // Range references.
    for (uint32_t i : sh.Large)
      if (Intersect(sh.Ranges[i].Range, area)) out(sh.Ranges[i].Formula);
    if (BucketCount(area) > sh.Buckets.size()) {
      for (const TRangeEntry& e : sh.Ranges)
        if (!e.Large && Intersect(e.Range, area)) out(e.Formula);
      return;
    }
    for (uint32_t br = area.Row1 / kBlockRows; br <= area.Row2 / kBlockRows; ++br) {
      for (uint32_t bc = area.Col1 / kBlockCols; bc <= area.Col2 / kBlockCols; ++bc) {
        auto b = sh.Buckets.find(CellKey(br, bc));
        if (b == sh.Buckets.end()) continue;
        for (uint32_t i : b->second)
          if (Intersect(sh.Ranges[i].Range, area)) out(sh.Ranges[i].Formula);
      }
    }
  }

  const std::vector<TsFormulaRef>& Volatiles() const { return volatiles_; }

 private:
  struct TCellEntry {
    uint64_t Key;
    TsFormulaRef Formula;
  };
  struct TRangeEntry {
    TsCellRange Range;
    TsFormulaRef Formula;
    bool Large;
  };
  struct TSheet {
    std::vector<TCellEntry> Cells;   // sorted by Key
    std::vector<TCellEntry> Recent;  // added since, unsorted
    std::vector<TRangeEntry> Ranges;
    std::unordered_map<uint64_t, std::vector<uint32_t>> Buckets;
    std::vector<uint32_t> Large;
  };

  void AddCell(int32_t s, uint32_t row, uint32_t col, const TsFormulaRef& ref, bool recent) {
    if (s < 0 || static_cast<size_t>(s) >= sheets_.size()) return;
    TSheet& sh = sheets_[static_cast<size_t>(s)];
    if (!recent) {
      sh.Cells.push_back({CellKey(row, col), ref});
      return;
    }
    sh.Recent.push_back({CellKey(row, col), ref});
    if (sh.Recent.size() > kRecentLimit) MergeRecent(sh);
  }

  static void MergeRecent(TSheet& sh) {
    if (sh.Recent.empty()) return;
    auto byKey = [](const TCellEntry& a, const TCellEntry& b) { return a.Key < b.Key; };
    std::sort(sh.Recent.begin(), sh.Recent.end(), byKey);
    size_t mid = sh.Cells.size();
    sh.Cells.insert(sh.Cells.end(), sh.Recent.begin(), sh.Recent.end());
    std::inplace_merge(sh.Cells.begin(), sh.Cells.begin() + static_cast<ptrdiff_t>(mid),
                       sh.Cells.end(), byKey);
    sh.Recent.clear();
  }

  void AddRange(int32_t s, TsCellRange r, const TsFormulaRef& ref) {
    if (s < 0 || static_cast<size_t>(s) >= sheets_.size()) return;
    if (r.Row1 > r.Row2) std::swap(r.Row1, r.Row2);
    if (r.Col1 > r.Col2) std::swap(r.Col1, r.Col2);
    if (r.Row1 == r.Row2 && r.Col1 == r.Col2) return AddCell(s, r.Row1, r.Col1, ref, true);
    TSheet& sh = sheets_[static_cast<size_t>(s)];
    const uint32_t i = static_cast<uint32_t>(sh.Ranges.size());
    const bool large = BucketCount(r) > kMaxBucketsPerRange;
    sh.Ranges.push_back({r, ref, large});
    if (large) {
      sh.Large.push_back(i);
      return;
    }
    for (uint32_t br = r.Row1 / kBlockRows; br <= r.Row2 / kBlockRows; ++br)
      for (uint32_t bc = r.Col1 / kBlockCols; bc <= r.Col2 / kBlockCols; ++bc)
        sh.Buckets[CellKey(br, bc)].push_back(i);
  }

  void Register(TsWorkbook& book, int32_t s, TsWorksheet& sheet, TsFormula& f, bool recent) {
    if (f.Text.empty() && !f.Parser) return;
    TsSpreadsheetParser* parser = nullptr;
    try {
      parser = &FormulaParser(sheet, f);
    } catch (const ETabulo&) {
      return;  // a text that does not parse reads no cells
    }
    const TsFormulaRef ref{s, f.Row, f.Col};
    bool isVolatile = false;
    // A tree shared by a group is written for another cell: relative parts move by the distance.
    const int64_t dRow = f.Parser.ShareRow(), dCol = f.Parser.ShareCol();
    bool outside = false;
    auto at = [&](uint32_t v, bool relative, int64_t d) {
      if (!relative || d == 0) return v;
      const int64_t moved = int64_t{v} + d;
      if (moved < 0 || moved >= int64_t{UNASSIGNED_ROW_COL_INDEX}) outside = true;
      return static_cast<uint32_t>(moved);
    };
    auto visit = [&](TsExprNode& node) {
      if (auto* c = dynamic_cast<TsCellExprNode*>(&node)) {
        if (c->Error != errOK) return;
        outside = false;
        const uint32_t row = at(c->Row, c->Flags.Contains(rfRowRelative), dRow);
        const uint32_t col = at(c->Col, c->Flags.Contains(rfColRelative), dCol);
        if (!outside) AddCell(c->HasSheet ? c->SheetIndex : s, row, col, ref, recent);
      } else if (auto* g = dynamic_cast<TsCellRangeExprNode*>(&node)) {
        if (g->Error != errOK) return;
        int32_t s1 = g->HasSheet ? g->Sheet1 : s, s2 = g->HasSheet ? g->Sheet2 : s;
        if (s1 > s2) std::swap(s1, s2);
        outside = false;
        const TsCellRange r{at(g->Row1, g->Flags.Contains(rfRowRelative), dRow),
                            at(g->Col1, g->Flags.Contains(rfColRelative), dCol),
                            at(g->Row2, g->Flags.Contains(rfRow2Relative), dRow),
                            at(g->Col2, g->Flags.Contains(rfCol2Relative), dCol)};
        if (outside) return;
        for (int32_t t = s1; t <= s2; ++t) AddRange(t, r, ref);
      } else if (auto* fn = dynamic_cast<TsFunctionExprNode*>(&node)) {
        if (fn->Identifier && fn->Identifier->Traits.Contains(ftVolatile)) isVolatile = true;
      } else if (auto* t = dynamic_cast<TsStructuredRefExprNode*>(&node)) {
        RegisterStructuredRef(*t, f, ref);
      } else if (auto* v = dynamic_cast<TsVariableExprNode*>(&node)) {
        const TsDefinedName* name = FindDefinedName(sheet, v->Identifier->Name());
        if (name && name->IsFormula()) return RegisterFormulaName(book, *name, f.Row, f.Col, ref, recent, 0);
        const TsExpressionResult& value = v->Identifier->FValue;
        if (value.ResultType != rtCellRange) return;
        // The model's entry, as the evaluation reads it (the parser's copy may be older).
        TsCellRange3d r = value.CellRange;
        int32_t i = sheet.DefinedNames.FindIndexOf(v->Identifier->Name());
        if (i >= 0) r = sheet.DefinedNames.Item(i).Range;
        else if ((i = book.DefinedNames.FindIndexOf(v->Identifier->Name())) >= 0)
          r = book.DefinedNames.Item(i).Range;
        if (r.Row1 == UNASSIGNED_ROW_COL_INDEX) return;
        for (int32_t t = std::min(r.Sheet1, r.Sheet2); t <= std::max(r.Sheet1, r.Sheet2); ++t)
          AddRange(t, {r.Row1, r.Col1, r.Row2, r.Col2}, ref);
      }
    };
    WalkTree(parser->Root(), visit);
    if (isVolatile) volatiles_.push_back(ref);
  }

  // A table reference reads the table's cells as they lie now; a change of the table's range
  // comes with a structure change, after which the index is built again.
  void RegisterStructuredRef(const TsStructuredRefExprNode& node, const TsFormula& f, const TsFormulaRef& ref) {
    TsWorksheet* on = nullptr;
    TsCellRange r{};
    if (node.Resolve(f.Row, f.Col, on, r) == errOK && on) AddRange(on->GetIndex(), r, ref);
  }

  // The references inside a name's formula as the formula at (row, col) reads them (relative
  // ones moved to that cell), and those of the names it uses in turn.
  void RegisterFormulaName(TsWorkbook& book, const TsDefinedName& name, uint32_t row, uint32_t col,
                           const TsFormulaRef& ref, bool recent, int depth) {
    TsSpreadsheetParser* parser = depth < 16 ? NameFormulaParser(book, name) : nullptr;
    if (!parser) return;
    parser->SetDestCell(true, row, col);
    const int32_t s = name.BaseSheet;
    TsWorksheet* base = book.GetWorksheetByIndex(s);
    std::vector<const TsDefinedName*> nested;
    auto visit = [&](TsExprNode& node) {
      if (auto* c = dynamic_cast<TsCellExprNode*>(&node)) {
        const uint32_t r = c->GetRow(), k = c->GetCol();
        if (c->Error != errOK || r == UNASSIGNED_ROW_COL_INDEX || k == UNASSIGNED_ROW_COL_INDEX) return;
        AddCell(c->HasSheet ? c->SheetIndex : s, r, k, ref, recent);
      } else if (auto* g = dynamic_cast<TsCellRangeExprNode*>(&node)) {
        const uint32_t r1 = g->GetRow(1), r2 = g->GetRow(2), c1 = g->GetCol(1), c2 = g->GetCol(2);
        if (g->Error != errOK || r1 == UNASSIGNED_ROW_COL_INDEX || r2 == UNASSIGNED_ROW_COL_INDEX ||
            c1 == UNASSIGNED_ROW_COL_INDEX || c2 == UNASSIGNED_ROW_COL_INDEX)
          return;
        int32_t s1 = g->HasSheet ? g->Sheet1 : s, s2 = g->HasSheet ? g->Sheet2 : s;
        if (s1 > s2) std::swap(s1, s2);
        for (int32_t t = s1; t <= s2; ++t) AddRange(t, {r1, c1, r2, c2}, ref);
      } else if (auto* fn = dynamic_cast<TsFunctionExprNode*>(&node)) {
        if (fn->Identifier && fn->Identifier->Traits.Contains(ftVolatile)) volatiles_.push_back(ref);
      } else if (auto* v = dynamic_cast<TsVariableExprNode*>(&node)) {
        const TsDefinedName* inner = base ? FindDefinedName(*base, v->Identifier->Name()) : nullptr;
        if (!inner) return;
        if (inner->IsFormula()) {
          nested.push_back(inner);
        } else if (!inner->IsIllegalRef()) {
          const TsCellRange3d& r = inner->Range;
          for (int32_t t = std::min(r.Sheet1, r.Sheet2); t <= std::max(r.Sheet1, r.Sheet2); ++t)
            AddRange(t, {r.Row1, r.Col1, r.Row2, r.Col2}, ref);
        }
      }
    };
    WalkTree(parser->Root(), visit);
    parser->SetDestCell(false);
    for (const TsDefinedName* inner : nested) RegisterFormulaName(book, *inner, row, col, ref, recent, depth + 1);
  }

  std::vector<TSheet> sheets_;
  std::vector<TsFormulaRef> volatiles_;
  uint64_t version_ = 0;
  size_t builtFormulas_ = 0;
  size_t added_ = 0;
  bool built_ = false;
};

void TsDependencyIndexDeleter::operator()(TsDependencyIndex* index) const { delete index; }

namespace {

TsDependencyIndex& IndexOf(TsWorkbook& book) {
  TsCalcContext& ctx = CalcContextOf(book);
  if (!ctx.Dependencies) ctx.Dependencies.reset(new TsDependencyIndex());
  TsDependencyIndex& index = *ctx.Dependencies;
  if (!index.UpToDate(book)) index.Build(book);
  return index;
}

// The cells whose value a formula sets: the target of an array formula, else its own cell.
// The dependents of the whole target follow a change of the formula's inputs.
TsCellRange ResultArea(TsWorkbook& book, const TsFormulaRef& ref) {
  TsCellRange area{ref.Row, ref.Col, ref.Row, ref.Col};
  TsWorksheet* sheet = book.GetWorksheetByIndex(ref.Sheet);
  const TsFormula* f = sheet ? sheet->Formulas.FindFormula(ref.Row, ref.Col) : nullptr;
  if (f && f->IsArray()) {
    area.Row2 = uint32_t(std::min<uint64_t>(uint64_t{ref.Row} + f->ArrayRows - 1, UINT32_MAX - 1));
    area.Col2 = uint32_t(std::min<uint64_t>(uint64_t{ref.Col} + f->ArrayCols - 1, UINT32_MAX - 1));
  }
  return area;
}

// Array formulas calculate first: the other cells of their targets are plain values, which the
// formulas reading them would otherwise read before the array formula has set them.
void ArrayFormulasFirst(std::vector<std::pair<TsWorksheet*, TsFormula*>>& formulas) {
  std::stable_partition(formulas.begin(), formulas.end(),
                        [](const std::pair<TsWorksheet*, TsFormula*>& f) { return f.second->IsArray(); });
}

// The set of formulas to calculate, with the work list of cells whose dependents are still to
// be found.
class TsDirtySet {
 public:
  explicit TsDirtySet(size_t sheets) : seen_(sheets) {}
  bool Insert(const TsFormulaRef& ref) {
    if (ref.Sheet < 0 || static_cast<size_t>(ref.Sheet) >= seen_.size()) return false;
    if (!seen_[static_cast<size_t>(ref.Sheet)].insert(CellKey(ref.Row, ref.Col)).second)
      return false;
    list_.push_back(ref);
    return true;
  }
  const std::vector<TsFormulaRef>& List() const { return list_; }

 private:
  std::vector<std::unordered_set<uint64_t>> seen_;
  std::vector<TsFormulaRef> list_;
};

}  // namespace

std::string RecalculateDependents(TsWorkbook& book, const std::vector<TsCellChanges>& changes,
                                  const std::vector<TsFormulaRef>& extra) {
  if (book.Options.Contains(boIgnoreFormulas)) return {};
  TsDependencyIndex& index = IndexOf(book);
  TsDirtySet dirty(static_cast<size_t>(book.GetWorksheetCount()));
  struct TWork {
    int32_t Sheet;
    TsCellRange Area;
  };
  std::vector<TWork> work;
  size_t expected = 0;
  for (const TsCellChanges& change : changes)
    expected += (change.Cells ? change.Cells->size() : 0) + (change.Ranges ? change.Ranges->size() : 0);
  work.reserve(expected + extra.size());

  // The changed cells: their own formulas join the index and the set, and their dependents are
  // looked for.
  for (const TsCellChanges& change : changes) {
    TsWorksheet& sheet = *change.Sheet;
    const int32_t s = book.GetWorksheetIndex(&sheet);
    if (s < 0) continue;
    auto own = [&](TsFormula* f) {
      if (dirty.Insert({s, f->Row, f->Col})) index.Add(book, s, sheet, *f);
    };
    if (change.Cells) {
      for (auto [row, col] : *change.Cells) {
        TsFormula* f = sheet.Formulas.FindFormula(row, col);
        if (f) own(f);
        work.push_back({s, f ? ResultArea(book, {s, row, col}) : TsCellRange{row, col, row, col}});
      }
    }
    if (change.Ranges) {
      for (const TsCellRange& r : *change.Ranges) {
        if (!sheet.Formulas.Empty()) {
          TsFormulaEnumerator e(sheet.Formulas, r.Row1, r.Col1, r.Row2, r.Col2, false);
          while (e.MoveNext()) own(e.Current());
        }
        work.push_back({s, r});
      }
    }
  }
  auto addDirty = [&](const TsFormulaRef& ref) {
    if (dirty.Insert(ref)) work.push_back({ref.Sheet, ResultArea(book, ref)});
  };
  for (const TsFormulaRef& ref : extra) addDirty(ref);
  if (dirty.List().empty() && work.empty()) return {};
  for (const TsFormulaRef& ref : index.Volatiles()) addDirty(ref);
  // Each search below scans the recently added references; for a large action sorting them in
  // once is cheaper.
  if (index.RecentCount() * (work.size() + dirty.List().size()) > (size_t{1} << 20)) index.SettleRecent();
  while (!work.empty()) {
    TWork w = work.back();
    work.pop_back();
    index.ForEachDependent(w.Sheet, w.Area, addDirty);
  }

  // Calculate: the set is marked first, so that a formula reading another one of the set waits
  // for its new value.
  std::vector<std::pair<TsWorksheet*, TsFormula*>> formulas;
  formulas.reserve(dirty.List().size());
  for (const TsFormulaRef& ref : dirty.List()) {
    TsWorksheet* sheet = book.GetWorksheetByIndex(ref.Sheet);
    TsFormula* f = sheet ? sheet->Formulas.FindFormula(ref.Row, ref.Col) : nullptr;
    if (!f) continue;  // an entry left by a formula that is gone
    f->CalcState = csNotCalculated;
    formulas.emplace_back(sheet, f);
  }
  ArrayFormulasFirst(formulas);
  std::string error;
  CalcContextOf(book).BeginCalculationPass();
  TsCalcGuard calc(book);
  for (auto [sheet, f] : formulas) {
    if (f->CalcState == csCalculated) continue;
    try {
      CalcFormulaAndPrecedents(*sheet, *f);
    } catch (const ECalcEngine& e) {
      if (error.empty()) error = e.what();
      // A failed evaluation leaves its chain half-done: they keep their last values.
      for (auto [s2, g] : formulas)
        if (g->CalcState == csCalculating) g->CalcState = csCalculated;
    }
  }
  FinishCircularReferences(book, formulas);
  return error;
}

std::vector<TsFormulaRef> DirectDependents(TsWorkbook& book, int32_t sheetIndex, uint32_t row,
                                           uint32_t col) {
  std::vector<TsFormulaRef> result;
  IndexOf(book).ForEachDependent(sheetIndex, {row, col, row, col},
                                 [&](const TsFormulaRef& ref) { result.push_back(ref); });
  std::sort(result.begin(), result.end(), [](const TsFormulaRef& a, const TsFormulaRef& b) {
    return std::tie(a.Sheet, a.Row, a.Col) < std::tie(b.Sheet, b.Row, b.Col);
  });
  result.erase(std::unique(result.begin(), result.end()), result.end());
  return result;
}

}  // namespace cellora
