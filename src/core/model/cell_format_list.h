// The workbook's list of cell formats. Cells, rows and columns hold an index into it; index 0 is
// the default format. Without AllowDuplicates an added record that equals a stored one returns
// the stored index (found through a hash index in constant time), so formatting a million cells
// alike stores one record.
#pragma once

#include <cstdint>
#include <deque>
#include <string_view>
#include <unordered_map>

#include "model/cells.h"

namespace cellora {

class TsCellFormatList {
 public:
  explicit TsCellFormatList(bool allowDuplicates = false) : AllowDuplicates(allowDuplicates) {}

  bool AllowDuplicates;

  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  // The stored record; index must be inside the list. Records never move while they are stored.
  const TsCellFormat& Item(int32_t index) const { return items_[static_cast<size_t>(index)]; }
  // The record at index, or nullptr outside the list.
  const TsCellFormat* Get(int32_t index) const;

  // Index of an equal record (unless AllowDuplicates), else of an appended copy.
  int32_t Add(const TsCellFormat& format);
  // Index of the first equal record, or -1.
  int32_t FindIndexOf(const TsCellFormat& format) const;
  int32_t FindIndexOfID(int32_t id) const;
  int32_t FindIndexOfName(std::string_view name) const;

  void Clear();
  // Removes every record after index 0.
  void ClearKeepDefault();

 private:
  std::deque<TsCellFormat> items_;
  std::unordered_multimap<size_t, int32_t> byHash_;
};

}  // namespace cellora
