/*
 * Keeps cell formats in a vector indexed by position, with a hash multimap from format hash to
 * index for finding equal formats. Unless AllowDuplicates is set, Add returns the index of an
 * equal existing format. Lookups by ID or name scan the vector.
 */
#include "model/cell_format_list.h"

namespace cellora {

const TsCellFormat* TsCellFormatList::Get(int32_t index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return &items_[static_cast<size_t>(index)];
}

int32_t TsCellFormatList::Add(const TsCellFormat& format) {
  if (!AllowDuplicates) {
    int32_t found = FindIndexOf(format);
    if (found >= 0) return found;
  }
  items_.push_back(format);
  int32_t index = Count() - 1;
  // Each added index is hashed, duplicates included.
  byHash_.emplace(format.Hash(), index);
  return index;
}

int32_t TsCellFormatList::FindIndexOf(const TsCellFormat& format) const {
  int32_t best = -1;
  auto [first, last] = byHash_.equal_range(format.Hash());
  for (auto it = first; it != last; ++it) {
    // Equality filters out hash collisions; when duplicates exist, the lowest index wins.
    if ((best < 0 || it->second < best) && items_[static_cast<size_t>(it->second)] == format) {
      best = it->second;
    }
  }
  return best;
}

int32_t TsCellFormatList::FindIndexOfID(int32_t id) const {
  for (int32_t i = 0; i < Count(); ++i) {
    if (items_[static_cast<size_t>(i)].ID == id) return i;
  }
  return -1;
}

int32_t TsCellFormatList::FindIndexOfName(std::string_view name) const {
  for (int32_t i = 0; i < Count(); ++i) {
    if (items_[static_cast<size_t>(i)].Name == name) return i;
  }
  return -1;
}

void TsCellFormatList::Clear() {
  items_.clear();
  byHash_.clear();
}

// Keeps item 0 and rebuilds the hash index with it alone; an empty list stays empty.
void TsCellFormatList::ClearKeepDefault() {
  if (items_.empty()) return;
  items_.resize(1);
  byHash_.clear();
  byHash_.emplace(items_[0].Hash(), 0);
}

}  // namespace cellora
