// Document properties that the file formats read and write.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cellora {

class TsMetaData {
 public:
  double CreatedAt = 0.0;  // date/time serial, 0 when unknown
  double ModifiedAt = 0.0;
  std::string LastModifiedBy;
  std::string Title;
  std::string Subject;
  std::vector<std::string> Authors;   // split and joined at ";" only
  std::vector<std::string> Comments;  // one line per item
  std::vector<std::string> Keywords;
  std::vector<std::string> Custom;  // "name=value"

  // The authors as one text joined with ";", and its inverse.
  std::string CreatedBy() const;
  void SetCreatedBy(std::string_view text);
  // The keywords comma-separated, items that need it in double quotes; and its inverse.
  std::string KeywordsText() const;
  void SetKeywordsText(std::string_view text);
  // Replaces the value of an item of that name or appends "name=value"; returns its index.
  int32_t AddCustom(std::string_view name, std::string_view value);
  void Clear();
  bool IsEmpty() const;
};

}  // namespace cellora
