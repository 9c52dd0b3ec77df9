// The workbook's list of fonts. Cells refer to fonts by index; index 0 is the default font and
// the first BuiltinCount() entries are the built-in set. Equal fonts are found through a hash
// index, so looking one up costs the same with ten fonts or ten thousand.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/cells.h"

namespace cellora {

class TsFontList {
 public:
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  // The font at index, or nullptr outside the list. Fonts change only through this list.
  const TsFont* Get(int32_t index) const;

  // Appends a copy (equal fonts may occur more than once) and returns its index.
  int32_t Add(const TsFont& font);
  // Index of the first font equal to `font`, or -1.
  int32_t Find(const TsFont& font) const;
  // Index of an equal font, appending one when there is none.
  int32_t FindOrAdd(const TsFont& font);
  // Replaces the font at index (which must exist).
  void Replace(int32_t index, const TsFont& font);
  void Clear();

 private:
  void IndexAdd(int32_t index);
  void IndexRemove(int32_t index);

  std::vector<std::unique_ptr<TsFont>> items_;
  std::unordered_multimap<size_t, int32_t> byHash_;
};

}  // namespace cellora
