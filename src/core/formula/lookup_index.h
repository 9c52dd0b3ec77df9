// Snapshots of one row or one column of cells for the lookup functions, with hash indexes for
// exact matches. Within a calculation pass a snapshot is built once per range and shared by every
// lookup into it (cells do not change while a pass runs: the formulas of a range are calculated
// before a function sees the range).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace cellora {

class TsWorksheet;
struct TsArrayValue;

enum TsLookupKind : uint8_t { lkEmpty, lkNumber, lkText, lkBool, lkError };

// One cell as lookups compare it: texts are kept case-folded (the text lives in the vector that
// holds the value, or with the caller for a search key).
struct TsLookupValue {
  TsLookupKind Kind = lkEmpty;
  double Number = 0;      // numbers and dates; booleans 1/0; error codes
  std::string_view Text;  // folded text
};

// Case folding used by every lookup comparison.
std::string FoldLookupText(std::string_view text);

class TsLookupVector {
 public:
  // The cells from `first` to `last` along a row (byRow) or a column; cells beyond the sheet's
  // used area are not stored (they are empty). An indexed vector builds hash indexes for exact
  // searches on first use (worth it when many lookups share the vector); otherwise they scan.
  TsLookupVector(TsWorksheet& sheet, bool byRow, uint32_t fixed, uint32_t first, uint32_t last,
                 bool indexed = true);
  // One row (byRow) or column of an array value, compared as cells are. Not indexed: an array
  // lives for one evaluation.
  TsLookupVector(const TsArrayValue& array, bool byRow, uint32_t fixed);

  uint32_t Size() const { return size_; }
  // The value at an offset; empty beyond the stored cells.
  const TsLookupValue& At(uint32_t offset) const {
    return offset < values_.size() ? values_[offset] : empty_;
  }
  uint32_t StoredSize() const { return static_cast<uint32_t>(values_.size()); }

  // Offset of the first (or last) value equal to `key` (kinds must agree, texts without case);
  // -1 when there is none. Uses hash indexes built on first use.
  int64_t FindExact(const TsLookupValue& key, bool fromEnd) const;

 private:
  // Open addressing over the offsets of the stored values (offset + 1, 0 for a free slot); equal
  // values keep the first (or last) offset only.
  struct TIndex {
    std::vector<uint32_t> Slots;
    size_t Mask = 0;
  };
  static uint64_t HashOf(const TsLookupValue& v);
  static bool Same(const TsLookupValue& a, const TsLookupValue& b);
  void BuildIndex(TIndex& index, bool fromEnd) const;

  uint32_t size_ = 0;
  bool indexed_ = true;
  std::vector<TsLookupValue> values_;
  std::string texts_;  // the folded texts of values_, one after the other
  TsLookupValue empty_;
  mutable std::unique_ptr<TIndex> first_, last_;
};

// The snapshots of one calculation pass.
class TsLookupCache {
 public:
  const TsLookupVector& Vector(TsWorksheet& sheet, bool byRow, uint32_t fixed, uint32_t first,
                               uint32_t last);
  void Clear() { vectors_.clear(); }

 private:
  using TKey = std::tuple<const TsWorksheet*, bool, uint32_t, uint32_t, uint32_t>;
  std::map<TKey, std::unique_ptr<TsLookupVector>> vectors_;
};

// A vector for a lookup: from the workbook's pass cache while a calculation runs, otherwise
// built into `local`.
const TsLookupVector& LookupVector(TsWorksheet& sheet, bool byRow, uint32_t fixed, uint32_t first,
                                   uint32_t last, std::unique_ptr<TsLookupVector>& local);

}  // namespace cellora
