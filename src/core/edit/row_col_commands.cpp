#include "edit/row_col_commands.h"

#include <algorithm>

#include "edit/cell_commands.h"
#include "model/change_sink.h"
#include "model/worksheet.h"

namespace cellora {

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

bool InSpans(const std::vector<TsLineSpan>& spans, uint32_t index) {
  for (const TsLineSpan& s : spans)
    if (index >= s.First && index <= s.Last) return true;
  return false;
}

}  // namespace

void TsLineRecordCommand::Apply(TsEditContext& ctx) {
  TsWorksheet& sheet = ctx.Sheet(sheet_);
  captured_ = false;
  CheckSheetAllows(sheet, isRow_ ? spFormatRows : spFormatColumns,
                   isRow_ ? "format rows" : "format columns");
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

size_t TsLineRecordCommand::MemoryUsed() const {
  return sizeof(*this) + caption_.size() + rows_.capacity() * sizeof(TRow) +
         cols_.capacity() * sizeof(TCol) + spans_.capacity() * sizeof(TsLineSpan);
}

std::unique_ptr<TsEditCommand> MakeRowHeightCommand(int32_t sheet, std::vector<TsLineSpan> rows,
                                                    float height, TsSizeUnits units,
                                                    TsRowHeightType type) {
  auto spans = rows;
  return std::make_unique<TsLineRecordCommand>(
      sheet, true, std::move(rows), "Row height", [spans, height, units, type](TsWorksheet& s) {
        for (const TsLineSpan& span : spans)
          for (uint64_t r = span.First; r <= span.Last; ++r)
            s.WriteRowHeight(static_cast<uint32_t>(r), height, units, type);
      });
}

std::unique_ptr<TsEditCommand> MakeColWidthCommand(int32_t sheet, std::vector<TsLineSpan> cols,
                                                   float width, TsSizeUnits units,
                                                   TsColWidthtype type) {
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
  return std::make_unique<TsLineRecordCommand>(
      sheet, isRow, std::vector<TsLineSpan>{{index, index}},
      add ? "Add page break" : "Remove page break", [isRow, index, add](TsWorksheet& s) {
        if (isRow) add ? s.AddPageBreakToRow(index) : s.RemovePageBreakFromRow(index);
        else add ? s.AddPageBreakToCol(index) : s.RemovePageBreakFromCol(index);
      });
}

}  // namespace cellora
