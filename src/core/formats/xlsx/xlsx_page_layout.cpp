/*
 * Converts a worksheet's page layout between the model's TsPageLayout and XLSX markup, in both
 * directions. Reading takes the sheet elements and the texts of the print-area and print-titles
 * defined names. Writing produces (element name, markup) pairs and the defined-name texts. Margins
 * are held in millimetres and stored in the file in inches. The element reader only overwrites
 * fields whose element and attribute are present and valid. The name readers change the layout
 * only when every item of the text parses.
 */
#include "formats/xlsx/xlsx_page_layout.h"

#include <fmt/format.h>

#include <algorithm>

#include "formats/xlsx/xlsx_common.h"
#include "formats/xlsx/xlsx_xml.h"
#include "formats/xml/xml_text.h"
#include "model/cell_references.h"

namespace cellora::xlsx {

namespace {

constexpr double kMmPerInch = 25.4;

bool Number(const pugi::xml_node& node, const char* name, double& value) {
  return ParseDouble(Attr(node, name), value);
}

// Reads a non-negative integer attribute and caps it at `max`, so scale="500" with max 400 gives
// 400. Unreadable or negative text returns false and leaves `value` as it was.
bool Count(const pugi::xml_node& node, const char* name, uint32_t& value, int64_t max) {
  int64_t n = 0;
  if (!ParseInt(Attr(node, name), n) || n < 0) return false;
  value = static_cast<uint32_t>(std::min(n, max));
  return true;
}

// The items of a defined name's text: "a,b" with commas inside quoted sheet names left alone.
std::vector<std::string_view> Items(std::string_view text) {
  // Each apostrophe flips the quoted state, so a doubled apostrophe inside a quoted name flips it
  // twice and leaves it unchanged. Empty text yields one empty item.
  std::vector<std::string_view> items;
  bool quoted = false;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\'') quoted = !quoted;
    else if (text[i] == ',' && !quoted) {
      items.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  items.push_back(text.substr(start));
  return items;
}

// One item without its sheet: a range, or whole rows or columns ("$1:$2", "$A:$B").
bool ParseItem(std::string_view item, TsCellRange& range) {
  // Only the text after the last '!' counts, and '$' is dropped, so absolute and relative forms
  // parse alike.
  size_t bang = item.rfind('!');
  std::string ref(bang == std::string_view::npos ? item : item.substr(bang + 1));
  std::erase(ref, '$');
  if (ParseCellRangeString(ref, range)) {
    EnsureOrder(range.Row1, range.Row2);
    EnsureOrder(range.Col1, range.Col2);
    return true;
  }
  // Without a colon, `a` and `b` are both the whole text, so a single row or column reads as a
  // span of one line.
  size_t colon = ref.find(':');
  std::string_view a = std::string_view(ref).substr(0, colon);
  std::string_view b = colon == std::string::npos ? a : std::string_view(ref).substr(colon + 1);
  uint32_t x = 0, y = 0;
  if (ParseCellRowString(a, x) && ParseCellRowString(b, y)) {
    // Whole rows span every column. ReadPrintTitlesName relies on this exact width to tell rows
    // from columns. Rows are tried before columns.
    range = {std::min(x, y), 0, std::max(x, y), kMaxCols - 1};
    return true;
  }
  if (ParseCellColString(a, x) && ParseCellColString(b, y)) {
    range = {0, std::min(x, y), kMaxRows - 1, std::max(x, y)};
    return true;
  }
  return false;
}

std::string Inches(double mm) {
  std::string s;
  // Rounds to six decimals to drop floating-point noise from the conversion: 19.05 mm gives 0.75.
  AppendDouble(s, std::round(mm / kMmPerInch * 1e6) / 1e6);
  return s;
}

}  // namespace

void ReadXlsxPageLayout(const pugi::xml_node& root, TsPageLayout& layout) {
  if (pugi::xml_node pr = Child(Child(root, "sheetPr"), "pageSetUpPr"))
    layout.FitToPages = ParseBool(Attr(pr, "fitToPage"), false);
  if (pugi::xml_node options = Child(root, "printOptions")) {
    layout.CenterHorizontally = ParseBool(Attr(options, "horizontalCentered"), false);
    layout.CenterVertically = ParseBool(Attr(options, "verticalCentered"), false);
    layout.PrintGridLines = ParseBool(Attr(options, "gridLines"), false);
    layout.PrintHeadings = ParseBool(Attr(options, "headings"), false);
  }
  if (pugi::xml_node margins = Child(root, "pageMargins")) {
    const std::pair<const char*, double*> items[] = {
        {"left", &layout.LeftMargin},     {"right", &layout.RightMargin},   {"top", &layout.TopMargin},
        {"bottom", &layout.BottomMargin}, {"header", &layout.HeaderMargin}, {"footer", &layout.FooterMargin}};
    for (const auto& [name, value] : items) {
      double inches = 0;
      // Only inches in [0, 100) are taken, so a negative or huge margin keeps the previous value.
      // 0.7 inches becomes 17.78 mm.
      if (Number(margins, name, inches) && inches >= 0 && inches < 100) *value = inches * kMmPerInch;
    }
  }
  if (pugi::xml_node setup = Child(root, "pageSetup")) {
    int64_t code = 0;
    if (ParseInt(Attr(setup, "paperSize"), code))
      PaperSizeOfCode(static_cast<int32_t>(code), layout.PageWidth, layout.PageHeight);
    std::string_view orientation = Attr(setup, "orientation");
    // A missing or unknown value gives spoDefault.
    layout.Orientation = orientation == "landscape" ? spoLandscape : orientation == "portrait" ? spoPortrait : spoDefault;
    uint32_t scale = 0;
    // Count caps the scale at 400, and values below 10 are ignored: 1000 becomes 400, and 5 keeps
    // the old percent.
    if (Count(setup, "scale", scale, 400) && scale >= 10) layout.ScalingPercent = scale;
    Count(setup, "fitToWidth", layout.FitWidth, 32767);
    Count(setup, "fitToHeight", layout.FitHeight, 32767);
    // The start page is read only when the switch is on. This mirrors the writer, which emits both
    // attributes exactly when StartPageNumber > 0.
    if (ParseBool(Attr(setup, "useFirstPageNumber"), false)) Count(setup, "firstPageNumber", layout.StartPageNumber, 32767);
  }
  if (pugi::xml_node hf = Child(root, "headerFooter")) {
    layout.DifferentOddEven = ParseBool(Attr(hf, "differentOddEven"), false);
    layout.DifferentFirst = ParseBool(Attr(hf, "differentFirst"), false);
    // Only present elements replace their text; absent ones keep whatever the layout held.
    auto text = [&](const char* name, std::string& out) {
      if (pugi::xml_node n = Child(hf, name)) {
        out = std::string(NodeText(n));
        DecodeEscapedChars(out);
      }
    };
    text("oddHeader", layout.Headers[hfpOdd]);
    text("oddFooter", layout.Footers[hfpOdd]);
    text("evenHeader", layout.Headers[hfpEven]);
    text("evenFooter", layout.Footers[hfpEven]);
    text("firstHeader", layout.Headers[hfpFirst]);
    text("firstFooter", layout.Footers[hfpFirst]);
  }
}

bool ReadPrintAreaName(std::string_view text, TsPageLayout& layout) {
  std::vector<TsCellRange> ranges;
  for (std::string_view item : Items(text)) {
    TsCellRange range;
    // One unreadable item rejects the whole name and leaves PrintRanges untouched.
    if (!ParseItem(item, range)) return false;
    ranges.push_back(range);
  }
  layout.PrintRanges = std::move(ranges);
  return true;
}

bool ReadPrintTitlesName(std::string_view text, TsPageLayout& layout) {
  TsRepeatedLines rows, cols;
  for (std::string_view item : Items(text)) {
    TsCellRange range;
    if (!ParseItem(item, range)) return false;
    // A full-width range is repeated rows and a full-height range is repeated columns. A
    // whole-sheet range counts as rows because that test comes first. A later item of the same
    // kind overwrites an earlier one.
    if (range.Col1 == 0 && range.Col2 == kMaxCols - 1) rows = {range.Row1, range.Row2};
    else if (range.Row1 == 0 && range.Row2 == kMaxRows - 1) cols = {range.Col1, range.Col2};
    else return false;
  }
  // Both are assigned, so a kind absent from the text resets to a default TsRepeatedLines.
  layout.RepeatedRows = rows;
  layout.RepeatedCols = cols;
  return true;
}

std::vector<std::pair<std::string, std::string>> XlsxPageLayoutElements(const TsPageLayout& layout) {
  std::vector<std::pair<std::string, std::string>> out;
  // printOptions is emitted only when at least one of its switches is set.
  if (layout.CenterHorizontally || layout.CenterVertically || layout.PrintGridLines || layout.PrintHeadings) {
    std::string s = "<printOptions";
    if (layout.CenterHorizontally) s += " horizontalCentered=\"1\"";
    if (layout.CenterVertically) s += " verticalCentered=\"1\"";
    if (layout.PrintHeadings) s += " headings=\"1\"";
    if (layout.PrintGridLines) s += " gridLines=\"1\"";
    out.emplace_back("printOptions", s + " />");
  }
  // pageMargins is always emitted, even for default margins.
  out.emplace_back("pageMargins", "<pageMargins left=\"" + Inches(layout.LeftMargin) + "\" right=\"" +
                                      Inches(layout.RightMargin) + "\" top=\"" + Inches(layout.TopMargin) +
                                      "\" bottom=\"" + Inches(layout.BottomMargin) + "\" header=\"" +
                                      Inches(layout.HeaderMargin) + "\" footer=\"" + Inches(layout.FooterMargin) +
                                      "\" />");
  // Attributes accumulate in `setup`, and pageSetup is written only if at least one applies.
  std::string setup;
  if (int32_t code = PaperCodeOfSize(layout.PageWidth, layout.PageHeight); code > 0)
    setup += fmt::format(" paperSize=\"{}\"", code);
  if (layout.ScalingPercent != 100) setup += fmt::format(" scale=\"{}\"", layout.ScalingPercent);
  if (layout.StartPageNumber > 0) setup += fmt::format(" firstPageNumber=\"{}\"", layout.StartPageNumber);
  // Fit counts are written only while FitToPages is set, so they are lost otherwise.
  if (layout.FitToPages) setup += fmt::format(" fitToWidth=\"{}\" fitToHeight=\"{}\"", layout.FitWidth, layout.FitHeight);
  if (layout.Orientation != spoDefault)
    setup += layout.Orientation == spoLandscape ? " orientation=\"landscape\"" : " orientation=\"portrait\"";
  if (layout.StartPageNumber > 0) setup += " useFirstPageNumber=\"1\"";
  if (!setup.empty()) out.emplace_back("pageSetup", "<pageSetup" + setup + " />");
  if (layout.HasHeaderFooter()) {
    std::string s = "<headerFooter";
    if (layout.DifferentOddEven) s += " differentOddEven=\"1\"";
    if (layout.DifferentFirst) s += " differentFirst=\"1\"";
    s += ">";
    // Empty texts produce no element. The value first gets the escaping that DecodeEscapedChars
    // undoes on reading, then XML escaping.
    auto text = [&](const char* name, const std::string& value) {
      if (value.empty()) return;
      std::string escaped;
      AppendEscapedChars(escaped, value);
      s += std::string("<") + name + ">" + XMLEscape(escaped) + "</" + name + ">";
    };
    text("oddHeader", layout.Headers[hfpOdd]);
    text("oddFooter", layout.Footers[hfpOdd]);
    // Even and first-page texts are written only when their switch is set, so texts held without
    // the switch are dropped.
    if (layout.DifferentOddEven) {
      text("evenHeader", layout.Headers[hfpEven]);
      text("evenFooter", layout.Footers[hfpEven]);
    }
    if (layout.DifferentFirst) {
      text("firstHeader", layout.Headers[hfpFirst]);
      text("firstFooter", layout.Footers[hfpFirst]);
    }
    out.emplace_back("headerFooter", s + "</headerFooter>");
  }
  return out;
}

std::string PrintAreaNameText(std::string_view sheetName, const TsPageLayout& layout) {
  const std::string sheet = QuoteSheetName(sheetName);
  std::string out;
  for (const TsCellRange& r : layout.PrintRanges) {
    if (!out.empty()) out += ',';
    // Each range gets the quoted sheet prefix and the absolute form, joined by commas. No ranges
    // give an empty string.
    out += sheet + "!" + GetCellRangeString(r.Row1, r.Col1, r.Row2, r.Col2, {}, true);
  }
  return out;
}

std::string PrintTitlesNameText(std::string_view sheetName, const TsPageLayout& layout) {
  const std::string sheet = QuoteSheetName(sheetName);
  std::string out;
  // Columns come before rows. Last is raised to at least First, so First=2, Last=1 writes a single
  // line.
  if (layout.RepeatedCols.Defined()) {
    const uint32_t first = static_cast<uint32_t>(layout.RepeatedCols.First);
    const uint32_t last = static_cast<uint32_t>(std::max(layout.RepeatedCols.Last, layout.RepeatedCols.First));
    out += sheet + "!$" + GetColString(first) + ":$" + GetColString(last);
  }
  if (layout.RepeatedRows.Defined()) {
    const uint32_t first = static_cast<uint32_t>(layout.RepeatedRows.First);
    const uint32_t last = static_cast<uint32_t>(std::max(layout.RepeatedRows.Last, layout.RepeatedRows.First));
    if (!out.empty()) out += ',';
    out += sheet + "!$" + GetRowString(first) + ":$" + GetRowString(last);
  }
  return out;
}

}  // namespace cellora::xlsx
