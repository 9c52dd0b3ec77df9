// What an OpenDocument file holds beyond the model is written back when the workbook is saved
// as OpenDocument again: package members (embedded charts, pictures, macros) with their manifest
// entries, page styles, validations, conditional formats, shapes anchored in cells, database
// ranges and print ranges, their cell references following row and column edits.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <map>
#include <string>

#include "edit/edit_session.h"
#include "edit/row_col_commands.h"
#include "edit/sheet_commands.h"
#include "formats/kept_notes.h"
#include "formula/formula_engine.h"
#include "model/cell_references.h"
#include "ods_test_util.h"
#include "../xlsx/xlsx_test_util.h"

namespace cellora {
namespace {

using testing::OdsMember;

// Builds an OpenDocument spreadsheet package in memory, shaped as another program would write it,
// then reads it into a workbook, writes it back and checks which content beyond the model
// survives. KeptItems parses the written content.xml and chart member into a map from label to
// text, recording where each kept item lands. Tests compare whole maps: against a fixed
// expectation after an insert, delete or rename, and against the map from before an edit once that
// edit is undone. Every test installs the formula engine before reading. The namespace
// declarations below are spliced into each XML member's root element so every prefix used
// resolves.
constexpr const char* kNamespaces =
    " xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
    " xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\""
    " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
    " xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\""
    " xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\""
    " xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\""
    " xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\""
    " xmlns:xlink=\"http://www.w3.org/1999/xlink\""
    " xmlns:chart=\"urn:oasis:names:tc:opendocument:xmlns:chart:1.0\""
    " xmlns:calcext=\"urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0\""
    " xmlns:script=\"urn:oasis:names:tc:opendocument:xmlns:script:1.0\""
    " xmlns:meta=\"urn:oasis:names:tc:opendocument:xmlns:meta:1.0\""
    " xmlns:dc=\"http://purl.org/dc/elements/1.1/\""
    " xmlns:config=\"urn:oasis:names:tc:opendocument:xmlns:config:1.0\"";

// The explicit length is needed because the bytes contain NUL characters, and a plain literal
// constructor would stop at the first one. Tests compare written members byte for byte against
// this value.
const std::string kPng("\x89PNG\r\n\x1a\n\0\0\0\rIHDR picture bytes", 27);
// Stored as Basic/Standard/Module1.xml. The event listener in content.xml points at
// Standard.Module1.Main, and the member is expected back unchanged.
const std::string kMacro = "<?xml version=\"1.0\"?><script:module script:name=\"Module1\">Sub Main\nEnd Sub</script:module>";

// Sheet "Data": A1:C3 with a list validation on C2:C3, a chart anchored in E2 that shows B1:B3,
// a picture anchored in D7, two conditional formats (one on values, one whose condition names a
// cell), the sheet's filter over A1:C3 filtering its second column, print range A1:C3.
std::string OtherProgramsFile(bool bareManifest = false) {
  // The layout fixes the addresses KeptItems reports. Three data rows come first, then one row
  // repeated three times (rows 4 to 6), then row 7 with three empty cells before the picture's
  // cell, which gives D7. The chart frame is in the fifth cell of row 2, which gives E2. Of the
  // two conditional formats, only the second names a cell in its condition ([.B2]). The named
  // range Old refers to a sheet Gone that the file does not contain.
  const std::string content =
      std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content") + kNamespaces +
      " office:version=\"1.3\"><office:scripts><office:event-listeners><script:event-listener "
      "script:language=\"ooo:script\" script:event-name=\"dom:load\" "
      "xlink:href=\"vnd.sun.star.script:Standard.Module1.Main?language=Basic&amp;location=document\"/>"
      "</office:event-listeners></office:scripts><office:automatic-styles>"
      "<style:style style:name=\"ta1\" style:family=\"table\" style:master-page-name=\"PageStyle_5f_Data\">"
      "<style:table-properties table:display=\"true\"/></style:style></office:automatic-styles>"
      "<office:body><office:spreadsheet><table:content-validations>"
      "<table:content-validation table:name=\"val1\" table:condition=\"of:cell-content-is-in-list(&quot;Yes&quot;;&quot;No&quot;)\" "
      "table:allow-empty-cell=\"true\" table:base-cell-address=\"Data.C2\"/></table:content-validations>"
      "<table:table table:name=\"Data\" table:style-name=\"ta1\" table:print-ranges=\"Data.A1:Data.C3\">"
      "<table:shapes><draw:rect draw:name=\"Box\" svg:x=\"1cm\" svg:y=\"1cm\" svg:width=\"2cm\" svg:height=\"1cm\"/>"
      "</table:shapes><table:table-column table:number-columns-repeated=\"5\"/>"
      "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>Item</text:p></table:table-cell>"
      "<table:table-cell office:value-type=\"string\"><text:p>Amount</text:p></table:table-cell>"
      "<table:table-cell office:value-type=\"string\"><text:p>OK</text:p></table:table-cell>"
      "<table:table-cell table:number-columns-repeated=\"2\"/></table:table-row>"
      "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>Pens</text:p></table:table-cell>"
      "<table:table-cell office:value-type=\"float\" office:value=\"10\"><text:p>10</text:p></table:table-cell>"
      "<table:table-cell table:content-validation-name=\"val1\"/><table:table-cell/><table:table-cell>"
      "<draw:frame draw:name=\"Chart 1\" svg:width=\"5cm\" svg:height=\"3cm\" svg:x=\"0cm\" svg:y=\"0cm\">"
      "<draw:object draw:notify-on-update-of-ranges=\"Data.B1:Data.B3\" xlink:href=\"./Object 1\" xlink:type=\"simple\"/>"
      "<draw:image xlink:href=\"./ObjectReplacements/Object 1\" xlink:type=\"simple\"/></draw:frame>"
      "</table:table-cell></table:table-row>"
      "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>Ink</text:p></table:table-cell>"
      "<table:table-cell office:value-type=\"float\" office:value=\"30\"><text:p>30</text:p></table:table-cell>"
      "<table:table-cell table:content-validation-name=\"val1\" office:value-type=\"string\"><text:p>Yes</text:p></table:table-cell>"
      "<table:table-cell table:number-columns-repeated=\"2\"/></table:table-row>"
      "<table:table-row table:number-rows-repeated=\"3\"><table:table-cell table:number-columns-repeated=\"5\"/></table:table-row>"
      "<table:table-row><table:table-cell table:number-columns-repeated=\"3\"/><table:table-cell>"
      "<draw:frame draw:name=\"Image 1\" svg:width=\"1cm\" svg:height=\"1cm\" svg:x=\"0cm\" svg:y=\"0cm\">"
      "<draw:image xlink:href=\"Pictures/p.png\" xlink:type=\"simple\"/></draw:frame></table:table-cell>"
      "<table:table-cell/></table:table-row>"
      "<calcext:conditional-formats>"
      "<calcext:conditional-format calcext:target-range-address=\"Data.B2:Data.B3\">"
      "<calcext:condition calcext:apply-style-name=\"Bad\" calcext:value=\"&gt;25\" calcext:base-cell-address=\"Data.B2\"/>"
      "</calcext:conditional-format>"
      "<calcext:conditional-format calcext:target-range-address=\"Data.A2:Data.A3\">"
      "<calcext:condition calcext:apply-style-name=\"Good\" calcext:value=\"formula-is([.B2]&gt;20)\" calcext:base-cell-address=\"Data.A2\"/>"
      "</calcext:conditional-format></calcext:conditional-formats></table:table>"
      "<table:named-expressions><table:named-range table:name=\"Old\" table:base-cell-address=\"$Gone.$A$1\" "
      "table:cell-range-address=\"$Gone.$A$1:.$B$2\"/></table:named-expressions>"
      "<table:database-ranges><table:database-range table:name=\"__Anonymous_Sheet_DB__0\" "
      "table:target-range-address=\"Data.A1:Data.C3\" table:display-filter-buttons=\"true\"><table:filter>"
      "<table:filter-condition table:field-number=\"1\" table:value=\"10\" table:operator=\"=\"/></table:filter>"
      "</table:database-range></table:database-ranges></office:spreadsheet></office:body></office:document-content>";
  // Holds the cell styles Good and Bad that the conditional formats apply. It also holds the
  // master page PageStyle_5f_Data, named by the table style ta1 in content.xml, with its layout
  // Mpm1 and the header text the first test searches for.
  const std::string styles =
      std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-styles") + kNamespaces +
      " office:version=\"1.3\"><office:styles>"
      "<style:style style:name=\"Default\" style:family=\"table-cell\"/>"
      "<style:style style:name=\"Good\" style:family=\"table-cell\" style:parent-style-name=\"Default\">"
      "<style:table-cell-properties fo:background-color=\"#ccffcc\"/></style:style>"
      "<style:style style:name=\"Bad\" style:family=\"table-cell\" style:parent-style-name=\"Default\">"
      "<style:table-cell-properties fo:background-color=\"#ffcccc\"/></style:style></office:styles>"
      "<office:automatic-styles><style:page-layout style:name=\"Mpm1\">"
      "<style:page-layout-properties style:print-orientation=\"landscape\" fo:margin-left=\"1.27cm\"/>"
      "</style:page-layout></office:automatic-styles><office:master-styles>"
      "<style:master-page style:name=\"PageStyle_5f_Data\" style:display-name=\"PageStyle_Data\" "
      "style:page-layout-name=\"Mpm1\"><style:header><text:p>Quarterly report</text:p></style:header>"
      "</style:master-page></office:master-styles></office:document-styles>";
  // The chart's own content member. KeptItems reads the series' values range from here to check
  // that the reference moves with edits and renames.
  const std::string chart =
      std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content") + kNamespaces +
      " office:version=\"1.3\"><office:body><office:chart><chart:chart chart:class=\"chart:bar\" xlink:href=\"..\">"
      "<chart:plot-area table:cell-range-address=\"Data.A1:Data.B3\">"
      "<chart:series chart:values-cell-range-address=\"Data.B2:Data.B3\" chart:label-cell-address=\"Data.B1\"/>"
      "</chart:plot-area></chart:chart></office:chart></office:body></office:document-content>";
  // Lists every member, including the thumbnail. The written manifest is expected to drop the
  // thumbnail and to keep every other kept member's entry.
  std::string manifest =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><manifest:manifest "
      "xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" manifest:version=\"1.3\">"
      "<manifest:file-entry manifest:full-path=\"/\" manifest:media-type=\"application/vnd.oasis.opendocument.spreadsheet\"/>"
      "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>"
      "<manifest:file-entry manifest:full-path=\"styles.xml\" manifest:media-type=\"text/xml\"/>"
      "<manifest:file-entry manifest:full-path=\"Object 1/content.xml\" manifest:media-type=\"text/xml\"/>"
      "<manifest:file-entry manifest:full-path=\"Object 1/\" manifest:media-type=\"application/vnd.oasis.opendocument.chart\"/>"
      "<manifest:file-entry manifest:full-path=\"ObjectReplacements/Object 1\" manifest:media-type=\"application/x-openoffice-gdimetafile\"/>"
      "<manifest:file-entry manifest:full-path=\"Pictures/p.png\" manifest:media-type=\"image/png\"/>"
      "<manifest:file-entry manifest:full-path=\"Basic/Standard/Module1.xml\" manifest:media-type=\"text/xml\"/>"
      "<manifest:file-entry manifest:full-path=\"Thumbnails/thumbnail.png\" manifest:media-type=\"image/png\"/>"
      "</manifest:manifest>";
  // With bareManifest the manifest is an empty root with no XML declaration. The members must then
  // be found from the zip itself; MembersTheManifestDoesNotListAreKept uses this.
  if (bareManifest)
    manifest = "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\"/>";
  // Of these entries, only editing-cycles is expected not to come back after a write.
  const std::string meta =
      std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-meta") + kNamespaces +
      " office:version=\"1.3\"><office:meta><meta:generator>Other program</meta:generator>"
      "<meta:template xlink:type=\"simple\" xlink:href=\"report.ots\" xlink:title=\"Report template\"/>"
      "<dc:language>de-DE</dc:language><meta:editing-cycles>7</meta:editing-cycles><dc:title>Supplies</dc:title>"
      "</office:meta></office:document-meta>";
  const std::string settings =
      std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-settings") + kNamespaces +
      " office:version=\"1.3\"><office:settings><config:config-item-set config:name=\"ooo:configuration-settings\">"
      "<config:config-item config:name=\"PrinterName\" config:type=\"string\">Office printer</config:config-item>"
      "</config:config-item-set></office:settings></office:document-settings>";
  // Each pair is a path inside the package and its bytes, added to the zip in this order.
  const std::pair<const char*, std::string> members[] = {
      {"meta.xml", meta},
      {"settings.xml", settings},
      {"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
      {"content.xml", content},
      {"styles.xml", styles},
      {"Object 1/content.xml", chart},
      {"ObjectReplacements/Object 1", "replacement picture"},
      {"Pictures/p.png", kPng},
      {"Basic/Standard/Module1.xml", kMacro},
      {"Thumbnails/thumbnail.png", kPng},
      {"META-INF/manifest.xml", manifest}};
  // The streams live until after SaveToStream. unique_ptr keeps each stream at one address while
  // the vector grows.
  std::vector<std::unique_ptr<TMemoryStream>> streams;
  TZipper zipper;
  for (const auto& [name, data] : members) {
    streams.push_back(std::make_unique<TMemoryStream>(data));
    zipper.AddFileEntry(*streams.back(), name);
  }
  TMemoryStream out;
  zipper.SaveToStream(out);
  // The zip bytes are returned as a string, the form ReadOdsBytes takes.
  return out.TakeString();
}

// Builds and reads a fresh package on each call, so one test case's edits and undo history never
// reach the next.
std::unique_ptr<TsWorkbook> ReadOtherProgramsFile() {
  auto book = std::make_unique<TsWorkbook>();
  testing::ReadOdsBytes(*book, OtherProgramsFile());
  return book;
}

// Gives an empty string when the node or the attribute is missing, because pugixml returns empty
// handles rather than failing. This lets lookups chain without checks.
std::string Attr(const pugi::xml_node& node, const char* name) { return node.attribute(name).value(); }

// What a written package says about the kept items of sheet Data, by name.
std::map<std::string, std::string> KeptItems(const std::string& package) {
  // If content.xml does not parse, the map is returned empty.
  std::map<std::string, std::string> items;
  pugi::xml_document doc;
  const std::string content = OdsMember(package, "content.xml");
  if (!doc.load_string(content.c_str())) return items;
  // Only the first table:table is examined, and only the first database range and content
  // validation further down.
  pugi::xml_node book = doc.child("office:document-content").child("office:body").child("office:spreadsheet");
  pugi::xml_node table = book.child("table:table");
  items["print ranges"] = Attr(table, "table:print-ranges");
  // row is the zero-based index of the current row. A repeated row advances it by its repeat
  // count, so later cells get their true address.
  uint32_t row = 0;
  for (pugi::xml_node r : table.children("table:table-row")) {
    // as_uint(1) gives 1 when the attribute is absent. The max turns a written 0 into 1 so the row
    // index still advances.
    const uint32_t rows = std::max(1u, r.attribute("table:number-rows-repeated").as_uint(1));
    uint32_t col = 0;
    // Every child element is walked, so each cell adds its repeat count to col whatever its kind.
    for (pugi::xml_node c : r.children()) {
      const uint32_t cols = std::max(1u, c.attribute("table:number-columns-repeated").as_uint(1));
      // Repeats are capped at 100 so a row or cell repeated to the sheet's end is not expanded
      // cell by cell. Example: the row repeated 3 times covers zero-based rows 3 to 5, so the next
      // row is 6, which GetCellString reports as row 7.
      for (uint32_t i = 0; i < std::min(rows, 100u); ++i)
        for (uint32_t j = 0; j < std::min(cols, 100u); ++j) {
          const std::string at = GetCellString(row + i, col + j);
          // Each validated cell appends its address and a space in the order walked, so the two
          // validated cells give "C2 C3 ".
          if (!Attr(c, "table:content-validation-name").empty()) items["validation"] += at + " ";
          // Frames are keyed by draw:name, so each frame maps to the address of its cell; in a
          // repeated cell the last address walked wins.
          for (pugi::xml_node frame : c.children("draw:frame")) {
            items[Attr(frame, "draw:name")] = at;
            if (pugi::xml_node object = frame.child("draw:object"))
              items["chart notifies"] = Attr(object, "draw:notify-on-update-of-ranges");
          }
        }
      col += cols;
    }
    row += rows;
  }
  // Each conditional format appends its target range and condition base cell, in document order,
  // each followed by "; ". A format dropped on write simply shortens the string.
  for (pugi::xml_node cf : table.child("calcext:conditional-formats").children())
    items["conditional format"] += Attr(cf, "calcext:target-range-address") + " at " +
                                   Attr(cf.child("calcext:condition"), "calcext:base-cell-address") + "; ";
  // field-number counts from the filtered range's first column. So inserting column B inside A:C
  // turns field 1 into field 2, as the column case expects.
  pugi::xml_node range = book.child("table:database-ranges").child("table:database-range");
  items["filter"] = Attr(range, "table:target-range-address") + " field " +
                    Attr(range.child("table:filter").child("table:filter-condition"), "table:field-number");
  // The validation's base cell is read apart from the cells that use the validation, since both
  // must move with an edit.
  items["validation base"] = Attr(book.child("table:content-validations").child("table:content-validation"),
                                  "table:base-cell-address");
  // If the chart member is missing or does not parse, "chart series" stays out of the map.
  pugi::xml_document chart;
  const std::string chartXml = OdsMember(package, "Object 1/content.xml");
  if (chart.load_string(chartXml.c_str()))
    items["chart series"] = Attr(chart.select_node("//chart:series").node(), "chart:values-cell-range-address");
  return items;
}

// Reads the package and writes it once. Checks that the kept members, manifest entries, styles,
// meta, settings, event scripts, the unused name and the shape come back. Then reading and writing
// that output again must give the same kept items.
TEST(OdsKeptContent, MembersComeBackWithTheirManifestEntries) {
  InstallFormulaEngine();
  auto book = ReadOtherProgramsFile();
  const std::string written = testing::WriteOdsBytes(*book);
  // The comparison is byte for byte, so the picture and macro must be written exactly as read.
  EXPECT_EQ(OdsMember(written, "Pictures/p.png"), kPng);
  EXPECT_EQ(OdsMember(written, "Basic/Standard/Module1.xml"), kMacro);
  EXPECT_EQ(OdsMember(written, "ObjectReplacements/Object 1"), "replacement picture");
  // Only the chart's class is checked here, since its cell ranges may be rewritten on save.
  EXPECT_NE(OdsMember(written, "Object 1/content.xml").find("chart:class=\"chart:bar\""), std::string::npos);
  // The preview picture shows the content as it was: it is not written back.
  EXPECT_EQ(OdsMember(written, "Thumbnails/thumbnail.png"), "");
  const std::string manifest = OdsMember(written, "META-INF/manifest.xml");
  // Where the media type matters, the entry is searched as path plus type together, so a member
  // listed with the wrong type fails the check.
  for (const char* entry : {"manifest:full-path=\"Object 1/\" manifest:media-type=\"application/vnd.oasis.opendocument.chart\"",
                            "manifest:full-path=\"Pictures/p.png\" manifest:media-type=\"image/png\"",
                            "manifest:full-path=\"Basic/Standard/Module1.xml\"",
                            "manifest:full-path=\"ObjectReplacements/Object 1\""})
    EXPECT_NE(manifest.find(entry), std::string::npos) << entry;
  EXPECT_EQ(manifest.find("Thumbnails"), std::string::npos);
  // Page style, header and the styles conditional formats apply.
  const std::string styles = OdsMember(written, "styles.xml");
  EXPECT_NE(styles.find("Quarterly report"), std::string::npos);
  EXPECT_NE(styles.find("style:name=\"Bad\""), std::string::npos);
  // The table style must still name the kept master page; otherwise the page style in styles.xml
  // would apply to no sheet.
  EXPECT_NE(OdsMember(written, "content.xml").find("style:master-page-name=\"PageStyle_5f_Data\""), std::string::npos);
  // The document's settings, template and language, its event macros, a name the model does not
  // take; not the editing history of the old file.
  const std::string metaXml = OdsMember(written, "meta.xml");
  EXPECT_NE(metaXml.find("Report template"), std::string::npos);
  EXPECT_NE(metaXml.find("<dc:language>de-DE</dc:language>"), std::string::npos);
  EXPECT_NE(metaXml.find("<dc:title>Supplies</dc:title>"), std::string::npos);
  EXPECT_EQ(metaXml.find("editing-cycles"), std::string::npos);
  EXPECT_NE(OdsMember(written, "settings.xml").find("Office printer"), std::string::npos);
  const std::string content = OdsMember(written, "content.xml");
  EXPECT_NE(content.find("script:event-name=\"dom:load\""), std::string::npos);
  EXPECT_NE(content.find("table:name=\"Old\""), std::string::npos);
  // A shape placed on the page, before the columns of its table.
  const size_t box = content.find("<table:shapes><draw:rect draw:name=\"Box\"");
  EXPECT_NE(box, std::string::npos);
  EXPECT_LT(box, content.find("<table:table-column"));
  // Read again, it keeps the same.
  TsWorkbook again;
  testing::ReadOdsBytes(again, written);
  EXPECT_EQ(KeptItems(testing::WriteOdsBytes(again)), KeptItems(written));
}

// Each edit, then what the written file says of the kept items.
TEST(OdsKeptContent, CellReferencesFollowRowAndColumnEdits) {
  InstallFormulaEngine();
  // IsRow chooses rows or columns. Index is zero-based, so column index 1 is B. A Count of 0 means
  // no edit is made, and the warning and undo checks are skipped.
  struct TCase {
    const char* Name;
    bool IsRow;
    uint32_t Index, Count;
    std::map<std::string, std::string> Expected;
  };
  // Example for "two rows above": inserting 2 rows at index 0 moves every row reference down by 2,
  // so A1:C3 becomes A3:C5 and D7 becomes D9. Deleting row index 6 removes row 7 and with it the
  // picture, so Image 1 is absent. In every edited case the format whose condition names a cell is
  // dropped, even where the edit does not reach B2.
  const TCase cases[] = {
      {"no edit", true, 0, 0,
       {{"print ranges", "Data.A1:Data.C3"}, {"validation", "C2 C3 "}, {"Chart 1", "E2"}, {"Image 1", "D7"},
        {"chart notifies", "Data.B1:Data.B3"}, {"chart series", "Data.B2:Data.B3"},
        {"conditional format", "Data.B2:Data.B3 at Data.B2; Data.A2:Data.A3 at Data.A2; "},
        {"filter", "Data.A1:Data.C3 field 1"}, {"validation base", "Data.C2"}}},
      {"two rows above", true, 0, 2,
       {{"print ranges", "Data.A3:Data.C5"}, {"validation", "C4 C5 "}, {"Chart 1", "E4"}, {"Image 1", "D9"},
        {"chart notifies", "Data.B3:Data.B5"}, {"chart series", "Data.B4:Data.B5"},
        // The condition that names a cell cannot follow: it is left out (and logged).
        {"conditional format", "Data.B4:Data.B5 at Data.B4; "},
        {"filter", "Data.A3:Data.C5 field 1"}, {"validation base", "Data.C4"}}},
      {"a column inside the filter", false, 1, 1,
       {{"print ranges", "Data.A1:Data.D3"}, {"validation", "D2 D3 "}, {"Chart 1", "F2"}, {"Image 1", "E7"},
        {"chart notifies", "Data.C1:Data.C3"}, {"chart series", "Data.C2:Data.C3"},
        {"conditional format", "Data.C2:Data.C3 at Data.C2; "},
        {"filter", "Data.A1:Data.D3 field 2"}, {"validation base", "Data.D2"}}},
      {"the row of the picture deleted", true, 6, 1,
       {{"print ranges", "Data.A1:Data.C3"}, {"validation", "C2 C3 "}, {"Chart 1", "E2"},
        {"chart notifies", "Data.B1:Data.B3"}, {"chart series", "Data.B2:Data.B3"},
        {"conditional format", "Data.B2:Data.B3 at Data.B2; "},
        {"filter", "Data.A1:Data.C3 field 1"}, {"validation base", "Data.C2"}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case reads the package afresh, so no edits or undo steps carry over between cases.
    TsEditSession session(ReadOtherProgramsFile());
    // Written before the edit, so that after undo the kept items can be compared with it.
    const std::string before = testing::WriteOdsBytes(session.Workbook());
    if (c.Count > 0) {
      // Whether to delete is decided by the case name containing "deleted", so any new delete case
      // must keep that word. Sheet index 0 is Data.
      if (std::string(c.Name).find("deleted") != std::string::npos)
        session.Execute(std::make_unique<TsDeleteLinesCommand>(0, c.IsRow, c.Index, c.Count));
      else
        session.Execute(std::make_unique<TsInsertLinesCommand>(0, c.IsRow, c.Index, c.Count));
    }
    // The log is cleared after the edit, so the warning checked below must come from writing the
    // file.
    session.Workbook().Log.clear();
    EXPECT_EQ(KeptItems(testing::WriteOdsBytes(session.Workbook())), c.Expected);
    // With no edit there is nothing to warn of and nothing to undo.
    if (c.Count == 0) continue;
    EXPECT_TRUE(testing::LogContains(session.Workbook(), "could not follow the edits"));
    // Undone, the file is written as before the edit.
    session.Undo();
    EXPECT_EQ(KeptItems(testing::WriteOdsBytes(session.Workbook())), KeptItems(before));
  }
}

// References name the sheet as it is called now; what names it in a formula cannot follow a
// rename and is left out.
TEST(OdsKeptContent, ARenamedSheetIsNamedByItsNewName) {
  InstallFormulaEngine();
  TsEditSession session(ReadOtherProgramsFile());
  // Renames sheet 0. Cell addresses of validations and frames stay the same, while the sheet part
  // of every reference changes.
  session.Execute(std::make_unique<TsRenameSheetCommand>(0, "Stock"));
  // Cleared here so the expected warning comes from the write that follows.
  session.Workbook().Log.clear();
  const std::map<std::string, std::string> expected = {
      {"print ranges", "Stock.A1:Stock.C3"}, {"validation", "C2 C3 "}, {"Chart 1", "E2"}, {"Image 1", "D7"},
      {"chart notifies", "Stock.B1:Stock.B3"}, {"chart series", "Stock.B2:Stock.B3"},
      {"conditional format", "Stock.B2:Stock.B3 at Stock.B2; "},
      {"filter", "Stock.A1:Stock.C3 field 1"}, {"validation base", "Stock.C2"}};
  EXPECT_EQ(KeptItems(testing::WriteOdsBytes(session.Workbook())), expected);
  EXPECT_TRUE(testing::LogContains(session.Workbook(), "could not follow the edits"));
}

// Members the manifest does not list are kept all the same, and listed when written.
TEST(OdsKeptContent, MembersTheManifestDoesNotListAreKept) {
  InstallFormulaEngine();
  TsWorkbook book;
  // The manifest here lists no members, yet the picture must still be read and listed again on
  // write.
  testing::ReadOdsBytes(book, OtherProgramsFile(true));
  // Row 1, column 0 is A2, the first data cell. This shows the sheet content is read despite the
  // bare manifest.
  EXPECT_EQ(book.GetFirstWorksheet()->ReadAsText(1, 0), "Pens");
  const std::string written = testing::WriteOdsBytes(book);
  EXPECT_EQ(OdsMember(written, "Pictures/p.png"), kPng);
  EXPECT_NE(OdsMember(written, "META-INF/manifest.xml").find("manifest:full-path=\"Pictures/p.png\""), std::string::npos);
}

// A sheet added after reading must get a master page of its own. Each page style name must appear
// exactly once, so the new sheet neither duplicates nor replaces the kept one.
TEST(OdsKeptContent, ASheetAddedLaterGetsAPageStyleOfItsOwn) {
  InstallFormulaEngine();
  auto book = ReadOtherProgramsFile();
  book->AddWorksheet("New");
  const std::string styles = OdsMember(testing::WriteOdsBytes(*book), "styles.xml");
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(styles.c_str()));
  std::map<std::string, int> names;
  // Master pages and page layouts are counted together by style:name, so a layout sharing a master
  // page's name would also fail the check that each count is 1.
  for (const pugi::xpath_node& n : doc.select_nodes("//style:master-page | //style:page-layout"))
    ++names[Attr(n.node(), "style:name")];
  EXPECT_EQ(names["PageStyle_5f_Data"], 1);
  EXPECT_EQ(names["PageStyle_5f_New"], 1);
  for (const auto& [name, count] : names) EXPECT_EQ(count, 1) << name;
}

TEST(OdsKeptContent, OtherFormatsAreWarnedOfWhatTheyLeaveOut) {
  InstallFormulaEngine();
  auto book = ReadOtherProgramsFile();
  // The summary is compared exactly, including the order of items and the final "and".
  EXPECT_EQ(KeptContentSummary(*book),
            "1 picture, macros, 1 chart, 1 autofilter, 1 data validation, 1 shape, 2 conditional formats and page setup");
  // Saving as XLSX or as CSV gives one loss note each. OpenDocument keeps everything and gives
  // none.
  EXPECT_EQ(KeptContentLossNotes(*book, sfOOXML, "book.xlsx").size(), 1u);
  EXPECT_EQ(KeptContentLossNotes(*book, sfCSV, "book.csv").size(), 1u);
  EXPECT_TRUE(KeptContentLossNotes(*book, sfOpenDocument, "book.ods").empty());
  // Saved as XLSX, nothing of it goes into the package.
  TMemoryStream xlsx;
  // The XLSX package is unzipped again; UnzipToStream returning false shows the picture member is
  // absent.
  WriteToStream(*book, xlsx, sfOOXML);
  TMemoryStream in(xlsx.TakeString()), out;
  EXPECT_FALSE(UnzipToStream(in, "Pictures/p.png", out));
  // A file this program wrote has page styles of margins only: nothing to warn of.
  TsWorkbook ours;
  // A one-cell book written by this program and read back must give an empty summary.
  ours.AddWorksheet("Sheet1")->WriteNumber(0, 0, 1);
  TsWorkbook back;
  testing::ReadOdsBytes(back, testing::WriteOdsBytes(ours));
  EXPECT_EQ(KeptContentSummary(back), "");
}

}  // namespace
}  // namespace cellora
