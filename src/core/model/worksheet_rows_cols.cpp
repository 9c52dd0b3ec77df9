// Worksheet: inserting and deleting whole rows and columns. Every tree of the sheet is rewritten
// once per edit, whatever the number of lines; every formula of the workbook is walked once.
#include <fmt/printf.h>

#include <algorithm>
#include <vector>

#include "base/exceptions.h"
#include "base/messages.h"
#include "model/cell_references.h"
#include "model/formula_engine_link.h"
#include "model/worksheet.h"

namespace cellora {

namespace {

uint32_t LastLineOfSheet(bool isRow) { return (isRow ? kSheetMaxRows : kSheetMaxCols) - 1; }

// The largest row (column) of a tree's records; false when it has none.
template <class T>
bool LastUsedLine(const TsRowColAVLTree<T>& tree, bool isRow, uint32_t& line) {
  if (tree.Empty()) return false;
  if (isRow) {
    line = tree.GetLast()->Row;  // row-major order
    return true;
  }
  uint32_t r1 = 0, c1 = 0, r2 = 0, c2 = 0;
  tree.GetBounds(r1, c1, r2, c2);
  line = c2;
  return true;
}

// The engine that fixes formula references, or nullptr when formulas are kept as plain text.
// Formulas without an engine cannot follow the edit: refused rather than left stale.
TsFormulaEngine* ReferenceEngine(const TsWorkbook& book) {
  if (book.Options.Contains(boIgnoreFormulas)) return nullptr;
  if (TsFormulaEngine* engine = GetFormulaEngine()) return engine;
  for (int32_t i = 0; i < book.GetWorksheetCount(); ++i)
    if (!book.GetWorksheetByIndex(i)->Formulas.Empty()) throw ETabulo(msg::kNoFormulaEngine);
  return nullptr;
}

// The formula's fdExcelA1 text, printed from its parser when the text was left to be rebuilt.
std::string FormulaText(TsFormulaEngine& engine, TsWorksheet& sheet, const TsFormula& formula) {
  if (!formula.Text.empty() || !formula.Parser) return formula.Text;
  return engine.FormulaAsString(sheet, formula, fdExcelA1);
}

// Adjusts every formula of the workbook to the edit; fills the formula parts of the log.
void FixFormulaReferences(TsWorkbook& book, TsFormulaEngine& engine, const TsRowColEdit& edit,
                          TsRowColEditLog* log) {
  const TsLineShift& shift = edit.Shift;
  for (int32_t s = 0; s < book.GetWorksheetCount(); ++s) {
    TsWorksheet& sheet = *book.GetWorksheetByIndex(s);
    const bool onEdited = &sheet == edit.Sheet;
    for (TsFormula* f : sheet.Formulas) {
      uint32_t line = edit.IsRow ? f->Row : f->Col;
      // A formula in a deleted line goes with its cell.
      if (onEdited && shift.Deletes(line)) continue;
      // Another sheet's formula reaches the edited sheet only through a sheet name.
      if (!onEdited && !f->Parser && f->Text.find('!') == std::string::npos) continue;
      TsRowColFixResult fix;
      try {
        if (log) {
          fix = engine.FixRowColReferences(sheet, *f, edit, false);
          if (fix.Lossy)
            log->ChangedFormulas.push_back({s, f->Row, f->Col, FormulaText(engine, sheet, *f)});
          if (fix.Changed) engine.FixRowColReferences(sheet, *f, edit, true);
        } else {
          engine.FixRowColReferences(sheet, *f, edit, true);
        }
      } catch (const ETabulo&) {
        // A text that does not parse cannot be adjusted; it stays as it is, and calculating it
        // reports the syntax error as before.
        continue;
      }
      if (!log) continue;
      const bool moved = onEdited && line >= shift.Index;
      if (fix.Affected || (fix.ReadsPosition && (moved || fix.Changed))) {
        if (onEdited) shift.MapLine(line);
        log->Recalc.emplace_back(s, edit.IsRow ? line : f->Row, edit.IsRow ? f->Col : line);
      }
    }
  }
}

// Names whose sheet span includes the edited sheet follow it; true when a name's range was
// resized or lost.
bool ShiftDefinedNames(TsDefinedNames& names, int32_t sheetIndex, const TsLineShift& shift,
                       bool isRow) {
  bool affected = false;
  for (int32_t i = 0; i < names.Count(); ++i) {
    TsCellRange3d& range = names.Item(i).Range;
    if (names.Item(i).IsIllegalRef() || sheetIndex < range.Sheet1 || sheetIndex > range.Sheet2)
      continue;
    uint32_t& first = isRow ? range.Row1 : range.Col1;
    uint32_t& last = isRow ? range.Row2 : range.Col2;
    uint32_t newFirst = first, newLast = last;
    TsLineShift::TSpan span = shift.MapSpan(newFirst, newLast);
    if (span.Lost) {
      names.Item(i).SetIllegalRef();
    } else {
      first = newFirst;
      last = newLast;
    }
    affected = affected || span.Affected;
  }
  return affected;
}

// Names that hold formulas: their references follow the edit as a formula's at the base cell
// would, and the base cell moves with its sheet's lines, so that relative references keep their
// distance from it. True when a name's references moved or the cells under them changed.
bool ShiftFormulaNames(TsWorkbook& book, TsFormulaEngine& engine, const TsRowColEdit& edit) {
  bool affected = false;
  auto shiftList = [&](TsDefinedNames& names) {
    for (int32_t i = 0; i < names.Count(); ++i) {
      TsDefinedName& name = names.Item(i);
      TsWorksheet* base = name.IsFormula() ? book.GetWorksheetByIndex(name.BaseSheet) : nullptr;
      if (!base) continue;
      TsFormula formula;
      formula.Row = name.BaseRow;
      formula.Col = name.BaseCol;
      formula.Text = name.Formula;
      try {
        TsRowColFixResult fix = engine.FixRowColReferences(*base, formula, edit, true);
        if (fix.Changed) {
          formula.Text.clear();
          name.Formula = engine.FormulaAsString(*base, formula, fdExcelA1);
        }
        if (name.BaseSheet == edit.SheetIndex) {
          uint32_t& line = edit.IsRow ? name.BaseRow : name.BaseCol;
          uint32_t mapped = line;
          if (edit.Shift.MapLine(mapped)) line = mapped;
        }
        affected = affected || fix.Changed || fix.Affected;
      } catch (const ETabulo&) {
        // a text that does not parse stays as written
      }
    }
  };
  shiftList(book.DefinedNames);
  for (int32_t i = 0; i < book.GetWorksheetCount(); ++i) shiftList(book.GetWorksheetByIndex(i)->DefinedNames);
  return affected;
}

}  // namespace

void TsWorksheet::CheckRoomForInsert(uint32_t index, bool isRow, uint32_t count) const {
  uint32_t last = 0;
  bool used = false;
  auto fold = [&](uint32_t line) {
    last = used ? std::max(last, line) : line;
    used = true;
  };
  uint32_t line = 0;
  if (LastUsedLine(Cells, isRow, line)) fold(line);
  if (LastUsedLine(Formulas, isRow, line)) fold(line);
  if (LastUsedLine(Comments, isRow, line)) fold(line);
  if (LastUsedLine(Hyperlinks, isRow, line)) fold(line);
  for (const TsCellRange* range : MergedCells) fold(isRow ? range->Row2 : range->Col2);
  if (isRow && !Rows.Empty()) fold(Rows.Item(Rows.Count() - 1)->Row);
  if (!isRow && !Cols.Empty()) fold(Cols.Item(Cols.Count() - 1)->Col);
  if (used && last >= index && uint64_t{last} + count > LastLineOfSheet(isRow))
    throw ETabulo(fmt::sprintf(msg::kRowColIndexOverflow, isRow ? "row" : "column"));
}

void TsWorksheet::InsertRowsOrCols(uint32_t index, uint32_t count, bool isRow,
                                   TsRowColEditLog* log) {
  EditRowsOrCols(TsLineShift{index, count, false, LastLineOfSheet(isRow)}, isRow, log);
}

void TsWorksheet::DeleteRowsOrCols(uint32_t index, uint32_t count, bool isRow,
                                   TsRowColEditLog* log) {
  // Lines past the end of the 32-bit range do not exist.
  count = static_cast<uint32_t>(std::min<uint64_t>(count, uint64_t{UINT32_MAX} - index + 1));
  EditRowsOrCols(TsLineShift{index, count, true, LastLineOfSheet(isRow)}, isRow, log);
}

void TsWorksheet::EditRowsOrCols(const TsLineShift& shift, bool isRow, TsRowColEditLog* log) {
  if (log) *log = TsRowColEditLog();
  if (shift.Count == 0) return;
  // Every check comes before the first change.
  if (!shift.IsDelete) CheckRoomForInsert(shift.Index, isRow, shift.Count);
  TsFormulaEngine* engine = ReferenceEngine(*workbook_);
  const int32_t sheetIndex = GetIndex();

  if (log) {
    log->Kept = SaveKeptState(*workbook_);
    log->BookNames = workbook_->DefinedNames.Items();
    for (int32_t i = 0; i < workbook_->GetWorksheetCount(); ++i)
      log->SheetNames.push_back(workbook_->GetWorksheetByIndex(i)->DefinedNames.Items());
    for (const TsCellRange* range : MergedCells) log->MergedRanges.push_back(*range);
    log->Tables = Tables.Items();
    log->PageLayout = PageLayout;
    log->LeftPaneWidth = LeftPaneWidth;
    log->TopPaneHeight = TopPaneHeight;
    log->ActiveCellRow = ActiveCellRow;
    log->ActiveCellCol = ActiveCellCol;
    log->Selection = Selection;
  }

  TsRowColEdit edit;
  edit.Sheet = this;
  edit.SheetIndex = sheetIndex;
  edit.IsRow = isRow;
  edit.Shift = shift;
  // References first, while every formula still sits where its text was written.
  if (engine) {
    FixFormulaReferences(*workbook_, *engine, edit, log);
    ForEachKeptFormula(*workbook_, [&](TsWorksheet& sheet, TsFormula& formula) {
      try {
        engine->FixRowColReferences(sheet, formula, edit, true);
      } catch (const ETabulo&) {
        // kept as written; content whose formulas do not parse is bound to the workbook
      }
    });
  }
  ShiftKeptContent(*workbook_, edit);
  bool namesAffected = ShiftDefinedNames(workbook_->DefinedNames, sheetIndex, shift, isRow);
  for (int32_t i = 0; i < workbook_->GetWorksheetCount(); ++i) {
    TsDefinedNames& names = workbook_->GetWorksheetByIndex(i)->DefinedNames;
    namesAffected = ShiftDefinedNames(names, sheetIndex, shift, isRow) || namesAffected;
  }
  if (engine) namesAffected = ShiftFormulaNames(*workbook_, *engine, edit) || namesAffected;
  if (log) log->RecalcAll = namesAffected;

  if (shift.IsDelete) {
    Cells.DeleteRowsOrCols(shift.Index, shift.Count, isRow);
    Formulas.DeleteRowsOrCols(shift.Index, shift.Count, isRow);
    Comments.DeleteRowsOrCols(shift.Index, shift.Count, isRow);
    Hyperlinks.DeleteRowsOrCols(shift.Index, shift.Count, isRow);
    if (isRow) Rows.DeleteIndexes(shift.Index, shift.Count);
    else Cols.DeleteIndexes(shift.Index, shift.Count);
  } else {
    Cells.InsertRowsOrCols(shift.Index, shift.Count, isRow);
    Formulas.InsertRowsOrCols(shift.Index, shift.Count, isRow);
    Comments.InsertRowsOrCols(shift.Index, shift.Count, isRow);
    Hyperlinks.InsertRowsOrCols(shift.Index, shift.Count, isRow);
    if (isRow) Rows.InsertIndexes(shift.Index, shift.Count);
    else Cols.InsertIndexes(shift.Index, shift.Count);
  }
  ResetCaches();
  ShiftTables(shift, isRow, log);
  ShiftMergedRanges(shift, isRow);
  ShiftPageLayout(PageLayout, shift, isRow);
  ShiftView(shift, isRow);

  workbook_->StructureChanged();
  // An edit layer learns that lines moved, not that a cell changed: no value changed, and what
  // needs calculating is in the log.
  if (TsChangeSink* sink = workbook_->ChangeSink()) {
    if (!workbook_->IsReading()) sink->LinesMoved(*this, isRow);
    if (workbook_->NotificationsEnabled() && OnChangeCell)
      OnChangeCell(*this, isRow ? shift.Index : 0, isRow ? 0 : shift.Index);
    return;
  }
  ChangedCell(isRow ? shift.Index : 0, isRow ? 0 : shift.Index);
}

// Tables grow and shrink with their lines; columns inserted inside a table get their header
// cells, which the undo removes with the lines. A changed table may change every formula that
// refers to it by name.
void TsWorksheet::ShiftTables(const TsLineShift& shift, bool isRow, TsRowColEditLog* log) {
  if (Tables.Empty()) return;
  std::vector<TsTables::TsNewHeader> headers;
  if (!Tables.ShiftLines(shift, isRow, &headers)) return;
  for (const TsTables::TsNewHeader& h : headers) WriteText(h.Row, h.Col, h.Name);
  if (log) log->RecalcAll = true;
}

// Ranges move, shrink or disappear with their lines; a range with lines inserted inside grows,
// and the new cells inside it are created as merged cells. The cells of a shrunk range were
// all in it before, so their flags stay right; a range shrunk to one cell is no merge any more
// (MergeCells never makes one).
void TsWorksheet::ShiftMergedRanges(const TsLineShift& shift, bool isRow) {
  if (MergedCells.Empty()) return;
  MergedCells.ShiftRanges(shift, isRow);
  if (shift.IsDelete) {
    std::vector<TsCellRange> single;
    for (const TsCellRange* range : MergedCells)
      if (range->Row1 == range->Row2 && range->Col1 == range->Col2) single.push_back(*range);
    for (const TsCellRange& range : single) {
      if (PCell cell = FindCell(range.Row1, range.Col1)) cell->Flags.Exclude(cfMerged);
      MergedCells.DeleteRange(range.Row1, range.Col1);
    }
    return;
  }
  const uint64_t lastNew = uint64_t{shift.Index} + shift.Count - 1;
  for (const TsCellRange* range : MergedCells) {
    uint32_t first = isRow ? range->Row1 : range->Col1, last = isRow ? range->Row2 : range->Col2;
    if (first >= shift.Index || last < shift.Index) continue;
    const auto end = static_cast<uint32_t>(std::min<uint64_t>(last, lastNew));
    const uint32_t across1 = isRow ? range->Col1 : range->Row1;
    const uint32_t across2 = isRow ? range->Col2 : range->Row2;
    for (uint64_t line = shift.Index; line <= end; ++line) {
      for (uint64_t a = across1; a <= across2; ++a) {
        const auto l = static_cast<uint32_t>(line), x = static_cast<uint32_t>(a);
        (isRow ? GetCell(l, x) : GetCell(x, l))->Flags.Include(cfMerged);
      }
    }
  }
}

// Frozen lines grow with lines inserted among them and shrink by the frozen lines deleted; the
// active cell and the selection follow their lines, and what lay in deleted lines moves to the
// first line after them.
void TsWorksheet::ShiftView(const TsLineShift& shift, bool isRow) {
  int32_t& frozen = isRow ? TopPaneHeight : LeftPaneWidth;
  if (frozen > 0) {
    const uint64_t n = static_cast<uint64_t>(frozen);
    uint64_t result = n;
    if (!shift.IsDelete && shift.Index < n) {
      result = std::min<uint64_t>(n + shift.Count, uint64_t{shift.Max} + 1);
    } else if (shift.IsDelete && shift.Index < n) {
      result = n - (std::min<uint64_t>(shift.End(), n - 1) - shift.Index + 1);
    }
    frozen = static_cast<int32_t>(std::min<uint64_t>(result, INT32_MAX));
  }
  uint32_t& active = isRow ? ActiveCellRow : ActiveCellCol;
  active = shift.ClampLine(active);
  for (TsCellRange& range : Selection) {
    uint32_t& first = isRow ? range.Row1 : range.Col1;
    uint32_t& last = isRow ? range.Row2 : range.Col2;
    uint32_t newFirst = first, newLast = last;
    if (shift.MapSpan(newFirst, newLast).Lost) {
      newFirst = newLast = shift.ClampLine(first);
    }
    first = newFirst;
    last = newLast;
  }
}

void TsWorksheet::SetMergedRanges(const std::vector<TsCellRange>& ranges) {
  for (const TsCellRange* range : MergedCells) {
    for (TCell* cell : Cells.GetRangeEnumerator(range->Row1, range->Col1, range->Row2, range->Col2))
      cell->Flags.Exclude(cfMerged);
  }
  MergedCells.Clear();
  for (TsCellRange range : ranges) {
    EnsureOrder(range.Row1, range.Row2);
    EnsureOrder(range.Col1, range.Col2);
    MergedCells.AddRange(range.Row1, range.Col1, range.Row2, range.Col2);
    for (uint64_t r = range.Row1; r <= range.Row2; ++r) {
      for (uint64_t c = range.Col1; c <= range.Col2; ++c)
        GetCell(static_cast<uint32_t>(r), static_cast<uint32_t>(c))->Flags.Include(cfMerged);
    }
  }
}

}  // namespace cellora
