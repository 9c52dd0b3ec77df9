/*
 * Converts the author and keyword lists to and from their single-text forms, upserts custom
 * "name=value" items, and resets or tests the whole record. Authors are joined and split on ';'
 * with no escaping, so an author containing ';' comes back as two. Keywords containing a comma,
 * quote or space are wrapped in double quotes with inner quotes doubled, and SetKeywordsText
 * undoes this.
 */
#include "model/metadata.h"

namespace cellora {

std::string TsMetaData::CreatedBy() const {
  std::string text;
  for (size_t i = 0; i < Authors.size(); ++i) {
    if (i > 0) text += ';';
    text += Authors[i];
  }
  return text;
}

void TsMetaData::SetCreatedBy(std::string_view text) {
  Authors.clear();
  // An empty text gives no authors. "a;" gives "a" and an empty author, since each ';' starts a
  // new item.
  if (text.empty()) return;
  size_t start = 0;
  while (true) {
    size_t end = text.find(';', start);
    // With npos the length stays npos, so substr takes the rest of the text.
    Authors.emplace_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
}

std::string TsMetaData::KeywordsText() const {
  std::string text;
  for (const std::string& item : Keywords) {
    if (!text.empty()) text += ',';
    // Spaces force quotes too, because SetKeywordsText drops the leading spaces of unquoted items;
    // quoting keeps them.
    bool quote = item.find_first_of(",\" ") != std::string::npos;
    if (!quote) {
      text += item;
      continue;
    }
    text += '"';
    for (char c : item) text += c == '"' ? std::string("\"\"") : std::string(1, c);
    text += '"';
  }
  return text;
}

void TsMetaData::SetKeywordsText(std::string_view text) {
  Keywords.clear();
  std::string item;
  bool inQuotes = false, any = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (inQuotes) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        item += '"';
        ++i;
      } else if (c == '"') {
        inQuotes = false;
      } else {
        item += c;
      }
    } else if (c == '"') {
      inQuotes = true;
    } else if (c == ',') {
      Keywords.push_back(item);
      item.clear();
    } else if (c != ' ' || !item.empty()) {
      item += c;
    }
    // Any character at all, even a lone space, yields at least one item. The last item is pushed
    // even when empty, so "a," gives "a" and "".
    any = true;
  }
  if (any) Keywords.push_back(item);
}

int32_t TsMetaData::AddCustom(std::string_view name, std::string_view value) {
  std::string prefix = std::string(name) + "=";
  for (size_t i = 0; i < Custom.size(); ++i) {
    // Matching is by prefix and case-sensitive, and the first item starting with "name=" is
    // replaced.
    if (Custom[i].compare(0, prefix.size(), prefix) == 0) {
      Custom[i] = prefix + std::string(value);
      return static_cast<int32_t>(i);
    }
  }
  Custom.push_back(prefix + std::string(value));
  return static_cast<int32_t>(Custom.size() - 1);
}

void TsMetaData::Clear() { *this = TsMetaData(); }

bool TsMetaData::IsEmpty() const {
  return CreatedAt == 0.0 && ModifiedAt == 0.0 && LastModifiedBy.empty() && Title.empty() &&
         Subject.empty() && Authors.empty() && Comments.empty() && Keywords.empty() &&
         Custom.empty();
}

}  // namespace cellora
