// A forward-only scanner over XML text for the large, flat parts of a package (the cell data of
// a worksheet), where a document tree would cost more time and memory than the values it holds.
// It hands out tags one at a time as views into the text; comments, processing instructions and
// CDATA are understood, and anything that cannot be XML raises ETabuloReader.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace cellora::xlsx {

struct TXmlTag {
  std::string_view Name;   // without a namespace prefix
  std::string_view Attrs;  // the raw attribute text
  bool IsEnd = false;      // </name>
  bool IsEmpty = false;    // <name ... />

  // The raw value of the attribute with exactly this (possibly prefixed) name.
  bool Attr(std::string_view name, std::string_view& value) const;
};

class TXmlPullScanner {
 public:
  TXmlPullScanner(std::string_view text, std::string_view partName)
      : text_(text), partName_(partName) {}

  // The next start, end or empty tag; false at the end of the text. Text between tags is
  // skipped (ReadText collects it where it matters).
  bool NextTag(TXmlTag& tag);
  // Appends the decoded text content up to the end tag of the element just opened (its nested
  // tags are skipped, their text kept) and consumes that end tag.
  void ReadText(std::string_view elementName, std::string& out);
  // Skips everything up to and including the end tag of the element just opened.
  void SkipElement(std::string_view elementName);

  size_t Position() const { return pos_; }
  std::string_view Text() const { return text_; }
  std::string_view PartName() const { return partName_; }
  // Raises the parse error of this part at the current position.
  [[noreturn]] void Fail(std::string_view what) const;

 private:
  void SkipMarkup();  // comments, processing instructions, DOCTYPE-like declarations

  std::string_view text_;
  std::string_view partName_;
  size_t pos_ = 0;
};

// Appends the text with the predefined and numeric character references decoded and line
// breaks normalised (CR LF and lone CR become LF). False for a malformed reference.
bool AppendDecodedXml(std::string& out, std::string_view raw);

}  // namespace cellora::xlsx
