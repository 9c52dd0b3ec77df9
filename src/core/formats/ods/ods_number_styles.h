// Number styles of OpenDocument files: built from a format string for writing, and turned back
// into a format string when reading.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <pugixml.hpp>

#include "numformat/format_settings.h"
#include "numformat/number_format_parser.h"

namespace cellora {

// A format string with the means to write it as number-style elements. Sections 0 to 2 are
// written; a format of two or more sections is a set of styles tied together by conditions.
class TsSpreadOpenDocNumFormatParser : public TsNumFormatParser {
 public:
  TsSpreadOpenDocNumFormatParser(std::string_view formatString, const TFormatSettings& settings)
      : TsNumFormatParser(formatString, settings), settings_(settings) {}

  std::string BuildNumberStyleXML(std::string_view styleName) const;

 private:
  std::string SectionXML(const TsNumFormatSection& section, const std::string& name,
                         const std::string& maps) const;
  std::string ContentXML(const TsNumFormatSection& section) const;

  const TFormatSettings& settings_;
};

class TsOdsNumberStyles {
 public:
  // Reads every number style below `parent` (office:styles or office:automatic-styles); a
  // style of a later part replaces one of the same name.
  void ReadFrom(const pugi::xml_node& parent);
  // The format string of the named style, or nullptr.
  const std::string* Find(std::string_view name) const;

 private:
  std::unordered_map<std::string, std::string> styles_;
};

// True for the element names of number styles (number:number-style, number:date-style ...).
bool IsOdsNumberStyleElement(std::string_view name);

}  // namespace cellora
