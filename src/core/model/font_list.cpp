#include "model/font_list.h"

namespace cellora {

const TsFont* TsFontList::Get(int32_t index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return items_[static_cast<size_t>(index)].get();
}

int32_t TsFontList::Add(const TsFont& font) {
  items_.push_back(std::make_unique<TsFont>(font));
  int32_t index = Count() - 1;
  IndexAdd(index);
  return index;
}

int32_t TsFontList::Find(const TsFont& font) const {
  int32_t best = -1;
  auto [first, last] = byHash_.equal_range(font.Hash());
  for (auto it = first; it != last; ++it) {
    if ((best < 0 || it->second < best) && *items_[static_cast<size_t>(it->second)] == font) {
      best = it->second;
    }
  }
  return best;
}

int32_t TsFontList::FindOrAdd(const TsFont& font) {
  int32_t index = Find(font);
  return index >= 0 ? index : Add(font);
}

void TsFontList::Replace(int32_t index, const TsFont& font) {
  IndexRemove(index);
  *items_[static_cast<size_t>(index)] = font;
  IndexAdd(index);
}

void TsFontList::Clear() {
  items_.clear();
  byHash_.clear();
}

void TsFontList::IndexAdd(int32_t index) {
  byHash_.emplace(items_[static_cast<size_t>(index)]->Hash(), index);
}

void TsFontList::IndexRemove(int32_t index) {
  auto [first, last] = byHash_.equal_range(items_[static_cast<size_t>(index)]->Hash());
  for (auto it = first; it != last; ++it) {
    if (it->second == index) {
      byHash_.erase(it);
      return;
    }
  }
}

}  // namespace cellora
