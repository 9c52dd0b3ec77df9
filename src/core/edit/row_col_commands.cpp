/*
 * Builds undoable commands on whole rows and columns. The size, visibility and page-break commands
 * share TsLineRecordCommand: Apply copies the row or column records inside its spans and then runs
 * a change function, and Revert deletes every record in the spans and puts the copies back. The
 * insert and delete commands call the worksheet's InsertRowsOrCols and DeleteRowsOrCols, which
 * fill a TsRowColEditLog. Their Revert runs the opposite operation, then restores names, merged
 * ranges, tables, formula texts and view settings from that log. Several spans become one
 * composite step, handled from the last span to the first.
 */
#include "edit/row_col_commands.h"

#include <algorithm>

#include "edit/cell_commands.h"
#include "formula/calc_context.h"
#include "model/change_sink.h"
#include "model/worksheet.h"

namespace cellora {

// Each range yields the span of its rows or columns, with First <= Last. After sorting by First, a
// span that overlaps or directly follows the last merged one extends it. Example for rows 2..4,
// 7..9 and 5..5: sorted they are 2-4, 5-5, 7-9; 5 <= 4+1 joins into 2-5, then 7 > 5+1 starts a new
// span, giving 2-5 and 7-9.
std::vector<TsLineSpan> LineSpansOf(const std::vector<TsCellRange>& ranges, bool isRow) {
  std::vector<TsLineSpan> spans;
  for (const TsCellRange& r : ranges) {
    uint32_t a = isRow ? r.Row1 : r.Col1, b = isRow ? r.Row2 : r.Col2;
    spans.push_back({std::min(a, b), std::max(a, b)});
  }
  std::sort(spans.begin(), spans.end(),
            [](const TsLineSpan& x, const TsLineSpan& y) { return x.First < y.First; });
  std::vector<TsLineSpan> merged;
  for (const TsLineSpan& s : spans) {
    // Computed in 64 bits so that Last + 1 cannot wrap to 0 when Last is the largest uint32_t
    // value.
    if (!merged.empty() && s.First <= merged.back().Last + uint64_t{1})
      merged.back().Last = std::max(merged.back().Last, s.Last);
    else
      merged.push_back(s);
  }
  return merged;
}

TsLineRecordCommand::TsLineRecordCommand(int32_t sheet, bool isRow, std::vector<TsLineSpan> spans,
                                         std::string caption, TChange change)
    : sheet_(sheet),
      isRow_(isRow),
      spans_(std::move(spans)),
      caption_(std::move(caption)),
      change_(std::move(change)) {}

namespace {

// A linear scan over all spans, done once for each existing row or column record.
bool InSpans(const std::vector<TsLineSpan>& spans, uint32_t index) {
  for (const TsLineSpan& s : spans)
    if (index >= s.First && index <= s.Last) return true;
  return false;
}

}  // namespace

void TsLineRecordCommand::Apply(TsEditContext& ctx) {
  TsWorksheet& sheet = ctx.Sheet(sheet_);
  // Cleared before the protection check, so a refused Apply leaves Revert with nothing to do.
  captured_ = false;
  CheckSheetAllows(sheet, isRow_ ? spFormatRows : spFormatColumns,
                   isRow_ ? "format rows" : "format columns");
  // Only lines that already have a record are copied. A line without one also has none after
  // Revert, since Revert deletes every record in the spans before re-adding the copies.
  rows_.clear();
  cols_.clear();
  if (isRow_) {
    for (const TRow* r : sheet.Rows)
      if (InSpans(spans_, r->Row)) rows_.push_back(*r);
  } else {
    for (const TCol* c : sheet.Cols)
      if (InSpans(spans_, c->Col)) cols_.push_back(*c);
  }
  captured_ = true;
  change_(sheet);
}

void TsLineRecordCommand::Revert(TsEditContext& ctx) {
  if (!captured_) return;
  TsWorksheet& sheet = ctx.Sheet(sheet_);
  // Indexes are collected in a first pass and deleted in a second, so the record container is not
  // changed while it is iterated.
  std::vector<uint32_t> doomed;
  if (isRow_) {
    for (const TRow* r : sheet.Rows)
      if (InSpans(spans_, r->Row)) doomed.push_back(r->Row);
    for (uint32_t i : doomed) sheet.Rows.Delete(i);
    for (const TRow& saved : rows_) *sheet.Rows.Add(saved.Row) = saved;
  } else {
    for (const TCol* c : sheet.Cols)
      if (InSpans(spans_, c->Col)) doomed.push_back(c->Col);
    for (uint32_t i : doomed) sheet.Cols.Delete(i);
    for (const TCol& saved : cols_) *sheet.Cols.Add(saved.Col) = saved;
  }
  // UpdateCaches runs once all records are back; then the change sink is told only the first and
  // last line of each span.
  sheet.UpdateCaches();
  if (TsChangeSink* sink = sheet.Book().ChangeSink()) {
    for (const TsLineSpan& s : spans_) {
      if (isRow_) {
        sink->RowChanged(sheet, s.First);
        sink->RowChanged(sheet, s.Last);
      } else {
        sink->ColChanged(sheet, s.First);
        sink->ColChanged(sheet, s.Last);
      }
    }
  }
}

// An estimate from the reserved capacities; the data captured by the change function is not
// counted.
size_t TsLineRecordCommand::MemoryUsed() const {
  return sizeof(*this) + caption_.size() + rows_.capacity() * sizeof(TRow) +
         cols_.capacity() * sizeof(TCol) + spans_.capacity() * sizeof(TsLineSpan);
}

std::unique_ptr<TsEditCommand> MakeRowHeightCommand(int32_t sheet, std::vector<TsLineSpan> rows,
                                                    float height, TsSizeUnits units,
                                                    TsRowHeightType type) {
  // The spans are copied for the change function because `rows` is moved into the command.
  auto spans = rows;
  return std::make_unique<TsLineRecordCommand>(
      sheet, true, std::move(rows), "Row height", [spans, height, units, type](TsWorksheet& s) {
        // The counter is 64-bit, so a span ending at the largest uint32_t index ends the loop
        // instead of wrapping to 0.
        for (const TsLineSpan& span : spans)
          for (uint64_t r = span.First; r <= span.Last; ++r)
            s.WriteRowHeight(static_cast<uint32_t>(r), height, units, type);
      });
}

std::unique_ptr<TsEditCommand> MakeColWidthCommand(int32_t sheet, std::vector<TsLineSpan> cols,
                                                   float width, TsSizeUnits units,
                                                   TsColWidthtype type) {
  // Copied for the same reason as in MakeRowHeightCommand: `cols` is moved into the command.
  auto spans = cols;
  return std::make_unique<TsLineRecordCommand>(
      sheet, false, std::move(cols), "Column width", [spans, width, units, type](TsWorksheet& s) {
        for (const TsLineSpan& span : spans)
          for (uint64_t c = span.First; c <= span.Last; ++c)
            s.WriteColWidth(static_cast<uint32_t>(c), width, units, type);
      });
}

std::unique_ptr<TsEditCommand> MakeRowHeightsCommand(int32_t sheet,
                                                     std::vector<std::pair<uint32_t, float>> heights,
                                                     TsSizeUnits units, TsRowHeightType type) {
  // Each row becomes a one-row range, so LineSpansOf can merge them into the spans whose records
  // Apply copies. The heights themselves are then written row by row.
  std::vector<TsCellRange> rows;
  for (auto [row, h] : heights) rows.push_back({row, 0, row, 0});
  return std::make_unique<TsLineRecordCommand>(
      sheet, true, LineSpansOf(rows, true), "Row heights",
      [heights = std::move(heights), units, type](TsWorksheet& s) {
        for (auto [row, h] : heights) s.WriteRowHeight(row, h, units, type);
      });
}

std::unique_ptr<TsEditCommand> MakeHideLinesCommand(int32_t sheet, bool isRow,
                                                    std::vector<TsLineSpan> lines, bool hide) {
  auto spans = lines;
  const char* caption = isRow ? (hide ? "Hide rows" : "Show rows")
                              : (hide ? "Hide columns" : "Show columns");
  return std::make_unique<TsLineRecordCommand>(
      sheet, isRow, std::move(lines), caption, [spans, isRow, hide](TsWorksheet& s) {
        for (const TsLineSpan& span : spans) {
          for (uint64_t i = span.First; i <= span.Last; ++i) {
            const uint32_t n = static_cast<uint32_t>(i);
            if (isRow) hide ? s.HideRow(n) : s.ShowRow(n);
            else hide ? s.HideCol(n) : s.ShowCol(n);
          }
        }
      });
}

std::unique_ptr<TsEditCommand> MakePageBreakCommand(int32_t sheet, bool isRow, uint32_t index,
                                                    bool add) {
  // A single span holding only the break's line, so only that record is copied and restored.
  return std::make_unique<TsLineRecordCommand>(
      sheet, isRow, std::vector<TsLineSpan>{{index, index}},
      add ? "Add page break" : "Remove page break", [isRow, index, add](TsWorksheet& s) {
        if (isRow) add ? s.AddPageBreakToRow(index) : s.RemovePageBreakFromRow(index);
        else add ? s.AddPageBreakToCol(index) : s.RemovePageBreakFromCol(index);
      });
}

// --- Inserting and deleting ----------------------------------------------------------------------

namespace {

// A formula's text put back; an array formula stays one.
void RewriteFormulaText(TsWorksheet& sheet, PCell cell, const std::string& text) {
  // The array target is read before WriteFormula and set again on the formula record found after
  // it; rows and cols are 0 when the cell had no formula record. These texts are in A1 syntax, not
  // localized.
  const TsFormula* before = sheet.Formulas.FindFormula(cell->Row, cell->Col);
  const uint32_t rows = before ? before->ArrayRows : 0, cols = before ? before->ArrayCols : 0;
  sheet.WriteFormula(cell, text, fdExcelA1);
  if (TsFormula* after = sheet.Formulas.FindFormula(cell->Row, cell->Col)) {
    after->ArrayRows = rows;
    after->ArrayCols = cols;
  }
}

// Puts back what an insert or delete changed beyond moving things, and asks for the formulas
// whose results may differ to be recalculated.
void RestoreFromLog(TsEditContext& ctx, TsWorksheet& sheet, const TsRowColEditLog& log) {
  TsWorkbook& book = ctx.Book();
  // Defined names are restored for the workbook and for each sheet listed in the log, matched by
  // sheet index; an index with no sheet is skipped.
  book.DefinedNames.Assign(log.BookNames);
  for (size_t i = 0; i < log.SheetNames.size(); ++i)
    if (TsWorksheet* s = book.GetWorksheetByIndex(static_cast<int32_t>(i)))
      s->DefinedNames.Assign(log.SheetNames[i]);
  sheet.SetMergedRanges(log.MergedRanges);
  sheet.Tables.Assign(log.Tables);
  sheet.PageLayout = log.PageLayout;
  RestoreKeptState(book, log.Kept);
  // A logged formula whose sheet or cell no longer exists is skipped.
  for (const TsRowColEditLog::TFormulaText& f : log.ChangedFormulas) {
    TsWorksheet* s = book.GetWorksheetByIndex(f.SheetIndex);
    PCell cell = s ? s->FindCell(f.Row, f.Col) : nullptr;
    if (cell) RewriteFormulaText(*s, cell, f.Text);
  }
  sheet.LeftPaneWidth = log.LeftPaneWidth;
  sheet.TopPaneHeight = log.TopPaneHeight;
  // The frozen-panes option follows the restored pane sizes: it is set when either size is above
  // 0.
  sheet.Options.Set(soHasFrozenPanes, log.LeftPaneWidth > 0 || log.TopPaneHeight > 0);
  sheet.Selection = log.Selection;
  sheet.ActiveCellRow = log.ActiveCellRow;
  sheet.ActiveCellCol = log.ActiveCellCol;
  ctx.SheetChanged(sheet);
}

void RecalcFromLog(TsEditContext& ctx, const TsRowColEditLog& log) {
  // A full recalculation, when the log asks for one, runs before the single formulas the log
  // lists.
  if (log.RecalcAll) ctx.RecalcAll();
  for (const auto& [s, row, col] : log.Recalc) ctx.RecalcFormula(s, row, col);
}

// The AI answer records of cells go where their cells go.
void ShiftAIRecords(TsWorksheet& sheet, bool isRow, uint32_t index, int64_t count) {
  TsWorkbook& book = sheet.Book();
  // Without calculation state there are no AI answer records to move.
  if (!book.CalcState) return;
  // The last row or column index of the sheet is passed as the limit of the shift.
  CalcContextOf(book).AIAnswers.ShiftLines(&sheet, isRow, index, count, (isRow ? kSheetMaxRows : kSheetMaxCols) - 1);
}

// A rough size: each name, merged range and selection entry counts as 48 bytes and each recalc
// entry as 12, plus the formula texts and table columns.
size_t LogBytes(const TsRowColEditLog& log) {
  size_t bytes = sizeof(log);
  for (const auto& f : log.ChangedFormulas) bytes += sizeof(f) + f.Text.size();
  bytes += (log.BookNames.size() + log.MergedRanges.size() + log.Selection.size()) * 48;
  for (const auto& names : log.SheetNames) bytes += names.size() * 48;
  bytes += log.Recalc.size() * 12;
  for (const TsTable& t : log.Tables) bytes += sizeof(t) + t.Columns.size() * sizeof(TsTableColumn);
  return bytes;
}

}  // namespace

TsInsertLinesCommand::TsInsertLinesCommand(int32_t sheet, bool isRow, uint32_t index, uint32_t count)
    : sheet_(sheet), isRow_(isRow), index_(index), count_(count) {}

void TsInsertLinesCommand::Apply(TsEditContext& ctx) {
  TsWorksheet& sheet = ctx.Sheet(sheet_);
  // Cleared first, so a zero count or a refused or failing insert leaves Revert with nothing to
  // undo.
  applied_ = false;
  if (count_ == 0) return;
  CheckSheetAllows(sheet, isRow_ ? spInsertRows : spInsertColumns,
                   isRow_ ? "insert rows" : "insert columns");
  sheet.InsertRowsOrCols(index_, count_, isRow_, &log_);  // raises before changing anything
  // The AI answer records are shifted only after the insert has succeeded.
  ShiftAIRecords(sheet, isRow_, index_, count_);
  applied_ = true;
  ctx.StructureChanged(sheet);
  // Recalculation comes after StructureChanged and uses the formulas listed in the insert's log.
  RecalcFromLog(ctx, log_);
}

void TsInsertLinesCommand::Revert(TsEditContext& ctx) {
  if (!applied_) return;
  TsWorksheet& sheet = ctx.Sheet(sheet_);
  // The deletion's own log only decides what to recalculate; the state to restore comes from the
  // insert's log_.
  TsRowColEditLog back;
  sheet.DeleteRowsOrCols(index_, count_, isRow_, &back);
  // A negative count shifts the records back.
  ShiftAIRecords(sheet, isRow_, index_, -int64_t{count_});
  RestoreFromLog(ctx, sheet, log_);
  ctx.StructureChanged(sheet);
  RecalcFromLog(ctx, back);
  applied_ = false;
}

size_t TsInsertLinesCommand::MemoryUsed() const { return sizeof(*this) + LogBytes(log_); }

TsDeleteLinesCommand::TsDeleteLinesCommand(int32_t sheet, bool isRow, uint32_t index, uint32_t count)
    : sheet_(sheet), isRow_(isRow), index_(index), count_(count) {}

void TsDeleteLinesCommand::Apply(TsEditContext& ctx) {
  TsWorksheet& sheet = ctx.Sheet(sheet_);
  applied_ = false;
  if (count_ == 0) return;
  CheckSheetAllows(sheet, isRow_ ? spDeleteRows : spDeleteColumns,
                   isRow_ ? "delete rows" : "delete columns");
  // The last deleted line is computed in 64 bits and clamped below UNASSIGNED_ROW_COL_INDEX; for
  // index 10 and count 3 it is 12.
  const uint32_t last = static_cast<uint32_t>(
      std::min<uint64_t>(uint64_t{index_} + count_ - 1, UNASSIGNED_ROW_COL_INDEX - 1));
  // The deleted lines as one range spanning every column (row), used for the cell image and the AI
  // records.
  const TsCellRange lines = isRow_ ? TsCellRange{index_, 0, last, ROW_COL_LAST}
                                   : TsCellRange{0, index_, ROW_COL_LAST, last};
  // Cells, row or column records and AI records are copied before DeleteRowsOrCols removes them.
  cells_.Capture(sheet, {lines});
  rows_.clear();
  cols_.clear();
  if (isRow_) {
    for (const TRow* r : sheet.Rows)
      if (r->Row >= index_ && r->Row <= last) rows_.push_back(*r);
  } else {
    for (const TCol* c : sheet.Cols)
      if (c->Col >= index_ && c->Col <= last) cols_.push_back(*c);
  }
  aiRecords_.clear();
  if (sheet.Book().CalcState) aiRecords_ = CalcContextOf(sheet.Book()).AIAnswers.CopyRange(&sheet, lines);
  sheet.DeleteRowsOrCols(index_, count_, isRow_, &log_);
  ShiftAIRecords(sheet, isRow_, index_, -int64_t{count_});
  applied_ = true;
  ctx.StructureChanged(sheet);
  RecalcFromLog(ctx, log_);
}

namespace {

// The values an array formula spilled into its target (beside its own cell) while the lines were
// deleted: they would be pushed to wrong places by the re-insert, and are calculated again
// after it. Cells with formats, comments or links stay.
void DropArraySpills(TsWorksheet& sheet) {
  // Positions are collected in a first pass and removed in a second.
  std::vector<std::pair<uint32_t, uint32_t>> spilled;
  for (const TsFormula* f : sheet.Formulas) {
    if (!f->IsArray()) continue;
    for (uint32_t r = 0; r < f->ArrayRows; ++r)
      for (uint32_t c = 0; c < f->ArrayCols; ++c) {
        // The formula's own cell, at the top left of its target, is kept.
        if (r == 0 && c == 0) continue;
        PCell cell = sheet.FindCell(f->Row + r, f->Col + c);
        if (cell && !cell->HasFormula() && cell->FormatIndex == 0 && !cell->Flags.Contains(cfHasComment) &&
            !cell->Flags.Contains(cfHyperlink))
          spilled.emplace_back(cell->Row, cell->Col);
      }
  }
  for (auto [row, col] : spilled) sheet.RemoveCell(row, col);
}

}  // namespace

void TsDeleteLinesCommand::Revert(TsEditContext& ctx) {
  if (!applied_) return;
  TsWorksheet& sheet = ctx.Sheet(sheet_);
  // Spilled values are removed before the blank lines go back in.
  DropArraySpills(sheet);
  TsRowColEditLog back;
  // The blank lines are inserted again, logging into `back`, which only drives the recalculation
  // at the end.
  sheet.InsertRowsOrCols(index_, count_, isRow_, &back);
  ShiftAIRecords(sheet, isRow_, index_, count_);
  // The saved AI records are put back after the shift, at their original positions.
  if (!aiRecords_.empty()) CalcContextOf(sheet.Book()).AIAnswers.PutRecords(aiRecords_);
  // Cells come back before RestoreFromLog, because it rewrites the logged formula texts only into
  // cells it can find.
  cells_.Restore(sheet);
  for (const TRow& r : rows_) *sheet.Rows.Add(r.Row) = r;
  for (const TCol& c : cols_) *sheet.Cols.Add(c.Col) = c;
  RestoreFromLog(ctx, sheet, log_);
  // UpdateCaches follows the direct re-adding of row and column records.
  sheet.UpdateCaches();
  ctx.StructureChanged(sheet);
  RecalcFromLog(ctx, back);
  // The array formulas fill their targets again.
  for (const TsFormula* f : sheet.Formulas)
    if (f->IsArray()) ctx.RecalcFormula(sheet_, f->Row, f->Col);
  applied_ = false;
}

size_t TsDeleteLinesCommand::MemoryUsed() const {
  size_t aiBytes = 0;
  // Adds the answer, prompt and current prompt texts of each saved AI record, where present.
  for (const auto& [at, state] : aiRecords_)
    aiBytes += sizeof(at) + sizeof(state) + (state.Answer ? state.Answer->Answer.size() + state.Answer->Request.Prompt.size() : 0) +
               (state.Current ? state.Current->Prompt.size() : 0);
  return sizeof(*this) + cells_.MemoryUsed() + LogBytes(log_) + aiBytes + rows_.capacity() * sizeof(TRow) +
         cols_.capacity() * sizeof(TCol);
}

namespace {

// One command per span, from the last span up, as one undo step.
template <class TCommand>
std::unique_ptr<TsEditCommand> LinesCommand(int32_t sheet, bool isRow,
                                            const std::vector<TsLineSpan>& spans,
                                            const char* caption) {
  std::vector<std::unique_ptr<TsEditCommand>> parts;
  // Example: for spans 2-5 and 7-9 a delete makes a command for 7 with count 3, then one for 2
  // with count 4.
  for (auto it = spans.rbegin(); it != spans.rend(); ++it)
    parts.push_back(std::make_unique<TCommand>(sheet, isRow, it->First, it->Last - it->First + 1));
  // A single span returns its command alone, without a composite; an empty span list gives a
  // composite with no parts.
  if (parts.size() == 1) return std::move(parts.front());
  return std::make_unique<TsCompositeCommand>(caption, std::move(parts));
}

}  // namespace

std::unique_ptr<TsEditCommand> MakeInsertLinesCommand(int32_t sheet, bool isRow,
                                                      const std::vector<TsLineSpan>& spans) {
  return LinesCommand<TsInsertLinesCommand>(sheet, isRow, spans,
                                            isRow ? "Insert rows" : "Insert columns");
}

std::unique_ptr<TsEditCommand> MakeDeleteLinesCommand(int32_t sheet, bool isRow,
                                                      const std::vector<TsLineSpan>& spans) {
  return LinesCommand<TsDeleteLinesCommand>(sheet, isRow, spans,
                                            isRow ? "Delete rows" : "Delete columns");
}

}  // namespace cellora
