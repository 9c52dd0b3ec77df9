/*
 * Takes a snapshot of one row or column of cells, or of one row or column of an array value, as a
 * vector of case-folded lookup values that the lookup functions compare. Numbers, dates, booleans
 * and errors are stored as numbers tagged with a kind. Folded texts are packed into one string
 * that the values view. FindExact either scans the vector or probes an open-addressing hash index,
 * built lazily once per search direction. During a calculation, TsLookupCache keeps one indexed
 * vector per sheet and range for the whole pass; outside a calculation LookupVector builds a
 * fresh, unscanned-for-index vector into the caller's holder.
 */
#include "formula/lookup_index.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "formula/builtins/arguments.h"
#include "formula/calc_context.h"
#include "model/workbook.h"
#include "model/worksheet.h"

namespace cellora {

// Pure-ASCII text is lowered by hand, A-Z only. A single byte of 0x80 or above sends the whole
// text to Utf8Lower instead, so "ABC" gives "abc" without the UTF-8 path.
std::string FoldLookupText(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return Utf8Lower(text);
  std::string s(text);
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  return s;
}

TsLookupVector::TsLookupVector(TsWorksheet& sheet, bool byRow, uint32_t fixed, uint32_t first,
                               uint32_t last, bool indexed)
    : size_(last - first + 1), indexed_(indexed) {
  // An empty sheet stores nothing, yet Size() still reports last - first + 1, so At() answers
  // empty for every offset.
  if (sheet.GetCellCount() == 0) return;
  uint32_t used = byRow ? sheet.GetLastOccupiedColIndex() : sheet.GetLastOccupiedRowIndex();
  // The wanted span starts past the last used column (byRow) or row, so all its cells are empty
  // and none is stored.
  if (used < first) return;
  uint32_t end = std::min(last, used);
  values_.resize(end - first + 1);
  uint32_t r1 = byRow ? fixed : first, r2 = byRow ? fixed : end;
  uint32_t c1 = byRow ? first : fixed, c2 = byRow ? end : fixed;
  // Texts go to one buffer first (as offset and length in Number and Text's size); the views
  // are made once the buffer no longer moves.
  std::vector<std::pair<size_t, size_t>> spans;
  // Only cells that exist are visited, so values_ slots of missing cells keep the default lkEmpty
  // kind.
  for (TCell* cell : sheet.Cells.GetRangeEnumerator(r1, c1, r2, c2)) {
    TsLookupValue& v = values_[(byRow ? cell->Col : cell->Row) - first];
    switch (cell->ContentType) {
      // Adding 0.0 turns -0.0 into +0.0. HashOf reads the raw bits, and both zeros must land in
      // the same slot.
      case cctNumber: v.Kind = lkNumber; v.Number = cell->NumberValue + 0.0; break;
      case cctDateTime: v.Kind = lkNumber; v.Number = CellDateSerial(*cell) + 0.0; break;
      case cctBool: v.Kind = lkBool; v.Number = cell->BoolValue ? 1 : 0; break;
      case cctError: v.Kind = lkError; v.Number = cell->ErrorValue; break;
      case cctUTF8String: {
        v.Kind = lkText;
        std::string folded = FoldLookupText(cell->UTF8StringValue());
        // Number temporarily holds the index into spans. Views cannot be taken yet because texts_
        // may reallocate as later texts are appended.
        v.Number = static_cast<double>(spans.size());
        spans.emplace_back(texts_.size(), folded.size());
        texts_ += folded;
        break;
      }
      default: break;
    }
  }
  // Now that texts_ is complete, each text value's span index is turned into a view of its folded
  // text. Number is reset to 0 afterwards.
  for (TsLookupValue& v : values_)
    if (v.Kind == lkText) {
      const auto& [pos, len] = spans[static_cast<size_t>(v.Number)];
      v.Text = std::string_view(texts_).substr(pos, len);
      v.Number = 0;
    }
}

TsLookupVector::TsLookupVector(const TsArrayValue& array, bool byRow, uint32_t fixed)
    : size_(byRow ? array.Cols : array.Rows), indexed_(false) {
  values_.resize(size_);
  std::vector<std::string> folded(size_);
  size_t textBytes = 0;
  for (uint32_t i = 0; i < size_; ++i) {
    const TsArrayItem& item = byRow ? array.At(fixed, i) : array.At(i, fixed);
    if (item.Type == rtString || item.Type == rtHyperlink) {
      folded[i] = FoldLookupText(item.Text);
      textBytes += folded[i].size();
    }
  }
  texts_.reserve(textBytes);  // the views below stay valid: texts_ never grows past this
  for (uint32_t i = 0; i < size_; ++i) {
    const TsArrayItem& item = byRow ? array.At(fixed, i) : array.At(i, fixed);
    TsLookupValue& v = values_[i];
    switch (item.Type) {
      case rtInteger: case rtFloat: case rtDateTime: v.Kind = lkNumber; v.Number = item.Number + 0.0; break;
      case rtBoolean: v.Kind = lkBool; v.Number = item.Bool ? 1 : 0; break;
      case rtError: v.Kind = lkError; v.Number = item.Error; break;
      case rtString: case rtHyperlink: {
        v.Kind = lkText;
        const size_t pos = texts_.size();
        texts_ += folded[i];
        v.Text = std::string_view(texts_).substr(pos, folded[i].size());
        break;
      }
      default: break;
    }
  }
}

uint64_t TsLookupVector::HashOf(const TsLookupValue& v) {
  uint64_t h;
  if (v.Kind == lkText) {
    // Texts hash by their folded bytes. Numbers, booleans and errors hash by the bit pattern of
    // their double.
    h = std::hash<std::string_view>()(v.Text);
  } else {
    double x = v.Number + 0.0;
    std::memcpy(&h, &x, sizeof h);
  }
  // The kind goes into the top byte, so TRUE (a bool with Number 1) and the number 1 hash apart.
  h ^= static_cast<uint64_t>(v.Kind) << 56;
  // Mixes the bits so that whole numbers spread over the table.
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  return h;
}

// Kinds must match, so the number 1 never equals TRUE or the text "1". Numbers compare exactly,
// with no tolerance.
bool TsLookupVector::Same(const TsLookupValue& a, const TsLookupValue& b) {
  if (a.Kind != b.Kind) return false;
  return a.Kind == lkText ? a.Text == b.Text : a.Number == b.Number;
}

void TsLookupVector::BuildIndex(TIndex& index, bool fromEnd) const {
  // The capacity is the smallest power of two of at least 16 that is no smaller than twice the
  // count. The table is therefore at most half full, so a probe always reaches a free slot. For
  // example, 20 values give 16, then 32, then 64 slots.
  size_t capacity = 16;
  while (capacity < values_.size() * 2) capacity *= 2;
  index.Slots.assign(capacity, 0);
  index.Mask = capacity - 1;
  uint32_t n = static_cast<uint32_t>(values_.size());
  for (uint32_t k = 0; k < n; ++k) {
    // fromEnd walks the offsets backwards, so the first copy inserted, which a duplicate never
    // replaces, is the last offset.
    uint32_t i = fromEnd ? n - 1 - k : k;
    const TsLookupValue& v = values_[i];
    // Empty and error values are never indexed; FindExact rejects such keys before probing.
    if (v.Kind == lkEmpty || v.Kind == lkError) continue;
    for (size_t slot = HashOf(v) & index.Mask;; slot = (slot + 1) & index.Mask) {
      uint32_t& s = index.Slots[slot];
      if (s == 0) {
        // Slots store offset + 1, so that 0 can mark a free slot.
        s = i + 1;
        break;
      }
      if (Same(values_[s - 1], v)) break;
    }
  }
}

int64_t TsLookupVector::FindExact(const TsLookupValue& key, bool fromEnd) const {
  // An empty or error key never matches anything. An empty values_ (no stored cells) has nothing
  // to find either.
  if (key.Kind == lkEmpty || key.Kind == lkError || values_.empty()) return -1;
  if (!indexed_) {
    uint32_t n = static_cast<uint32_t>(values_.size());
    for (uint32_t k = 0; k < n; ++k) {
      uint32_t i = fromEnd ? n - 1 - k : k;
      if (Same(values_[i], key)) return i;
    }
    return -1;
  }
  // The first-match and last-match indexes are separate and are each built on their first use.
  // They are mutable members, so a const vector can cache them.
  std::unique_ptr<TIndex>& index = fromEnd ? last_ : first_;
  if (!index) {
    index = std::make_unique<TIndex>();
    BuildIndex(*index, fromEnd);
  }
  TsLookupValue k = key;
  // Negative zero is normalised, matching how stored numbers were normalised, so a -0 key finds a
  // stored 0.
  k.Number += 0.0;
  for (size_t slot = HashOf(k) & index->Mask;; slot = (slot + 1) & index->Mask) {
    uint32_t s = index->Slots[slot];
    if (s == 0) return -1;
    if (Same(values_[s - 1], k)) return int64_t{s} - 1;
  }
}

// The key includes the sheet pointer, the direction and all three coordinates. Each distinct range
// is built once and indexed (the default), and it lives until Clear().
const TsLookupVector& TsLookupCache::Vector(TsWorksheet& sheet, bool byRow, uint32_t fixed,
                                            uint32_t first, uint32_t last) {
  std::unique_ptr<TsLookupVector>& v = vectors_[TKey(&sheet, byRow, fixed, first, last)];
  if (!v) v = std::make_unique<TsLookupVector>(sheet, byRow, fixed, first, last);
  return *v;
}

const TsLookupVector& LookupVector(TsWorksheet& sheet, bool byRow, uint32_t fixed, uint32_t first,
                                   uint32_t last, std::unique_ptr<TsLookupVector>& local) {
  TsWorkbook* book = sheet.Workbook();
  // Inside a calculation the shared indexed vector from the pass cache is returned. Otherwise an
  // unindexed vector is built into `local`, which owns it for the caller, and FindExact then scans
  // it.
  if (book && book->IsCalculating())
    return CalcContextOf(*book).Lookups.Vector(sheet, byRow, fixed, first, last);
  local = std::make_unique<TsLookupVector>(sheet, byRow, fixed, first, last, false);
  return *local;
}

}  // namespace cellora
