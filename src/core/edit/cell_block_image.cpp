/*
 * Captures and restores a snapshot of the cells inside a list of rectangles on one worksheet: cell
 * records, formula texts, comments, hyperlinks and the merges that touch the rectangles. Capture
 * copies each cell once, even where rectangles overlap, and keeps formulas as text. Restore first
 * removes everything the rectangles now hold, then puts the copies back, re-creates the merges,
 * refreshes the sheet caches and reports each rectangle to the workbook's change sink.
 * GrowToWholeMerges widens rectangles so that no merge is cut, and MemoryUsed estimates the
 * footprint of a snapshot.
 */
#include "edit/cell_block_image.h"

#include <algorithm>

#include "model/change_sink.h"
#include "model/worksheet.h"

namespace cellora {

// Inclusive overlap test: rectangles that share only an edge row or column count, e.g. rows 1-3
// and rows 3-5 intersect.
bool RangesIntersect(const TsCellRange& a, const TsCellRange& b) {
  return a.Row1 <= b.Row2 && b.Row1 <= a.Row2 && a.Col1 <= b.Col2 && b.Col1 <= a.Col2;
}

std::vector<TsCellRange> MergesTouching(const TsWorksheet& sheet,
                                        const std::vector<TsCellRange>& ranges) {
  std::vector<TsCellRange> result;
  if (sheet.MergedCells.Empty()) return result;
  for (const TsCellRange* merge : sheet.MergedCells) {
    for (const TsCellRange& r : ranges) {
      if (RangesIntersect(*merge, r)) {
        result.push_back(*merge);
        break;
      }
    }
  }
  return result;
}

std::vector<TsCellRange> GrowToWholeMerges(const TsWorksheet& sheet,
                                           std::vector<TsCellRange> ranges) {
  if (sheet.MergedCells.Empty()) return ranges;
  bool grown = true;
  while (grown) {  // a grown range may touch further merges
    grown = false;
    for (TsCellRange& r : ranges) {
      for (const TsCellRange* m : sheet.MergedCells) {
        if (!RangesIntersect(*m, r)) continue;
        // The union box of the range and the merge. Range rows 0-0 cols 0-0 meeting merge rows 0-1
        // cols 0-2 becomes rows 0-1 cols 0-2.
        TsCellRange g{std::min(r.Row1, m->Row1), std::min(r.Col1, m->Col1),
                      std::max(r.Row2, m->Row2), std::max(r.Col2, m->Col2)};
        if (!(g == r)) {
          r = g;
          grown = true;
        }
      }
    }
  }
  return ranges;
}

void TsCellBlockImage::Clear() {
  ranges_.clear();
  cells_.clear();
  formulas_.clear();
  comments_.clear();
  hyperlinks_.clear();
  merges_.clear();
  textBytes_ = 0;
}

void TsCellBlockImage::Capture(const TsWorksheet& sheet, const std::vector<TsCellRange>& ranges) {
  Clear();
  ranges_ = ranges;
  for (size_t i = 0; i < ranges.size(); ++i) {
    const TsCellRange& r = ranges[i];
    // Skips a cell already captured through an earlier range, so overlapping ranges store each
    // cell once; each check scans all earlier ranges.
    auto coveredBefore = [&](const TCell* cell) {
      for (size_t j = 0; j < i; ++j)
        if (ranges[j].Contains(cell->Row, cell->Col)) return true;
      return false;
    };
    for (TCell* cell : sheet.Cells.GetRangeEnumerator(r.Row1, r.Col1, r.Row2, r.Col2)) {
      if (i > 0 && coveredBefore(cell)) continue;
      cells_.push_back(*cell);
      // Only strings longer than 7 bytes add to the estimate, each adding its size plus 8: a
      // 10-byte string adds 18, a 7-byte one adds nothing.
      if (cell->ContentType == cctUTF8String && cell->UTF8StringValue().size() > 7)
        textBytes_ += cell->UTF8StringValue().size() + 8;
      if (cell->Flags.Contains(cfHasFormula)) {
        if (const TsFormula* f = sheet.Formulas.FindFormula(cell->Row, cell->Col)) {
          std::string text = f->Text;
          // When the formula has no stored text but has a parser, the text is rebuilt through
          // ReadFormula. ReadFormula needs a non-const sheet, hence the const_cast. The image
          // keeps only the text.
          if (text.empty() && f->Parser) text = const_cast<TsWorksheet&>(sheet).ReadFormula(cell);
          textBytes_ += text.size();
          formulas_.push_back({cell->Row, cell->Col, std::move(text), f->ArrayRows, f->ArrayCols});
        }
      }
      if (cell->Flags.Contains(cfHasComment)) {
        if (const TsComment* c = sheet.Comments.Find(cell->Row, cell->Col)) {
          comments_.push_back(*c);
          textBytes_ += c->Text.size();
        }
      }
      if (cell->Flags.Contains(cfHyperlink)) {
        if (const TsHyperlink* h = sheet.Hyperlinks.Find(cell->Row, cell->Col)) {
          hyperlinks_.push_back(*h);
          textBytes_ += h->Target.size() + h->Tooltip.size();
        }
      }
    }
  }
  // Merges are recorded whole even where they reach outside the ranges, so Restore re-creates them
  // at full size.
  merges_ = MergesTouching(sheet, ranges);
}

void TsCellBlockImage::Restore(TsWorksheet& sheet) const {
  // Out with what the action left: merges touching the ranges, then every record inside them.
  for (const TsCellRange& m : MergesTouching(sheet, ranges_)) {
    for (TCell* cell : sheet.Cells.GetRangeEnumerator(m.Row1, m.Col1, m.Row2, m.Col2))
      cell->Flags.Exclude(cfMerged);
    // The merge is removed by its top-left cell, after the cfMerged flags of its cells are
    // cleared.
    sheet.MergedCells.DeleteRange(m.Row1, m.Col1);
  }
  // Keys are gathered first and deleted afterwards, so no enumerator walks a tree while it
  // changes.
  std::vector<std::pair<uint32_t, uint32_t>> keys;
  for (const TsCellRange& r : ranges_) {
    keys.clear();
    for (TCell* cell : sheet.Cells.GetRangeEnumerator(r.Row1, r.Col1, r.Row2, r.Col2))
      keys.emplace_back(cell->Row, cell->Col);
    for (auto [row, col] : keys) {
      sheet.Formulas.Delete(row, col);
      sheet.Comments.Delete(row, col);
      sheet.Hyperlinks.Delete(row, col);
      sheet.Cells.Delete(row, col);
    }
    // Records without a cell (none should exist, but a file may have them) go too.
    auto purge = [&](auto& tree) {
      keys.clear();
      for (auto* rec : tree)
        if (r.Contains(rec->Row, rec->Col)) keys.emplace_back(rec->Row, rec->Col);
      for (auto [row, col] : keys) tree.Delete(row, col);
    };
    if (!sheet.Comments.Empty()) purge(sheet.Comments);
    if (!sheet.Hyperlinks.Empty()) purge(sheet.Hyperlinks);
  }
  // In with the copies.
  for (const TCell& saved : cells_) {
    bool added = false;
    // The slot is found or created, then overwritten with the whole saved cell, flags included;
    // whether it was added does not matter.
    PCell cell = sheet.Cells.FindOrAdd(saved.Row, saved.Col, added);
    *cell = saved;
  }
  for (const TFormulaText& f : formulas_) {
    PsFormula formula = sheet.Formulas.AddFormula(f.Row, f.Col, f.Text);
    formula->ArrayRows = f.ArrayRows;
    formula->ArrayCols = f.ArrayCols;
  }
  for (const TsComment& c : comments_) sheet.Comments.AddComment(c.Row, c.Col, c.Text);
  for (const TsHyperlink& h : hyperlinks_)
    sheet.Hyperlinks.AddHyperlink(h.Row, h.Col, h.Target, h.Tooltip);
  // Merges go back after the cells, so the cfMerged flags land on the restored cells, including
  // cells of a merge that lie outside the ranges.
  for (const TsCellRange& m : merges_) {
    sheet.MergedCells.AddRange(m.Row1, m.Col1, m.Row2, m.Col2);
    for (TCell* cell : sheet.Cells.GetRangeEnumerator(m.Row1, m.Col1, m.Row2, m.Col2))
      cell->Flags.Include(cfMerged);
  }
  // Caches are refreshed once after all edits. The sink gets one call per range, so overlapping
  // ranges are reported more than once.
  sheet.UpdateCaches();
  if (TsChangeSink* sink = sheet.Book().ChangeSink())
    for (const TsCellRange& r : ranges_) sink->CellRangeChanged(sheet, r);
}

// Sums vector capacities rather than sizes, plus the estimated text bytes that the copies hold
// outside their records.
size_t TsCellBlockImage::MemoryUsed() const {
  return sizeof(*this) + cells_.capacity() * sizeof(TCell) +
         formulas_.capacity() * sizeof(TFormulaText) + comments_.capacity() * sizeof(TsComment) +
         hyperlinks_.capacity() * sizeof(TsHyperlink) + ranges_.capacity() * sizeof(TsCellRange) +
         merges_.capacity() * sizeof(TsCellRange) + textBytes_;
}

}  // namespace cellora
