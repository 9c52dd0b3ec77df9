// Files made by other programs (tests/data/roundtrip/make_roundtrip.py: openpyxl and
// LibreOffice) with a chart, a picture, page setup, a list validation, a conditional format, an
// autofilter, a theme colour and a table are read, edited in one cell through the edit layer and
// written in their own format. LibreOffice then reads the original and our file, and what it
// sees of each item must be the same, the edited cell aside.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <pugixml.hpp>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <regex>
#include <string>

#include "edit/cell_commands.h"
#include "edit/edit_session.h"
#include "edit/row_col_commands.h"
#include "formats/workbook_io.h"
#include "formats_test_util.h"
#include "formula/formula_engine.h"
#include "model/cell_references.h"
#include "model/workbook.h"
#include "model/worksheet.h"

namespace cellora {
namespace {

using TItems = std::map<std::string, std::string>;

// CELLORA_TEST_DATA_DIR is joined to the folder name by string literal concatenation, and the file
// name is appended after.
std::string DataFile(const std::string& name) { return std::string(CELLORA_TEST_DATA_DIR "/roundtrip/") + name; }

// command -v succeeds only when soffice is on the PATH; its output is discarded and only the exit
// status is used.
bool HaveSoffice() { return std::system("command -v soffice >/dev/null 2>&1") == 0; }

// pugixml gives an empty string for a missing attribute or a null node, so lookups on absent items
// yield "" instead of failing.
std::string Attr(const pugi::xml_node& node, const char* name) { return node.attribute(name).value(); }

// Concatenates every text node below node in document order.
std::string AllText(const pugi::xml_node& node) {
  std::string text;
  for (const pugi::xpath_node& n : node.select_nodes(".//text()")) text += n.node().value();
  return text;
}

// Finds the direct child element whose style:name equals name; used for automatic styles, common
// styles, master pages and page layouts.
pugi::xml_node Named(const pugi::xml_node& parent, const char* element, const std::string& name) {
  return parent.find_child_by_attribute(element, "style:name", name.c_str());
}

// What LibreOffice sees in a flat OpenDocument file: the items of the test by where they are.
double Inches(const std::string& length) {
  // atof reads the leading number and ignores the unit; cm and mm are converted and anything else
  // is returned as is. Example: "5.08cm" gives 2.0.
  const double value = std::atof(length.c_str());
  if (length.ends_with("cm")) return value / 2.54;
  if (length.ends_with("mm")) return value / 25.4;
  return value;
}

// Reads a flat OpenDocument file and turns each item the test checks into a key such as "chart
// Data.E2" with a text value, so two files compare as two maps.
class TFlatView {
 public:
  explicit TFlatView(const std::string& path) {
    // A file that fails to load leaves every node null, so Items on it finds no tables and returns
    // an empty map; callers check Loaded first.
    loaded_ = static_cast<bool>(doc_.load_file(path.c_str()));
    root_ = doc_.child("office:document");
    autoStyles_ = root_.child("office:automatic-styles");
    styles_ = root_.child("office:styles");
    masters_ = root_.child("office:master-styles");
  }
  bool Loaded() const { return loaded_; }

  // Validations are indexed by name first because cells refer to them only through
  // table:content-validation-name.
  TItems Items() {
    TItems items;
    pugi::xml_node book = root_.child("office:body").child("office:spreadsheet");
    std::map<std::string, std::string> conditions;
    for (pugi::xml_node v : book.child("table:content-validations").children("table:content-validation"))
      conditions[Attr(v, "table:name")] = Attr(v, "table:condition") + " list=" + Attr(v, "table:display-list");
    for (pugi::xml_node table : book.children("table:table")) {
      const std::string sheet = Attr(table, "table:name");
      Page(items, table, sheet);
      uint32_t row = 0;
      for (pugi::xml_node r : table.children("table:table-row")) {
        // A row repeated n times stands for n rows: the counter advances by the full count, but
        // items are produced for at most 64 copies; a repeat of 0 is treated as 1.
        const uint32_t repeat = std::max(1u, r.attribute("table:number-rows-repeated").as_uint(1));
        for (uint32_t i = 0; i < std::min(repeat, 64u); ++i) Row(items, r, sheet, row + i, conditions);
        row += repeat;
      }
      // Each condition is shown with its value and the background colour of the style it applies,
      // looked up in the common styles.
      for (pugi::xml_node cf : table.child("calcext:conditional-formats").children("calcext:conditional-format")) {
        std::string text;
        for (pugi::xml_node c : cf.children()) {
          pugi::xml_node style = Named(styles_, "style:style", Attr(c, "calcext:apply-style-name"));
          text += Attr(c, "calcext:value") + " fill=" +
                  Attr(style.child("style:table-cell-properties"), "fo:background-color") + "; ";
        }
        items["conditional format " + Attr(cf, "calcext:target-range-address")] = text;
      }
    }
    // Ranges whose names start with __ get the fixed label "sheet filter" in place of their name,
    // so for them only the range and the buttons flag are compared.
    for (pugi::xml_node d : book.child("table:database-ranges").children("table:database-range"))
      items["database range " + Attr(d, "table:target-range-address")] =
          std::string(Attr(d, "table:name").starts_with("__") ? "sheet filter" : Attr(d, "table:name")) +
          " buttons=" + Attr(d, "table:display-filter-buttons");
    return items;
  }

 private:
  // Follows table style, then master page, then page layout to reach orientation, margins and page
  // width; header and footer text come from the master page.
  void Page(TItems& items, const pugi::xml_node& table, const std::string& sheet) {
    pugi::xml_node style = Named(autoStyles_, "style:style", Attr(table, "table:style-name"));
    pugi::xml_node master = Named(masters_, "style:master-page", Attr(style, "style:master-page-name"));
    pugi::xml_node layout = Named(autoStyles_, "style:page-layout", Attr(master, "style:page-layout-name"));
    pugi::xml_node p = layout.child("style:page-layout-properties");
    std::string text = "orientation=" + Attr(p, "style:print-orientation");
    for (const char* m : {"fo:margin-left", "fo:margin-right", "fo:margin-top", "fo:margin-bottom", "fo:page-width"})
      text += std::string(" ") + m + "=" + Attr(p, m);
    text += " header=" + AllText(master.child("style:header")) + " footer=" + AllText(master.child("style:footer"));
    items["page setup " + sheet] = text;
    // The print ranges key exists only when the table sets the attribute.
    if (!Attr(table, "table:print-ranges").empty()) items["print ranges " + sheet] = Attr(table, "table:print-ranges");
  }

  // As with rows, repeated cells advance the column by the full count but give items for at most
  // 64 copies. Cell items come only from office:value, so cells without it give no cell item.
  void Row(TItems& items, const pugi::xml_node& row, const std::string& sheet, uint32_t r,
           const std::map<std::string, std::string>& conditions) {
    uint32_t col = 0;
    for (pugi::xml_node c : row.children()) {
      const uint32_t repeat = std::max(1u, c.attribute("table:number-columns-repeated").as_uint(1));
      for (uint32_t i = 0; i < std::min(repeat, 64u); ++i) {
        const std::string at = sheet + "." + GetCellString(r, col + i);
        if (const std::string name = Attr(c, "table:content-validation-name"); !name.empty())
          items["validation " + at] = conditions.count(name) ? conditions.at(name) : "?";
        if (!Attr(c, "office:value").empty()) items["cell " + at] = Attr(c, "office:value");
        pugi::xml_node style = Named(autoStyles_, "style:style", Attr(c, "table:style-name"));
        // Black, written or not, is the automatic text colour.
        const std::string colour = Attr(style.child("style:text-properties"), "fo:color");
        if (!colour.empty() && colour != "#000000") items["theme colour " + at] = colour;
        // Frames sit inside cells, so charts and pictures are keyed by their anchor cell.
        for (pugi::xml_node frame : c.children("draw:frame")) Frame(items, frame, at);
      }
      col += repeat;
    }
  }

  void Frame(TItems& items, const pugi::xml_node& frame, const std::string& at) {
    if (pugi::xml_node object = frame.child("draw:object")) {
      // The chart element is looked up anywhere inside the embedded object; its class, each
      // series' value and label ranges, the categories and the title text form the value.
      pugi::xml_node chart = object.select_node(".//chart:chart").node();
      std::string text = "class=" + Attr(chart, "chart:class");
      for (const pugi::xpath_node& s : chart.select_nodes(".//chart:series"))
        text += " series=" + Attr(s.node(), "chart:values-cell-range-address") + " label=" +
                Attr(s.node(), "chart:label-cell-address");
      for (const pugi::xpath_node& s : chart.select_nodes(".//chart:categories"))
        text += " categories=" + Attr(s.node(), "table:cell-range-address");
      text += " title=" + AllText(chart.child("chart:title"));
      items["chart " + at] = text;
    } else if (pugi::xml_node image = frame.child("draw:image")) {
      std::string data = image.child("office:binary-data").child_value();
      // Line breaks and spaces in the embedded base64 are removed before counting, so a different
      // wrapping of the data does not count as a change.
      std::erase_if(data, [](char ch) { return ch == '\n' || ch == '\r' || ch == ' '; });
      // The size to a hundredth of an inch: rows inserted above may round the anchor's offsets.
      items["picture " + at] = std::to_string(data.size()) + " base64 characters, " +
                               fmt::format("{:.2f} x {:.2f}", Inches(Attr(frame, "svg:width")),
                                           Inches(Attr(frame, "svg:height")));
    }
  }

  bool loaded_ = false;
  pugi::xml_document doc_;
  pugi::xml_node root_, autoStyles_, styles_, masters_;
};

// Cell addresses on sheet Data in `text` moved down by `rows`.
std::string MovedDown(const std::string& text, uint32_t rows) {
  // Example: with rows 2, "Data.B3" becomes "Data.B5" and "Data.A1:Data.C6" becomes
  // "Data.A3:Data.C8"; addresses on other sheets such as Table.A1 are untouched, and rows 0
  // returns the text unchanged.
  static const std::regex kAddress("Data\\.([A-Z]+)([0-9]+)");
  std::string out;
  auto last = text.cbegin();
  for (std::sregex_iterator it(text.begin(), text.end(), kAddress), end; it != end; ++it) {
    // Copies the text between the previous match and this one before appending the moved address.
    out.append(last, (*it)[0].first);
    out += "Data." + (*it)[1].str() + std::to_string(std::stoul((*it)[2].str()) + rows);
    last = (*it)[0].second;
  }
  out.append(last, text.cend());
  return out;
}

// What is done to each file before it is written: the edit of one cell, alone, after rows
// inserted above everything (the items move with their cells), or after an insert taken back.
struct TScenario {
  const char* Name;
  // Rows inserted at the top of sheet Data before the edit; 0 means the edit alone.
  uint32_t InsertedRows;
  // When true the insert is undone before the edit, so every item must stay where it was.
  bool Undo;
};
// Only the first scenario, the plain edit, prints the counts of kept package members and elements.
const TScenario kScenarios[] = {{"edit", 0, false}, {"insert", 2, false}, {"undo", 2, true}};

// Each test gets its own temporary folder, holding the copied originals, our files, a LibreOffice
// profile and the converted files.
class ForeignRoundTrip : public testing::TempFolderTest {};

TEST_F(ForeignRoundTrip, LibreOfficeSeesEveryItemOfAnEditedFileAsBefore) {
  if (!HaveSoffice()) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
  InstallFormulaEngine();
  struct TCase {
    const char* File;
    const char* Extension;
  };
  // Index i goes into every file name (original, edit, insert and undo followed by i) so the
  // converted outputs can be found again by name.
  const TCase cases[] = {{"openpyxl.xlsx", ".xlsx"}, {"libreoffice.xlsx", ".xlsx"}, {"libreoffice.ods", ".ods"}};
  std::string files;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string original = Path("original" + std::to_string(i) + cases[i].Extension);
    // The fixture is copied into the temporary folder so the conversion reads and writes only
    // there; copy_file throws if the target already exists.
    std::filesystem::copy_file(DataFile(cases[i].File), original);
    files += " '" + original + "'";
    for (const TScenario& scenario : kScenarios) {
      auto book = std::make_unique<TsWorkbook>();
      ReadFromFile(*book, original);
      // Reported once per file, from the plain edit scenario, counting what Kept holds for the
      // workbook and for each sheet.
      if (scenario.InsertedRows == 0 && !scenario.Undo) {
        size_t fragments = book->Kept.Fragments.size();
        for (int32_t s = 0; s < book->GetWorksheetCount(); ++s)
          fragments += book->GetWorksheetByIndex(s)->Kept.Fragments.size();
        std::cout << "[ kept     ] " << cases[i].File << ": " << book->Kept.Parts.size() << " package members, "
                  << fragments << " elements\n";
      }
      TsEditSession session(std::move(book));
      const int32_t sheet = session.Workbook().GetWorksheetIndex("Data");
      ASSERT_GE(sheet, 0);
      uint32_t moved = 0;
      if (scenario.InsertedRows > 0) {
        // Inserts rows at the top of Data; after an undo the edited cell stays at row index 2,
        // otherwise it moves down with the inserted rows.
        session.Execute(std::make_unique<TsInsertLinesCommand>(sheet, true, 0, scenario.InsertedRows));
        if (scenario.Undo) session.Undo();
        else moved = scenario.InsertedRows;
      }
      // Row index 2, column index 1 is B3 before any move; its original value, 20, is checked
      // below.
      session.Execute(std::make_unique<TsSetCellTextCommand>(sheet, 2 + moved, 1, "99"));
      const std::string ours = Path(std::string(scenario.Name) + std::to_string(i) + cases[i].Extension);
      WriteToFile(session.Workbook(), ours, true);
      files += " '" + ours + "'";
    }
  }
  // All files in one run: every start of LibreOffice costs seconds.
  const std::string cmd = "timeout 300 soffice --headless --norestore -env:UserInstallation=file://" + Path("profile") +
                          " --convert-to fods --outdir '" + Path("fods") + "'" + files + " >/dev/null 2>&1";
  // A nonzero status, including one from the timeout, fails the test before any converted file is
  // read.
  ASSERT_EQ(std::system(cmd.c_str()), 0);

  for (size_t i = 0; i < std::size(cases); ++i) {
    TFlatView before(Path("fods/original" + std::to_string(i) + ".fods"));
    ASSERT_TRUE(before.Loaded());
    const TItems original = before.Items();
    // The fixture has every item.
    for (const char* key : {"chart Data.E2", "picture Data.E18", "page setup Data", "print ranges Data",
                            "validation Data.C2", "validation Data.C6", "conditional format Data.B2:Data.B6",
                            "database range Data.A1:Data.C6", "database range Table.A1:Table.B4",
                            "theme colour Data.A1", "cell Data.B3"})
      EXPECT_EQ(original.count(key), 1u) << cases[i].File << ": " << key;
    // Expected items are the original ones with every Data address in keys and values moved by the
    // net row shift; the edited cell is checked on its own and dropped from both maps, then each
    // remaining key must be present with the same value and no new key may appear.
    for (const TScenario& scenario : kScenarios) {
      SCOPED_TRACE(std::string(cases[i].File) + ", " + scenario.Name);
      TFlatView after(Path("fods/" + std::string(scenario.Name) + std::to_string(i) + ".fods"));
      ASSERT_TRUE(after.Loaded());
      // An undone insert leaves no shift.
      const uint32_t moved = scenario.Undo ? 0 : scenario.InsertedRows;
      TItems expected, actual = after.Items();
      for (const auto& [key, value] : original) expected[MovedDown(key, moved)] = MovedDown(value, moved);
      const std::string edited = "cell " + MovedDown("Data.B3", moved);
      EXPECT_EQ(expected[edited], "20");
      EXPECT_EQ(actual[edited], "99");
      expected.erase(edited);
      actual.erase(edited);
      for (const auto& [key, value] : expected) {
        auto it = actual.find(key);
        if (it == actual.end()) ADD_FAILURE() << "lost: " << key << " = " << value;
        else EXPECT_EQ(it->second, value) << key;
      }
      for (const auto& [key, value] : actual)
        if (!expected.count(key)) ADD_FAILURE() << "new: " << key << " = " << value;
    }
  }
}

// Page setup read from one format and written in the other: LibreOffice sees the same margins,
// orientation, paper, headers, footers and print ranges in our file as in the original.
TEST_F(ForeignRoundTrip, LibreOfficeSeesPageSetupCarriedToTheOtherFormat) {
  if (!HaveSoffice()) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
  InstallFormulaEngine();
  struct TCase {
    const char* File;
    const char* Extension;
    TsSpreadFormatID Target;
    const char* TargetExtension;
  };
  // Each file is written in the other format: both XLSX files as ODS, the ODS file as XLSX.
  const TCase cases[] = {{"openpyxl.xlsx", ".xlsx", sfOpenDocument, ".ods"},
                         {"libreoffice.xlsx", ".xlsx", sfOpenDocument, ".ods"},
                         {"libreoffice.ods", ".ods", sfOOXML, ".xlsx"}};
  std::string files;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string original = Path("original" + std::to_string(i) + cases[i].Extension);
    std::filesystem::copy_file(DataFile(cases[i].File), original);
    TsWorkbook book;
    ReadFromFile(book, original);
    const std::string ours = Path("crossed" + std::to_string(i) + cases[i].TargetExtension);
    WriteToFile(book, ours, cases[i].Target, true);
    files += " '" + original + "' '" + ours + "'";
  }
  const std::string cmd = "timeout 300 soffice --headless --norestore -env:UserInstallation=file://" + Path("profile") +
                          " --convert-to fods --outdir '" + Path("fods") + "'" + files + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].File);
    TFlatView before(Path("fods/original" + std::to_string(i) + ".fods"));
    TFlatView after(Path("fods/crossed" + std::to_string(i) + ".fods"));
    ASSERT_TRUE(before.Loaded());
    ASSERT_TRUE(after.Loaded());
    TItems expected = before.Items(), actual = after.Items();
    // Only page setup and print ranges are compared here, and both must exist in the original.
    for (const char* key : {"page setup Data", "print ranges Data"}) {
      ASSERT_EQ(expected.count(key), 1u) << key;
      EXPECT_EQ(actual[key], expected[key]) << key;
    }
  }
}

}  // namespace
}  // namespace cellora
