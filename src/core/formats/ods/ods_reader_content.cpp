// The cell data of the OpenDocument reader: tables, columns, rows, cells, text, formulas,
// annotations and named expressions of "content.xml".
#include <fmt/printf.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "base/exceptions.h"
#include "base/messages.h"
#include "formats/ods/ods_kept.h"
#include "formats/ods/ods_reader.h"
#include "formats/xml/xml_document.h"
#include "formula/parser.h"
#include "model/cell_references.h"
#include "model/sheet_protection.h"
#include "model/workbook.h"
#include "model/worksheet.h"

namespace cellora {

namespace {

// 4000000 -> "4,000,000", for messages in the program's own English.
std::string GroupedDigits(uint64_t value) {
  // Inserts a comma every three digits from the right. For 4000000, "4000000" has 7 digits: a
  // comma at 4 gives "4000,000", then a comma at 1 gives "4,000,000", and the loop stops when at
  // reaches 1.
  std::string digits = std::to_string(value);
  for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, 1, ',');
  return digits;
}

// kMaxDepth bounds the recursion of ReadTableChildren and CollectText through depth_, so deeply
// nested groups or spans cannot exhaust the stack. kMaxTextLength caps the bytes of text collected
// for one cell.
constexpr int kMaxDepth = 64;
constexpr size_t kMaxTextLength = 1 << 20;

bool Is(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// A repeat or span count. An empty attribute gives 1. A number too large for 64 bits gives
// `limit`. Text that does not start with a digit, or is 0, gives 1. Otherwise the value is clipped
// to `limit`. from_chars stops at the first non-digit, so "12x" reads as 12.
uint32_t RepeatCount(const char* text, uint32_t limit) {
  if (!*text) return 1;
  uint64_t value = 0;
  auto [end, ec] = std::from_chars(text, text + std::strlen(text), value);
  if (ec == std::errc::result_out_of_range) return limit;
  if (ec != std::errc() || value == 0) return 1;
  return static_cast<uint32_t>(std::min<uint64_t>(value, limit));
}

uint32_t SaturatedAdd(uint32_t a, uint32_t b) {
  // Sums in 64 bits and caps at 0xFFFFFFF0, so row and column counters never wrap back to small
  // positions however many repeats a table declares.
  uint64_t sum = uint64_t{a} + b;
  return sum > 0xFFFFFFF0u ? 0xFFFFFFF0u : static_cast<uint32_t>(sum);
}

// A number that must fill the whole attribute: "12px" or an empty string sets ok to false and
// returns 0. A leading '+' is accepted, and so are the "1.#INF" and "-1.#INF" spellings of
// infinity.
double ParseValue(const char* text, bool& ok) {
  ok = true;
  if (Is(text, "1.#INF")) return std::numeric_limits<double>::infinity();
  if (Is(text, "-1.#INF")) return -std::numeric_limits<double>::infinity();
  double value = 0;
  const char* end = text + std::strlen(text);
  const char* start = *text == '+' ? text + 1 : text;
  auto res = std::from_chars(start, end, value);
  ok = res.ec == std::errc() && res.ptr == end;
  return ok ? value : 0;
}

// The first range of a list ("$A.$A$1:.$B$2 $A.$D$1"); quoted sheet names may hold blanks.
std::string_view FirstRange(std::string_view list) {
  // A blank or semicolon ends the first range only outside quotes, so "'My Sheet'.A1 $B.C2" gives
  // "'My Sheet'.A1".
  bool quoted = false;
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i] == '\'') quoted = !quoted;
    else if (!quoted && (list[i] == ' ' || list[i] == ';')) return list.substr(0, i);
  }
  return list;
}

bool HasColonOutsideQuotes(std::string_view text) {
  bool quoted = false;
  for (char c : text) {
    if (c == '\'') quoted = !quoted;
    else if (c == ':' && !quoted) return true;
  }
  return false;
}

// "[.A1]:[.B2]", two references joined by the range operator, as the one range "[.A1:.B2]"
// that the formula parser reads. String literals are left alone.
std::string JoinBracketedRanges(std::string_view formula) {
  // Walks the formula and copies everything outside brackets. Each bracketed reference is copied
  // whole, with quotes inside it respected. An unterminated '[' copies the rest of the text
  // unchanged.
  std::string out;
  out.reserve(formula.size());
  bool inString = false, prevSingle = false;
  size_t prevEnd = std::string::npos;
  for (size_t i = 0; i < formula.size(); ++i) {
    char c = formula[i];
    // Inside a string literal every character is copied; a doubled quote leaves and re-enters the
    // literal, so the literal's text stays intact.
    if (inString || c == '"') {
      if (c == '"') inString = !inString;  // a doubled quote toggles twice
      out += c;
      continue;
    }
    if (c != '[') {
      out += c;
      continue;
    }
    size_t j = i + 1;
    for (bool quoted = false; j < formula.size(); ++j) {
      if (formula[j] == '\'') quoted = !quoted;
      else if (formula[j] == ']' && !quoted) break;
    }
    if (j >= formula.size()) {
      out.append(formula.substr(i));
      break;
    }
    std::string_view inner = formula.substr(i + 1, j - i - 1);
    bool single = !HasColonOutsideQuotes(inner);
    // Two single references joined only by ':' are merged. "[.A1]:[.B2]" first writes "[.A1]:",
    // then trims the "]:" and appends ":.B2]" to give "[.A1:.B2]". prevSingle is then cleared, so
    // "[.A1]:[.B2]:[.C3]" becomes "[.A1:.B2]:[.C3]".
    if (single && prevSingle && prevEnd + 1 == out.size() && out.back() == ':') {
      out.resize(out.size() - 2);  // the "]:" after the first reference
      out += ':';
      out += inner;
      out += ']';
      prevSingle = false;
    } else {
      out += '[';
      out += inner;
      out += ']';
      prevSingle = single;
    }
    prevEnd = out.size();
    i = j;
  }
  return out;
}

size_t CodePoints(const std::string& text) {
  size_t n = 0;
  // Counts the UTF-8 bytes that are not continuation bytes (10xxxxxx), which gives characters for
  // valid UTF-8: "é" is 2 bytes and 1 character. Rich-text run positions are measured in these
  // units.
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

}  // namespace

// The attributes of one table:table-cell, taken in a single pass over them.
struct TsSpreadOpenDocReader::TCellValue {
  // The fields point into the attribute values of the parsed document and stay valid only while
  // that document lives. The empty-string defaults let `*v.Type` test whether the attribute is
  // present, while Formula uses nullptr so that an empty formula still counts as given.
  const char* Style = "";
  const char* Type = "";
  const char* Value = "";
  const char* DateValue = "";
  const char* TimeValue = "";
  const char* BoolValue = "";
  const char* Formula = nullptr;
  const char* CalcExtType = "";
  uint32_t Repeat = 1;
  uint32_t ColSpan = 1;
  uint32_t RowSpan = 1;

  // A single pass over the attributes, dispatching on the namespace prefix first so that each name
  // is compared only within its own prefix. Repeats and spans are clipped to the sheet's limits by
  // RepeatCount.
  TCellValue(const pugi::xml_node& node, const TsFormatLimits& limits) {
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
      const char* n = a.name();
      const char* v = a.value();
      if (std::strncmp(n, "office:", 7) == 0) {
        n += 7;
        if (Is(n, "value-type")) Type = v;
        else if (Is(n, "value")) Value = v;
        else if (Is(n, "date-value")) DateValue = v;
        else if (Is(n, "time-value")) TimeValue = v;
        else if (Is(n, "boolean-value")) BoolValue = v;
      } else if (std::strncmp(n, "table:", 6) == 0) {
        n += 6;
        if (Is(n, "style-name")) Style = v;
        else if (Is(n, "number-columns-repeated")) Repeat = RepeatCount(v, limits.MaxColCount);
        else if (Is(n, "formula")) Formula = v;
        else if (Is(n, "number-columns-spanned")) ColSpan = RepeatCount(v, limits.MaxColCount);
        else if (Is(n, "number-rows-spanned")) RowSpan = RepeatCount(v, limits.MaxRowCount);
      } else if (Is(n, "calcext:value-type")) {
        CalcExtType = v;
      }
    }
  }
};

void TsSpreadOpenDocReader::ReadContentPart(TStream& package) {
  TMemoryStream part;
  // content.xml is the one part that must exist; without it reading stops.
  if (!Extract(package, "content.xml", part))
    throw ETabuloReader(fmt::sprintf(msg::kOdsMemberMissing, "content.xml"));
  pugi::xml_document doc;
  std::string skeleton;
  // content_ and contentData_ point into `part`, which outlives every ReadRowRun call below
  // because the tables are read before this method returns.
  content_ = part.View();
  contentData_ = part.Data();
  rowRuns_.clear();
  // The part is held once: the skeleton is parsed in place, and without rows to cut out the
  // part itself is.
  std::unique_ptr<TMemoryStream> skeletonPart;
  // With rows cut out, only the skeleton is parsed as one tree, and the rows are parsed later
  // batch by batch from the original bytes.
  if (SplitRowRuns(content_, skeleton) && !rowRuns_.empty()) {
    skeletonPart = std::make_unique<TMemoryStream>(std::move(skeleton));
    LoadXMLDocumentInPlace(doc, *skeletonPart, "content.xml");
  } else {
    // SplitRowRuns can fail after recording some runs, so those are dropped here; otherwise
    // ReadTableChildren would look for placeholders that the full parse does not contain.
    rowRuns_.clear();
    skeleton = std::string();
    LoadXMLDocumentInPlace(doc, part, "content.xml");
  }
  pugi::xml_node root = doc.child("office:document-content");
  // Macros bound to events of the document.
  if (pugi::xml_node scripts = root.child("office:scripts"); scripts.first_child())
    workbook_.Kept.AddFragment(std::string(ods::kKeptScripts), ods::OdsFragmentXml(scripts));
  ReadFontFaces(root.child("office:font-face-decls"));
  pugi::xml_node autoStyles = root.child("office:automatic-styles");
  // Number styles and the automatic styles of content.xml must be known before any cell asks for
  // its format index.
  numStyles_.ReadFrom(autoStyles);
  ReadStyles(autoStyles, true);
  pugi::xml_node body = root.child("office:body");
  if (!body) throw ETabuloReader(msg::kOdsBodyMissing);
  pugi::xml_node spreadsheet = body.child("office:spreadsheet");
  if (!spreadsheet) throw ETabuloReader(msg::kOdsSpreadsheetMissing);

  std::vector<std::pair<pugi::xml_node, TsWorksheet*>> tables;
  // All worksheets are created before any table is read, so that named expressions and formulas
  // can refer to sheets that come later. A name the workbook refuses falls back to "SheetN", where
  // N is the table's position.
  for (pugi::xml_node t = spreadsheet.child("table:table"); t; t = t.next_sibling("table:table")) {
    std::string name = t.attribute("table:name").value();
    TsWorksheet* sheet = nullptr;
    try {
      sheet = workbook_.AddWorksheet(name, true);
    } catch (const ETabulo&) {
      sheet = workbook_.AddWorksheet(fmt::format("Sheet{}", tables.size() + 1), true);
    }
    tables.emplace_back(t, sheet);
  }
  // The null date must be set before cells are read, because StoreFloat shifts date serials by it.
  ReadDateMode(spreadsheet);
  ReadNamedExpressions(spreadsheet.child("table:named-expressions"), -1);
  validationCells_.clear();
  validationTail_.clear();
  for (auto& [node, sheet] : tables)
    if (!node.child("table:table-source")) ReadTable(node, *sheet);
  ReadDatabaseRanges(spreadsheet.child("table:database-ranges"));
  KeepValidations(spreadsheet.child("table:content-validations"));
  // These point into the local part and the document, which end with this method, so they are
  // cleared here.
  rowRuns_.clear();
  content_ = {};
  contentData_ = nullptr;
  textStyles_.clear();
}

namespace {

// The trailing blank or '>' that IsRowStart requires after this tag keeps "<table:table-rows" (the
// grouping element) from matching.
constexpr std::string_view kRowTag = "<table:table-row";
constexpr std::string_view kRowEnd = "</table:table-row>";
// The placeholder of a run of rows; a suffix keeps it apart from any name the part contains.
constexpr std::string_view kRunTag = "cellora-rows";

// A row start tag is the tag name followed by whitespace, '>' or '/'; at the very end of the text
// the check fails.
bool IsRowStart(std::string_view xml, size_t pos) {
  if (xml.compare(pos, kRowTag.size(), kRowTag) != 0) return false;
  char next = pos + kRowTag.size() < xml.size() ? xml[pos + kRowTag.size()] : '\0';
  return next == ' ' || next == '>' || next == '/' || next == '\t' || next == '\r' || next == '\n';
}

// The end of the start tag beginning at pos ('>' included), or npos.
size_t StartTagEnd(std::string_view xml, size_t pos) {
  // A '>' inside a quoted attribute value does not end the tag, and either quote character may
  // open a value.
  char quote = 0;
  for (size_t i = pos + 1; i < xml.size(); ++i) {
    char c = xml[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i + 1;
    }
  }
  return std::string_view::npos;
}

// The end of the row element starting at pos, or npos. Rows of a table inside one of its cells
// are nested in it: the row ends at the end tag of its own level.
size_t RowEnd(std::string_view xml, size_t pos) {
  size_t i = StartTagEnd(xml, pos);
  // A self-closing row ends with its own start tag: the byte before that tag's end is '/'.
  if (i == std::string_view::npos || xml[i - 2] == '/') return i;
  constexpr std::string_view kName = "table:table-row";
  // Scans each occurrence of the row name. An end tag lowers the depth. A start tag of a row
  // nested in a cell raises it, unless that row closes itself. Any other match, such as
  // "table:table-rows", is stepped over.
  for (int depth = 1;;) {
    size_t name = xml.find(kName, i);
    if (name == std::string_view::npos || name < 1) return std::string_view::npos;
    if (name >= 2 && xml.compare(name - 2, kRowEnd.size(), kRowEnd) == 0) {
      i = name - 2 + kRowEnd.size();
      if (--depth == 0) return i;
    } else if (IsRowStart(xml, name - 1)) {
      i = StartTagEnd(xml, name - 1);
      if (i == std::string_view::npos) return i;
      if (xml[i - 2] != '/') ++depth;
    } else {
      i = name + kName.size();
    }
  }
}

}  // namespace

// Cuts the runs of rows out of the part. False when the text holds what this simple scan does
// not follow (comments with markup, CDATA, a DOCTYPE): the whole part is then parsed at once.
bool TsSpreadOpenDocReader::SplitRowRuns(std::string_view xml, std::string& skeleton) {
  // The placeholder name gets "-1", "-2", and so on appended until it appears nowhere in the part,
  // so a placeholder can never be confused with real content.
  runTag_ = kRunTag;
  for (int n = 1; xml.find(runTag_) != std::string_view::npos; ++n)
    runTag_ = std::string(kRunTag) + "-" + std::to_string(n);
  size_t copied = 0, pos = 0;
  while ((pos = xml.find('<', pos)) != std::string_view::npos) {
    // Any "<!" (a comment, CDATA section or DOCTYPE) could hide markup that this byte scan would
    // misread, so the caller parses the whole part instead.
    if (xml.compare(pos, 4, "<!--") == 0 || xml.compare(pos, 2, "<!") == 0) return false;
    if (!IsRowStart(xml, pos)) {
      ++pos;
      continue;
    }
    std::vector<std::pair<size_t, size_t>> rows;
    size_t runEnd = pos;
    // Rows separated only by whitespace form one run; any other element between rows, such as a
    // column or a header-rows element, ends the run. Rows inside header rows form runs of their
    // own inside that element, so ReadTableChildren still sees them at their level.
    for (size_t row = pos; row < xml.size() && IsRowStart(xml, row);) {
      size_t end = RowEnd(xml, row);
      if (end == std::string_view::npos) return false;
      rows.emplace_back(row, end);
      runEnd = end;
      row = xml.find_first_not_of(" \t\r\n", end);
      if (row == std::string_view::npos) break;
    }
    // Everything before the run is copied to the skeleton, and the run is replaced by a
    // self-closing placeholder whose "n" attribute indexes rowRuns_.
    skeleton.append(xml.substr(copied, pos - copied));
    skeleton += "<";
    skeleton += runTag_;
    skeleton += " n=\"" + std::to_string(rowRuns_.size()) + "\"/>";
    rowRuns_.push_back(std::move(rows));
    copied = pos = runEnd;
  }
  skeleton.append(xml.substr(copied));
  return true;
}

// An index with no run is ignored; this includes the ~0 that ReadTableChildren passes when "n" is
// missing or unreadable.
void TsSpreadOpenDocReader::ReadRowRun(size_t index) {
  if (index >= rowRuns_.size()) return;
  constexpr size_t kBatchBytes = 1 << 20;
  const auto& rows = rowRuns_[index];
  pugi::xml_document batch;
  for (size_t first = 0; first < rows.size();) {
    size_t last = first + 1;
    while (last < rows.size() && rows[last].second - rows[first].first < kBatchBytes) ++last;
    size_t begin = rows[first].first, end = rows[last - 1].second;
    // In-place parsing modifies the part's bytes. Each byte range belongs to exactly one batch and
    // is parsed once. parse_fragment allows many row roots, and parse_ws_pcdata keeps text made
    // only of blanks.
    pugi::xml_parse_result result =
        batch.load_buffer_inplace(contentData_ + begin, end - begin,
                          pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_fragment,
                          pugi::encoding_utf8);
    if (!result)
      throw ETabuloReader(fmt::format("content.xml: {} at offset {}", result.description(),
                                      begin + static_cast<size_t>(result.offset)));
    for (pugi::xml_node row = batch.first_child(); row; row = row.next_sibling())
      if (Is(row.name(), "table:table-row")) ReadRow(row);
    first = last;
  }
}

void TsSpreadOpenDocReader::ReadDateMode(const pugi::xml_node& spreadsheet) {
  pugi::xml_node nullDate =
      spreadsheet.child("table:calculation-settings").child("table:null-date");
  std::string_view value = nullDate.attribute("table:date-value").value();
  // The null date maps to dateMode_: 0 for the 1899-12-30 default or an absent attribute, 1 for
  // 1900-01-01, and 2 for 1904-01-01. Any other date stops reading.
  if (value.empty() || value == "1899-12-30") dateMode_ = 0;
  else if (value == "1900-01-01") dateMode_ = 1;
  else if (value == "1904-01-01") dateMode_ = 2;
  else throw ETabuloReader(fmt::sprintf(msg::kOdsNullDate, std::string(value)));
  ReadCalcSettings(spreadsheet);
}

// The date system and iterative calculation, for the formula engine.
void TsSpreadOpenDocReader::ReadCalcSettings(const pugi::xml_node& spreadsheet) {
  TsCalcSettings& settings = workbook_.CalcSettings;
  settings.Date1904 = dateMode_ == 2;
  pugi::xml_node iteration =
      spreadsheet.child("table:calculation-settings").child("table:iteration");
  if (!iteration) return;
  // Iteration is on only for status "enable". Steps outside 1..32767 and negative or unreadable
  // minimum differences keep the workbook's current values.
  settings.Iterate = std::string_view(iteration.attribute("table:status").value()) == "enable";
  bool ok = false;
  const double steps = ParseValue(iteration.attribute("table:steps").value(), ok);
  if (ok && steps >= 1 && steps <= 32767) settings.IterateCount = static_cast<int32_t>(steps);
  const double delta = ParseValue(iteration.attribute("table:minimum-difference").value(), ok);
  if (ok && delta >= 0) settings.IterateDelta = delta;
}

void TsSpreadOpenDocReader::ReadNamedExpressions(const pugi::xml_node& parent,
                                                 int32_t sheetIndex) {
  // Every child node is gathered, including ones that are not names, and each is passed to
  // ReadNamedExpression with its lastTry flag. An unknown node answers true at once.
  std::vector<pugi::xml_node> nodes;
  for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling()) nodes.push_back(n);
  ReadInRounds(std::move(nodes), [this, sheetIndex](const pugi::xml_node& n, bool lastTry) {
    return ReadNamedExpression(n, sheetIndex, lastTry);
  });
}

// False when a named expression holding a formula does not read (yet) and `lastTry` is not set.
bool TsSpreadOpenDocReader::ReadNamedExpression(const pugi::xml_node& n, int32_t sheetIndex,
                                                bool lastTry) {
  // A negative sheetIndex means a workbook-level name; otherwise the name belongs to that sheet's
  // list.
  TsDefinedNames& names = sheetIndex < 0
                              ? workbook_.DefinedNames
                              : workbook_.GetWorksheetByIndex(sheetIndex)->DefinedNames;
  std::string_view address;
  const bool expression = Is(n.name(), "table:named-expression");
  if (Is(n.name(), "table:named-range")) address = n.attribute("table:cell-range-address").value();
  else if (expression) address = n.attribute("table:expression").value();
  else return true;
  // Drops a short prefix ending in '=', such as "of:=", from the address or expression.
  if (size_t eq = address.find('='); eq != std::string_view::npos && eq < 8)
    address.remove_prefix(eq + 1);
  // An expression that reads as a formula name is done; otherwise it falls through and is tried as
  // a range.
  if (expression && ReadFormulaName(n, address, sheetIndex)) return true;
  if (!address.empty() && address.front() == '[') address.remove_prefix(1);
  if (!address.empty() && address.back() == ']') address.remove_suffix(1);
  // Only the first range of a list is kept, with its brackets removed: "[$S.$A$1:.$B$2]" becomes
  // "$S.$A$1:.$B$2".
  address = FirstRange(address);
  std::string sheet1, sheet2;
  uint32_t r1 = 0, c1 = 0, r2 = 0, c2 = 0;
  TsCellRefFlags flags;
  if (!ParseCellRangeString_ODS(address, sheet1, sheet2, r1, c1, r2, c2, flags)) {
    // An expression that does not parse as a range is retried while lastTry is unset, since it may
    // need names read in later rounds. On the last try it is kept as written instead of being
    // lost.
    if (expression && !lastTry) return false;
    KeepNamedExpression(n, sheetIndex);
    return true;
  }
  // A reference without a sheet falls on the scope's sheet, or on sheet 0 for workbook names. A
  // sheet name the workbook does not have sends the whole name to the kept fragments.
  int32_t s1 = sheet1.empty() ? std::max(sheetIndex, 0) : workbook_.GetWorksheetIndex(sheet1);
  int32_t s2 = sheet2.empty() ? s1 : workbook_.GetWorksheetIndex(sheet2);
  if (s1 < 0 || s2 < 0) {
    KeepNamedExpression(n, sheetIndex);
    return true;
  }
  names.Add(n.attribute("table:name").value(), s1, s2, r1, c1, r2, c2);
  return true;
}

// A named expression that is more than one range (a constant, a calculation): a name holding a
// formula, its relative references counted from the base cell. False for a plain range, and for
// a formula that does not read here (which is left out, as before).
bool TsSpreadOpenDocReader::ReadFormulaName(const pugi::xml_node& n, std::string_view body,
                                            int32_t sheetIndex) {
  std::string sheet1, sheet2;
  uint32_t row = 0, col = 0, r2 = 0, c2 = 0;
  TsCellRefFlags flags;
  std::string_view inner = body;
  // A body of exactly one bracketed reference with all four parts absolute, such as "[$S.$A$1]",
  // is a named range, and false hands it back to the range path. "[.A1]" is relative, so it goes
  // on to become a formula name.
  if (!inner.empty() && inner.front() == '[' && inner.back() == ']' &&
      inner.find_first_of("[]", 1) == inner.size() - 1 &&
      ParseCellRangeString_ODS(inner.substr(1, inner.size() - 2), sheet1, sheet2, row, col, r2, c2, flags) &&
      !flags.Contains(rfRowRelative) && !flags.Contains(rfColRelative) && !flags.Contains(rfRow2Relative) &&
      !flags.Contains(rfCol2Relative))
    return false;  // one absolute reference: a named range
  sheet1.clear();
  sheet2.clear();
  row = col = 0;
  // The base cell sets the sheet, row and column that relative references count from. Without a
  // readable base cell, it is A1 of the scope's sheet (sheet 0 for workbook names).
  int32_t base = std::max(sheetIndex, 0);
  std::string_view baseAddress = n.attribute("table:base-cell-address").value();
  if (!baseAddress.empty() && ParseCellRangeString_ODS(baseAddress, sheet1, sheet2, row, col, r2, c2, flags)) {
    if (!sheet1.empty() && workbook_.GetWorksheetIndex(sheet1) >= 0) base = workbook_.GetWorksheetIndex(sheet1);
  } else {
    row = col = 0;
  }
  TsWorksheet* sheet = workbook_.GetWorksheetByIndex(base);
  if (!sheet) return false;
  std::string text;
  try {
    // With the names read so far, so that a name such as "Rate" is not taken for a function.
    TsSpreadsheetParser parser(sheet);
    parser.AddDefinedNames();
    parser.SetExpression(body, fdOpenDocument);
    text = parser.Expression(fdExcelA1);
  } catch (const ETabulo&) {
    return false;
  }
  if (text.empty()) return false;
  TsDefinedNames& names = sheetIndex < 0 ? workbook_.DefinedNames : workbook_.GetWorksheetByIndex(sheetIndex)->DefinedNames;
  names.AddFormula(n.attribute("table:name").value(), text, base, row, col);
  return true;
}

// ---- Tables, columns and rows -----------------------------------------------------------------

void TsSpreadOpenDocReader::ReadTable(const pugi::xml_node& table, TsWorksheet& sheet) {
  // Resets the per-table state. repeatedCells_ is not reset, so the copy budget covers the whole
  // workbook, while the limit message can be logged once per table.
  sheet_ = &sheet;
  nextRow_ = nextCol_ = 0;
  colDefaultFormat_.clear();
  limitLogged_ = false;
  auto style = tableStyles_.find(table.attribute("table:style-name").value());
  // Both calls get the table's page style, or an empty name when the table style is unknown.
  KeepTableContent(table, sheet, style != tableStyles_.end() ? style->second.MasterPage : std::string());
  ReadTablePageLayout(table, sheet, style != tableStyles_.end() ? style->second.MasterPage : std::string());
  if (style != tableStyles_.end()) {
    if (style->second.Hidden) sheet.Options.Include(soHidden);
    if (style->second.TabColor != scNotDefined) sheet.SetTabColor(style->second.TabColor);
    if (style->second.BiDiMode != bdDefault) sheet.SetBiDiMode(style->second.BiDiMode);
  }
  ReadTableProtection(table, sheet);
  ReadNamedExpressions(table.child("table:named-expressions"), workbook_.GetWorksheetIndex(&sheet));
  depth_ = 0;
  ReadTableChildren(table);
}

// The actions a protected table allows are listed in its table-protection child (LibreOffice's
// extension, standard from ODF 1.3); without one, selecting cells is allowed and nothing else.
void TsSpreadOpenDocReader::ReadTableProtection(const pugi::xml_node& table, TsWorksheet& sheet) {
  // "true" is the only value that sets the protected flag; the stored key is read whether or not
  // the table is protected.
  if (Is(table.attribute("table:protected").value(), "true")) sheet.Options.Include(soProtected);
  sheet.CryptoInfo = ReadProtectionKey(table, sheet);
  pugi::xml_node allowed = table.child("loext:table-protection");
  const char* prefix = "loext:";
  // LibreOffice's loext element is preferred; the table: element with its own prefix is used only
  // when loext is absent.
  if (!allowed) {
    allowed = table.child("table:table-protection");
    prefix = "table:";
  }
  TsWorksheetProtections protection = kDefaultSheetProtection;
  if (!allowed) {
    sheet.Protection = protection;
    return;
  }
  // Each action whose attribute is "true" is allowed; every listed action not marked "true" is set
  // as protected.
  for (const auto& [name, item] : kOdsAllowedActions)
    protection.Set(item, !Is(allowed.attribute((prefix + std::string(name)).c_str()).value(), "true"));
  sheet.Protection = protection;
}

TsCryptoInfo TsSpreadOpenDocReader::ReadProtectionKey(const pugi::xml_node& table,
                                                      const TsWorksheet& sheet) {
  // Without a key the sheet gets empty crypto info and no message is logged.
  std::string_view keyText = table.attribute("table:protection-key").value();
  if (keyText.empty()) return {};
  std::string_view algorithm = table.attribute("table:protection-key-digest-algorithm").value();
  std::string_view second = table.attribute("loext:protection-key-digest-algorithm-2").value();
  TsCryptoInfo info;
  std::string key;
  if (!Base64Decode(keyText, key)) {
    info.Algorithm = -1;  // refused below
  } else if (algorithm == kOdsDigestLegacy && second.empty()) {
    info = Excel16BitHashFromBytes(key);
  } else if (algorithm == kOdsDigestLegacy && second == kOdsDigestSHA1) {
    info = Excel16BitHashFromSHA1(key);
  } else if (second.empty() && (algorithm.empty() || algorithm == kOdsDigestSHA1)) {
    info.Algorithm = caSHA1;
  } else if (second.empty() && (algorithm == kOdsDigestSHA256 || algorithm == kOdsDigestSHA256Enc)) {
    info.Algorithm = caSHA256;
  } else {
    workbook_.AddErrorMsg(fmt::sprintf(msg::kProtectionHashUnreadable, sheet.Name(),
                                       "algorithm " + std::string(algorithm)));
    return {};
  }
  // The decoded key is encoded again, so the stored hash is the key's canonical Base64 text.
  if (info.Algorithm == caSHA1 || info.Algorithm == caSHA256) info.PasswordHash = Base64Encode(key);
  if (!IsValidProtectionHash(info)) {
    workbook_.AddErrorMsg(fmt::sprintf(msg::kProtectionHashUnreadable, sheet.Name(), "malformed"));
    return {};
  }
  return info;
}

namespace {

// The header rows or columns of a table are the lines its page layout repeats.
void SetRepeatedLines(TsRepeatedLines& span, uint32_t first, uint32_t next, uint32_t limit) {
  // Records lines first..next-1, clipped to the limit. Header rows 0..1 (first 0, next 2) give
  // First 0, Last 1. Empty spans, or spans starting beyond the limit, leave the layout unchanged.
  if (next <= first || first >= limit) return;
  span.First = first;
  span.Last = std::min(next, limit) - 1;
}

}  // namespace

void TsSpreadOpenDocReader::ReadTableChildren(const pugi::xml_node& parent) {
  // Deeper nesting is skipped silently; its rows and columns are not counted.
  if (++depth_ > kMaxDepth) {
    --depth_;
    return;
  }
  for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling()) {
    const char* name = n.name();
    // A placeholder stands where a run of rows was cut out, so rows still arrive in document
    // order.
    if (!rowRuns_.empty() && name == runTag_) {
      ReadRowRun(n.attribute("n").as_ullong(~0ull));
      continue;
    }
    if (std::strncmp(name, "table:", 6) != 0) continue;
    name += 6;
    if (Is(name, "table-row")) ReadRow(n);
    else if (Is(name, "table-column")) ReadColumn(n);
    else if (Is(name, "table-header-rows")) {
      // The positions before and after reading the header element give the span that the page
      // layout repeats.
      const uint32_t first = nextRow_;
      ReadTableChildren(n);
      SetRepeatedLines(sheet_->PageLayout.RepeatedRows, first, nextRow_, readLimits_.MaxRowCount);
    } else if (Is(name, "table-header-columns")) {
      const uint32_t first = nextCol_;
      ReadTableChildren(n);
      SetRepeatedLines(sheet_->PageLayout.RepeatedCols, first, nextCol_, readLimits_.MaxColCount);
    } else if (Is(name, "table-rows") || Is(name, "table-row-group") ||
             Is(name, "table-columns") || Is(name, "table-column-group"))
      ReadTableChildren(n);
  }
  --depth_;
}

void TsSpreadOpenDocReader::ReadColumn(const pugi::xml_node& column) {
  // Positions from colLimit on count as fill to the end of the sheet and are not applied as
  // columns.
  const uint32_t colLimit = readLimits_.MaxColCount - kOdsFillMargin;
  uint32_t n = RepeatCount(column.attribute("table:number-columns-repeated").value(),
                           readLimits_.MaxColCount);
  uint32_t first = nextCol_;
  // nextCol_ always advances by the full repeat, so later columns keep their true positions even
  // when these columns are skipped.
  nextCol_ = SaturatedAdd(first, n);
  if (first >= colLimit) return;
  uint32_t end = std::min(nextCol_, colLimit);
  int32_t format = CellFormatIndex(column.attribute("table:default-cell-style-name").value());
  // The default cell style is recorded before the fill check, so cells in trailing fill columns
  // still pick it up through colDefaultFormat_.
  if (format > 0) {
    if (colDefaultFormat_.size() < end) colDefaultFormat_.resize(end, 0);
    std::fill(colDefaultFormat_.begin() + first, colDefaultFormat_.begin() + end, format);
  }
  if (nextCol_ >= colLimit) return;  // trailing fill up to the end of the sheet
  TColumnStyle style;
  if (auto it = columnStyles_.find(column.attribute("table:style-name").value());
      it != columnStyles_.end())
    style = it->second;
  bool hidden = Is(column.attribute("table:visibility").value(), "collapse");
  double defaultPts = workbook_.ConvertUnits(sheet_->DefaultColWidth, workbook_.Units, suPoints);
  for (uint32_t c = first; c < end; ++c) {
    // Only widths that differ from the sheet default by more than 0.05 pt are written; matching
    // widths stay implicit.
    if (style.Width >= 0 && std::fabs(style.Width - defaultPts) > 0.05)
      sheet_->WriteColWidth(c, static_cast<float>(style.Width), suPoints);
    if (hidden) sheet_->HideCol(c);
    if (style.PageBreak) sheet_->AddPageBreakToCol(c);
    if (format > 0) sheet_->WriteColFormatIndex(c, format);
  }
}

void TsSpreadOpenDocReader::ReadRow(const pugi::xml_node& row) {
  const uint32_t rowLimit = readLimits_.MaxRowCount - kOdsFillMargin;
  uint32_t n =
      RepeatCount(row.attribute("table:number-rows-repeated").value(), readLimits_.MaxRowCount);
  uint32_t first = nextRow_;
  nextRow_ = SaturatedAdd(first, n);
  // Validation ranges are noted for every row below the sheet maximum, including fill rows that
  // are skipped below.
  if (first < readLimits_.MaxRowCount)
    NoteValidationCells(row, first, std::min(nextRow_, readLimits_.MaxRowCount) - 1);
  // A run that reaches the end of the sheet is the fill after the last used row.
  if (first >= rowLimit || nextRow_ >= rowLimit) return;
  TRowStyle style;
  if (auto it = rowStyles_.find(row.attribute("table:style-name").value()); it != rowStyles_.end())
    style = it->second;
  std::string_view visibility = row.attribute("table:visibility").value();
  bool hidden = visibility == "collapse" || visibility == "filter";
  bool hasCells = true;
  // When a repetition adds no cells, the remaining repetitions skip cell reading and only get
  // height, visibility and breaks. A style row repeated 1000 times with empty cells reads its
  // cells once.
  for (uint32_t r = first; r < nextRow_; ++r) {
    if (style.Height >= 0 && !style.Optimal)
      sheet_->WriteRowHeight(r, static_cast<float>(style.Height), suPoints, rhtCustom);
    if (hidden) sheet_->HideRow(r);
    if (style.PageBreak) sheet_->AddPageBreakToRow(r);
    if (!hasCells) continue;
    size_t before = sheet_->GetCellCount();
    // Identical rows are stored once with a repeat count: every repetition gets the cells.
    repeatingRow_ = r > first;
    ReadRowCells(row, r);
    repeatingRow_ = false;
    hasCells = sheet_->GetCellCount() > before;
  }
}

bool TsSpreadOpenDocReader::TakeRepeatBudget(uint64_t copies) {
  // The second test keeps the budget closed once reached, even for a request of zero copies.
  if (repeatedCells_ + copies <= kMaxRepeatedCells && repeatedCells_ < kMaxRepeatedCells) {
    repeatedCells_ += copies;
    return true;
  }
  // The message is logged once per table; limitLogged_ is cleared in ReadTable.
  if (!limitLogged_) {
    workbook_.AddErrorMsg(fmt::sprintf(msg::kOdsCellLimit, sheet_->Name(), GroupedDigits(kMaxRepeatedCells)));
    limitLogged_ = true;
  }
  return false;
}

void TsSpreadOpenDocReader::ReadRowCells(const pugi::xml_node& row, uint32_t rowIndex) {
  const uint32_t colLimit = readLimits_.MaxColCount - kOdsFillMargin;
  uint32_t col = 0;
  for (pugi::xml_node n = row.first_child(); n; n = n.next_sibling()) {
    const char* name = n.name();
    bool covered = Is(name, "table:covered-table-cell");
    if (!covered && !Is(name, "table:table-cell")) continue;
    TCellValue v(n, readLimits_);
    // A cell under a merge keeps what it holds; its style and spans stay the merge's.
    if (covered) v.ColSpan = v.RowSpan = 1;
    if (!repeatingRow_ && col < colLimit) KeepCellShapes(n, rowIndex, col);
    bool keep = !covered || *v.Type || v.Formula || n.child("office:annotation");
    if (keep && col < colLimit) {
      // In a repeated row, each cell run takes one unit, and ReadCellRun charges the run's other
      // copies.
      if (repeatingRow_ && !TakeRepeatBudget(1)) return;
      ReadCellRun(n, v, rowIndex, col);
    }
    // col advances by the repeat even for skipped cells, saturating so that huge repeats cannot
    // wrap.
    col = SaturatedAdd(col, v.Repeat);
  }
}

void TsSpreadOpenDocReader::ReadCellRun(const pugi::xml_node& node, const TCellValue& v,
                                        uint32_t row, uint32_t col) {
  const uint32_t colLimit = readLimits_.MaxColCount - kOdsFillMargin;
  uint64_t end = uint64_t{col} + v.Repeat;
  // A blank run has no type, no formula and no children. When it reaches the column limit it is
  // trailing fill and creates nothing.
  bool blank = !*v.Type && !v.Formula && !node.first_child();
  // a blank run to the end of the row is fill, not cells
  if (blank && end >= colLimit) return;
  uint32_t stop = static_cast<uint32_t>(std::min<uint64_t>(end, colLimit));
  for (uint32_t c = col; c < stop; ++c) {
    // The first copy of a run is free and each further copy costs one unit: a repeat of 5 costs 4.
    // A copy refused by the budget ends the run.
    if (c > col && !TakeRepeatBudget(1)) return;
    ReadCell(node, v, row, c);
  }
}

// ---- Cells ------------------------------------------------------------------------------------

void TsSpreadOpenDocReader::ReadCell(const pugi::xml_node& node, const TCellValue& v,
                                     uint32_t row, uint32_t col) {
  // The format comes from the cell's own style, then from its column's default style, then 0.
  int32_t format = *v.Style ? CellFormatIndex(v.Style)
                   : col < colDefaultFormat_.size() ? colDefaultFormat_[col]
                                                    : 0;
  pugi::xml_node annotation = node.child("office:annotation");
  if (node.child("table:table")) LogSubTable(row, col);
  bool spanned = v.ColSpan > 1 || v.RowSpan > 1;
  // A cell with nothing to hold and no format is not created, so empty cells cost no memory.
  if (!*v.Type && !v.Formula && !annotation && format == 0 && !spanned) return;
  PCell cell = sheet_->GetCell(row, col);
  cell->FormatIndex = format;
  std::string_view type = v.Type;
  bool ok = true;
  // With formulas ignored, the formula branch still runs so that the formula text is kept.
  if (v.Formula && (readFormulas_ || workbook_.Options.Contains(boIgnoreFormulas))) {
    ReadFormulaCell(cell, node, v);
  } else if (type == "string") {
    ReadTextCell(cell, node, format);
  } else if (type == "float" || type == "percentage" || type == "currency") {
    double value = ParseValue(v.Value, ok);
    if (ok) StoreFloat(cell, value, format, node);
  } else if (type == "date" || type == "time") {
    StoreDateTime(cell, v);
  } else if (type == "boolean") {
    sheet_->WriteBoolValue(cell, Is(v.BoolValue, "true") || Is(v.BoolValue, "1"));
  } else if (!type.empty()) {
    ReadTextCell(cell, node, format);  // an unknown value type keeps what it shows
  }
  if (annotation) ReadAnnotation(cell, annotation);
  if (spanned) {
    // The merge range is clipped to the sheet. It costs its whole area from the budget: rows 2 by
    // columns 3 charge 6 units. Without budget, the content stays and no merge is made.
    uint32_t r2 = std::min<uint32_t>(row + v.RowSpan - 1, readLimits_.MaxRowCount - 1);
    uint32_t c2 = std::min<uint32_t>(col + v.ColSpan - 1, readLimits_.MaxColCount - 1);
    // merging creates every cell of the range, so the range counts against the budget
    if (TakeRepeatBudget(uint64_t{r2 - row + 1} * (c2 - col + 1))) sheet_->MergeCells(row, col, r2, c2);
  }
}

// A date or time value. Without a date or time style of its own the cell gets a default one,
// so that the value stays a date in formats that keep dates as formatted numbers.
void TsSpreadOpenDocReader::StoreDateTime(PCell cell, const TCellValue& v) {
  const bool isDate = Is(v.Type, "date");
  double value = 0;
  // A value that does not parse leaves the cell with only its format.
  if (isDate ? !ParseOdsDateValue(v.DateValue, value) : !ParseOdsDurationValue(v.TimeValue, value))
    return;
  // A format of date kind (1) or time kind (2) is kept. Otherwise, a time below one day gets a
  // long time format and any other time a time-interval format: PT30H is 1.25 days, so it becomes
  // an interval.
  if (FormatKind(cell->FormatIndex) == 1 || FormatKind(cell->FormatIndex) == 2)
    sheet_->WriteDateTime(cell, value);
  else
    sheet_->WriteDateTime(cell, value,
                          isDate ? nfGeneral : value >= 0 && value < 1 ? nfLongTime : nfTimeInterval);
}

void TsSpreadOpenDocReader::LogSubTable(uint32_t row, uint32_t col) {
  workbook_.AddErrorMsg(fmt::sprintf(msg::kOdsSubTableSkipped, sheet_->Name(),
                                     GetCellString(row, col)));
}

void TsSpreadOpenDocReader::StoreFloat(PCell cell, double value, int32_t format,
                                       const pugi::xml_node& node) {
  // The format's kind decides how a number is stored. Kind 1 is a date, so the serial is moved
  // from the file's null date: +2 for a 1900-01-01 base and +1462 for 1904. Values below 1 are
  // time only and are left unshifted. Kind 2 is stored as is. Kind 3 stores the shown paragraphs
  // as text.
  switch (FormatKind(format)) {
    case 1:
      if (value >= 1 && dateMode_ == 1) value += 2;
      if (value >= 1 && dateMode_ == 2) value += 1462;
      sheet_->WriteDateTime(cell, value);
      break;
    case 2: sheet_->WriteDateTime(cell, value); break;
    case 3: sheet_->WriteText(cell, ParagraphsText(node.child("text:p"))); break;
    default: sheet_->WriteNumber(cell, value); break;
  }
}

void TsSpreadOpenDocReader::ReadTextCell(PCell cell, const pugi::xml_node& node, int32_t format) {
  std::string text;
  std::vector<TsRichTextParam> runs;
  std::string href;
  // Spans are measured against the cell's own font, or the default font when its format sets no
  // font.
  const TsCellFormat* f = workbook_.CellFormats().Get(format);
  const TsFont* cellFont = workbook_.GetFont(
      f && f->UsedFormattingFields.Contains(uffFont) ? f->FontIndex : DEFAULT_FONTINDEX);
  bool first = true;
  for (pugi::xml_node p = node.first_child(); p; p = p.next_sibling()) {
    if (!Is(p.name(), "text:p") && !Is(p.name(), "text:h")) continue;
    // Paragraphs and headings are joined with '\n'.
    if (!first) text += '\n';
    first = false;
    CollectText(p, text, &runs, &href, cellFont);
  }
  if (!runs.empty()) {
    // keep one run per start, none at the very end, and drop a leading run in the cell's font
    int32_t cellFontIndex = cellFont ? workbook_.FindFont(*cellFont) : 0;
    size_t length = CodePoints(text);
    std::vector<TsRichTextParam> clean;
    // A later run at the same start replaces the earlier one. A run in the same font as the one
    // before adds nothing. A first run in the cell's font is dropped. Example: "ab" followed by a
    // bold "cd" gives [(2, bold), (4, cell)]; the text is 4 long, so the run at 4 is removed
    // below.
    for (const TsRichTextParam& r : runs) {
      if (!clean.empty() && clean.back().FirstIndex == r.FirstIndex) clean.pop_back();
      if (!clean.empty() && clean.back().FontIndex == r.FontIndex) continue;
      if (clean.empty() && r.FontIndex == cellFontIndex) continue;
      clean.push_back(r);
    }
    while (!clean.empty() && static_cast<size_t>(clean.back().FirstIndex) >= length)
      clean.pop_back();
    runs = std::move(clean);
  }
  sheet_->WriteText(cell, text, runs);
  // The link is the last text:a target met in the cell.
  if (!href.empty()) sheet_->WriteHyperlink(cell, href);
}

void TsSpreadOpenDocReader::CollectText(const pugi::xml_node& parent, std::string& text,
                                        std::vector<TsRichTextParam>* runs, std::string* href,
                                        const TsFont* cellFont) {
  if (++depth_ > kMaxDepth) {
    --depth_;
    return;
  }
  for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling()) {
    if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) {
      // Text stops growing once the cap is reached. A single node can still cross it, because only
      // the length before appending is checked.
      if (text.size() < kMaxTextLength) text += n.value();
      continue;
    }
    if (n.type() != pugi::node_element) continue;
    const char* name = n.name();
    if (Is(name, "text:s")) {
      // A run of spaces; text:c gives the count, capped at 65535, and a missing count means 1.
      uint32_t count = RepeatCount(n.attribute("text:c").value(), 65535);
      if (text.size() + count < kMaxTextLength) text.append(count, ' ');
    } else if (Is(name, "text:tab")) {
      text += '\t';
    } else if (Is(name, "text:line-break")) {
      text += '\n';
    } else if (Is(name, "text:a")) {
      std::string_view target = n.attribute("xlink:href").value();
      // A "../" prefix is dropped from the link target.
      if (target.rfind("../", 0) == 0) target.remove_prefix(3);
      if (href) *href = target;
      CollectText(n, text, runs, href, cellFont);
    } else if (Is(name, "text:span")) {
      auto style = textStyles_.find(n.attribute("text:style-name").value());
      // A styled span adds a run at its start in the span's font and a run at its end back in the
      // cell's font. Both positions are in characters. Without run tracking, or with an unknown
      // style, only its text is taken.
      if (runs && cellFont && style != textStyles_.end()) {
        TsFont font = *cellFont;
        ReadTextProperties(style->second, font);
        runs->push_back({static_cast<int32_t>(CodePoints(text)), workbook_.FindOrAddFont(font), -1});
        CollectText(n, text, runs, href, cellFont);
        runs->push_back({static_cast<int32_t>(CodePoints(text)), workbook_.FindOrAddFont(*cellFont), -1});
      } else {
        CollectText(n, text, runs, href, cellFont);
      }
    } else if (!Is(name, "office:annotation")) {
      CollectText(n, text, runs, href, cellFont);
    }
  }
  --depth_;
}

// The text of the paragraphs from `first` on, joined with line breaks.
std::string TsSpreadOpenDocReader::ParagraphsText(const pugi::xml_node& first) {
  std::string text;
  bool any = false;
  // Only text:p siblings count, and no rich-text runs or links are collected.
  for (pugi::xml_node p = first; p; p = p.next_sibling()) {
    if (!Is(p.name(), "text:p")) continue;
    if (any) text += '\n';
    any = true;
    CollectText(p, text, nullptr, nullptr, nullptr);
  }
  return text;
}

void TsSpreadOpenDocReader::ReadAnnotation(PCell cell, const pugi::xml_node& annotation) {
  sheet_->WriteComment(cell, ParagraphsText(annotation.child("text:p")));
}

void TsSpreadOpenDocReader::ReadFormulaCell(PCell cell, const pugi::xml_node& node,
                                            const TCellValue& v) {
  std::string_view formula = v.Formula;
  // The namespace prefix defaults to "of". A head before '=' counts as a prefix only when it is
  // empty or ends in ':' within 8 characters. "msoxl:=A1+1" gives the prefix "msoxl" and the body
  // "A1+1"; "of:=[.A1]" gives "of" and "[.A1]".
  std::string_view prefix = "of", body = formula;
  size_t eq = formula.find('=');
  if (eq != std::string_view::npos) {
    std::string_view head = formula.substr(0, eq);
    bool isPrefix = head.empty() || (head.back() == ':' && head.size() <= 8);
    if (isPrefix) {
      if (!head.empty()) prefix = head.substr(0, head.size() - 1);
      body = formula.substr(eq + 1);
    }
  }
  // the cached result
  std::string_view type = v.Type;
  bool ok = true;
  std::string firstText = ParagraphsText(node.child("text:p"));
  // The cached result is written first, so the cell shows the file's value whether or not the
  // formula is kept.
  if (Is(v.CalcExtType, "error")) {
    TsErrorValue error = errOK;
    if (TryStrToErrorValue(firstText, error) && error != errOK) {
      sheet_->WriteErrorValue(cell, error);
      // When the formula is only the error itself, as with a body "#N/A" showing "#N/A", the cell
      // keeps the error value and no formula.
      if (body == firstText) return;  // an error constant written as a formula
    } else {
      sheet_->WriteText(cell, "ERROR");
    }
  } else if (type == "float" || type == "percentage" || type == "currency") {
    double value = ParseValue(v.Value, ok);
    if (ok) StoreFloat(cell, value, cell->FormatIndex, node);
  } else if (type == "date") {
    double serial = 0;
    if (ParseOdsDateValue(v.DateValue, serial)) sheet_->WriteDateTime(cell, serial);
  } else if (type == "time") {
    double days = 0;
    if (ParseOdsDurationValue(v.TimeValue, days)) sheet_->WriteDateTime(cell, days);
  } else if (type == "string") {
    sheet_->WriteText(cell, firstText);
  } else if (type == "boolean") {
    sheet_->WriteBoolValue(cell, Is(v.BoolValue, "true") || Is(v.BoolValue, "1"));
  } else if (*v.Value) {
    sheet_->WriteText(cell, v.Value);
  }
  // With formulas ignored, the full attribute, prefix included, is stored unparsed and the cell is
  // flagged as having a formula.
  if (workbook_.Options.Contains(boIgnoreFormulas)) {
    sheet_->Formulas.AddFormula(cell->Row, cell->Col, formula);
    cell->Flags.Include(cfHasFormula);
    return;
  }
  if (!GetFormulaEngine()) return;
  // While reading, a formula that does not parse is logged and kept as written.
  if (prefix == "msoxl")
    sheet_->WriteFormula(cell, body, fdExcelA1);
  else
    sheet_->WriteFormula(cell, JoinBracketedRanges(body), fdOpenDocument);
  ReadMatrixSpan(cell, node);
}

// A matrix (array) formula: the size of the area its result fills.
void TsSpreadOpenDocReader::ReadMatrixSpan(PCell cell, const pugi::xml_node& node) {
  const uint32_t rows = RepeatCount(node.attribute("table:number-matrix-rows-spanned").value(), limits_.MaxRowCount);
  const uint32_t cols = RepeatCount(node.attribute("table:number-matrix-columns-spanned").value(), limits_.MaxColCount);
  // Both counts default to 1. The span is applied only when at least one attribute is present and
  // a formula was stored for the cell.
  if (!node.attribute("table:number-matrix-rows-spanned") && !node.attribute("table:number-matrix-columns-spanned"))
    return;
  if (TsFormula* f = sheet_->Formulas.FindFormula(cell->Row, cell->Col)) {
    f->ArrayRows = rows;
    f->ArrayCols = cols;
  }
}

}  // namespace cellora
