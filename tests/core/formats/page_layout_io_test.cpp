// The page layout of a sheet carried between the two spreadsheet formats: what one writes the
// other reads back, header and footer codes become text fields and back, and print ranges and
// repeated lines follow inserted and deleted rows, undo included.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "formats/zip/streams.h"
#include "edit/edit_session.h"
#include "edit/row_col_commands.h"
#include "formats/kept_notes.h"
#include "formats/ods/ods_page_layout.h"
#include "formats/workbook_io.h"
#include "formats/xlsx/xlsx_page_layout.h"
#include "formats_test_util.h"
#include "formula/formula_engine.h"
#include "model/workbook.h"
#include "model/worksheet.h"

namespace cellora {
namespace {

// Each case turns the codes into ODS header regions and reads them back. Back differs from Codes
// where the mapping normalises: text before any section code lands in the centre, "&" followed by
// what is no code is text and is written back doubled, and fonts, sizes and colours are dropped.
TEST(PageLayoutCodes, HeaderAndFooterCodesBecomeRegionsAndBack) {
  struct TCase {
    const char* Codes;
    const char* Back;  // what the regions read back as
  };
  const TCase cases[] = {
      {"&LLeft&CPage &P of &N&R&D &T", "&LLeft&CPage &P of &N&R&D &T"},
      {"&CSheet &A in &F", "&CSheet &A in &F"},
      {"Plain", "&CPlain"},                                 // text before a section code is centred
      {"&L&\"Arial,Bold\"&12Big&KFF0000 red", "&LBig red"},  // fonts, sizes and colours are not carried
      {"&RA && B", "&RA && B"},
      {"&Ctwo\nlines", "&Ctwo\nlines"},
      {"&Lpath &Z&F", "&Lpath &Z&F"},
      {"&L<tag> & \"quote\"", "&L<tag> && \"quote\""},  // "&" before what is not a code is text
      {"&Cend&", "&Cend&&"},
      {"", ""},
  };
  for (const TCase& c : cases) {
    // The <style:header> wrapper gives the regions one root, so the markup parses as a document
    // and first_child() is that header.
    const std::string markup = "<style:header>" + ods::HeaderFooterRegions(c.Codes) + "</style:header>";
    pugi::xml_document doc;
    // parse_ws_pcdata keeps text nodes made only of whitespace, so a region holding just a space
    // or a newline is not lost before the codes are read.
    ASSERT_TRUE(doc.load_string(markup.c_str(), pugi::parse_default | pugi::parse_ws_pcdata)) << markup;
    EXPECT_EQ(ods::HeaderFooterCodes(doc.first_child()), c.Back) << c.Codes << " -> " << markup;
  }
  // Fields as another program writes them, and a header that is switched off.
  pugi::xml_document doc;
  // The markup is shaped like another writer's output: fields nested in spans, <text:s
  // text:c="2"/> standing for two spaces, an escaped ampersand, and a footer switched off with
  // style:display="false".
  ASSERT_TRUE(doc.load_string(
      "<h><style:header><text:p>Page <text:page-number>1</text:page-number>/<text:span>"
      "<text:page-count>9</text:page-count></text:span><text:s text:c=\"2\"/>R&amp;D</text:p></style:header>"
      "<style:footer style:display=\"false\"><text:p>hidden</text:p></style:footer></h>"));
  // Without region elements the text goes to the centre section. page-number becomes &P,
  // page-count inside a span becomes &N, text:s with c=2 becomes two spaces, and the literal "&"
  // becomes "&&". The field contents 1 and 9 are ignored.
  EXPECT_EQ(ods::HeaderFooterCodes(doc.first_child().child("style:header")), "&CPage &P/&N  R&&D");
  // A footer that is switched off reads as no codes at all, even though it holds text.
  EXPECT_EQ(ods::HeaderFooterCodes(doc.first_child().child("style:footer")), "");
}

TEST(PageLayoutCodes, PrintNamesReadAndWrite) {
  TsPageLayout layout;
  // Ranges are stored as row, column, row, column, zero-based: $A$1:$C$6 is {0,0,5,2}, and the
  // single cell $E$2 is {1,4,1,4}. A sheet name with a comma and a space must be quoted in both
  // directions.
  ASSERT_TRUE(xlsx::ReadPrintAreaName("'My, sheet'!$A$1:$C$6,'My, sheet'!$E$2", layout));
  ASSERT_EQ(layout.PrintRanges.size(), 2u);
  EXPECT_EQ(layout.PrintRanges[0], (TsCellRange{0, 0, 5, 2}));
  EXPECT_EQ(layout.PrintRanges[1], (TsCellRange{1, 4, 1, 4}));
  EXPECT_EQ(xlsx::PrintAreaNameText("My, sheet", layout), "'My, sheet'!$A$1:$C$6,'My, sheet'!$E$2");
  // Repeated lines are first and last index: columns $B:$C are {1,2} and rows $1:$2 are {0,1}.
  ASSERT_TRUE(xlsx::ReadPrintTitlesName("Data!$B:$C,Data!$1:$2", layout));
  EXPECT_EQ(layout.RepeatedCols, (TsRepeatedLines{1, 2}));
  EXPECT_EQ(layout.RepeatedRows, (TsRepeatedLines{0, 1}));
  EXPECT_EQ(xlsx::PrintTitlesNameText("Data", layout), "Data!$B:$C,Data!$1:$2");
  // A #REF! target is not a print area, so reading reports failure.
  EXPECT_FALSE(xlsx::ReadPrintAreaName("Data!#REF!", layout));
  EXPECT_FALSE(xlsx::ReadPrintTitlesName("Data!$A$1:$B$2", layout));  // titles are whole lines
}

// Every field that ExpectSameLayout compares gets a non-default value. There are two print ranges,
// repeated rows 0..1, the single repeated column 0, and codes for the odd-page header and footer
// only.
TsPageLayout SampleLayout() {
  TsPageLayout l;
  l.TopMargin = 25.4;
  l.BottomMargin = 22;
  l.LeftMargin = 12.7;
  l.RightMargin = 15;
  l.HeaderMargin = 8;
  l.FooterMargin = 9;
  l.Orientation = spoLandscape;
  l.PageWidth = 210;
  l.PageHeight = 297;
  l.FitToPages = true;
  l.FitWidth = 1;
  l.FitHeight = 0;
  l.CenterHorizontally = true;
  l.PrintGridLines = true;
  l.StartPageNumber = 3;
  l.PrintRanges = {{0, 0, 9, 2}, {12, 4, 14, 5}};
  l.RepeatedRows = {0, 1};
  l.RepeatedCols = {0, 0};
  l.Headers[hfpOdd] = "&LQuarterly &A&RPage &P of &N";
  l.Footers[hfpOdd] = "&C&D &T";
  return l;
}

// The eight measures are compared within 0.05, because a format may store them rounded or in other
// units. c then takes b with a's measures, so operator== checks every other field exactly. The
// field-by-field checks after it only name which field differs when == fails.
void ExpectSameLayout(const TsPageLayout& a, const TsPageLayout& b) {
  for (auto [x, y] : {std::pair{a.TopMargin, b.TopMargin}, {a.BottomMargin, b.BottomMargin},
                      {a.LeftMargin, b.LeftMargin}, {a.RightMargin, b.RightMargin},
                      {a.HeaderMargin, b.HeaderMargin}, {a.FooterMargin, b.FooterMargin},
                      {a.PageWidth, b.PageWidth}, {a.PageHeight, b.PageHeight}})
    EXPECT_NEAR(x, y, 0.05);
  TsPageLayout c = b;
  c.TopMargin = a.TopMargin;
  c.BottomMargin = a.BottomMargin;
  c.LeftMargin = a.LeftMargin;
  c.RightMargin = a.RightMargin;
  c.HeaderMargin = a.HeaderMargin;
  c.FooterMargin = a.FooterMargin;
  c.PageWidth = a.PageWidth;
  c.PageHeight = a.PageHeight;
  EXPECT_TRUE(a == c);
  EXPECT_EQ(a.Orientation, b.Orientation);
  EXPECT_EQ(a.FitToPages, b.FitToPages);
  EXPECT_EQ(a.FitWidth, b.FitWidth);
  EXPECT_EQ(a.FitHeight, b.FitHeight);
  EXPECT_EQ(a.ScalingPercent, b.ScalingPercent);
  EXPECT_EQ(a.PrintRanges, b.PrintRanges);
  EXPECT_EQ(a.RepeatedRows, b.RepeatedRows);
  EXPECT_EQ(a.RepeatedCols, b.RepeatedCols);
  EXPECT_EQ(a.Headers, b.Headers);
  EXPECT_EQ(a.Footers, b.Footers);
}

std::string Written(TsWorkbook& book, TsSpreadFormatID format) {
  TMemoryStream out;
  WriteToStream(book, out, format);
  return out.TakeString();
}

// bytes is taken by value and moved into the stream, so callers can pass the temporary from
// Written without a copy.
std::unique_ptr<TsWorkbook> ReadBack(std::string bytes, TsSpreadFormatID format) {
  auto book = std::make_unique<TsWorkbook>();
  TMemoryStream in(std::move(bytes));
  ReadFromStream(*book, in, format);
  return book;
}

// All four pairs run, same format twice included. The book is written in the first format and read
// back, then that read book is written in the second format and read again, and both reads are
// compared with the original layout.
TEST(PageLayoutFormats, EachFormatReadsWhatTheOtherWrote) {
  InstallFormulaEngine();
  const TsSpreadFormatID formats[] = {sfOOXML, sfOpenDocument};
  for (TsSpreadFormatID first : formats) {
    for (TsSpreadFormatID second : formats) {
      SCOPED_TRACE(std::to_string(first) + " then " + std::to_string(second));
      TsWorkbook book;
      TsWorksheet* sheet = book.AddWorksheet("Data sheet");
      sheet->WriteNumber(0, 0, 1);
      sheet->PageLayout = SampleLayout();
      book.AddWorksheet("Plain")->WriteNumber(0, 0, 2);
      auto once = ReadBack(Written(book, first), first);
      ExpectSameLayout(sheet->PageLayout, once->GetWorksheetByIndex(0)->PageLayout);
      // The second sheet never gets a layout. After an XLSX round trip it must still be default,
      // but the check lets an ODS read give it a non-default one.
      EXPECT_TRUE(once->GetWorksheetByIndex(1)->PageLayout.IsDefault() || first == sfOpenDocument);
      // The file read from one format is written in the other: the layout is not kept content
      // of the first, and saving does not warn of it.
      EXPECT_TRUE(KeptContentLossNotes(*once, second, "x").empty() || first == second);
      auto twice = ReadBack(Written(*once, second), second);
      ExpectSameLayout(sheet->PageLayout, twice->GetWorksheetByIndex(0)->PageLayout);
    }
  }
}

// A book read from XLSX is saved to XLSX again. The second file must read back with the same
// layout and an empty ErrorMsg.
TEST(PageLayoutFormats, SameFormatKeepsTheElementsOnceAsRead) {
  InstallFormulaEngine();
  TsWorkbook book;
  TsWorksheet* sheet = book.AddWorksheet("Data");
  sheet->WriteNumber(0, 0, 1);
  sheet->PageLayout = SampleLayout();
  auto once = ReadBack(Written(book, sfOOXML), sfOOXML);
  const std::string again = Written(*once, sfOOXML);
  auto twice = ReadBack(again, sfOOXML);
  ExpectSameLayout(sheet->PageLayout, twice->GetWorksheetByIndex(0)->PageLayout);
  EXPECT_TRUE(twice->ErrorMsg().empty()) << twice->ErrorMsg();
}

TEST(PageLayoutEdits, PrintRangesAndRepeatedLinesFollowInsertAndDeleteWithUndo) {
  InstallFormulaEngine();
  auto book = std::make_unique<TsWorkbook>();
  TsWorksheet* sheet = book->AddWorksheet("Data");
  sheet->PageLayout.PrintRanges = {{2, 0, 9, 2}, {12, 0, 12, 3}};
  sheet->PageLayout.RepeatedRows = {2, 3};
  // Only the unique_ptr moves into the session, so the sheet pointer taken before stays valid.
  TsEditSession session(std::move(book));
  const TsPageLayout before = sheet->PageLayout;
  struct TCase {
    bool Insert;
    uint32_t Index, Count;
    std::vector<TsCellRange> Ranges;
    TsRepeatedLines Rows;
  };
  // Each case starts from the starting layout, because every loop pass ends with Undo. For
  // example, deleting rows 3..4 takes two rows out of 2..9 (now 2..7), moves 12 up to 10 and cuts
  // the repeated rows to 2..2. Deleting rows 2..3 removes the repeated rows entirely, which leaves
  // them empty.
  const TCase cases[] = {
      {true, 0, 2, {{4, 0, 11, 2}, {14, 0, 14, 3}}, {4, 5}},  // above: everything moves
      {true, 5, 1, {{2, 0, 10, 2}, {13, 0, 13, 3}}, {2, 3}},  // inside the first range: it grows
      {false, 12, 1, {{2, 0, 9, 2}}, {2, 3}},                 // a range's only row goes, and the range
      {false, 3, 2, {{2, 0, 7, 2}, {10, 0, 10, 3}}, {2, 2}},  // the repeated rows shrink
      {false, 2, 2, {{2, 0, 7, 2}, {10, 0, 10, 3}}, {}},      // the repeated rows go
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Index) + (c.Insert ? " insert " : " delete ") + std::to_string(c.Count));
    // The arguments are sheet 0, true for rows (the column insert below passes false), the first
    // index and the count.
    if (c.Insert) session.Execute(std::make_unique<TsInsertLinesCommand>(0, true, c.Index, c.Count));
    else session.Execute(std::make_unique<TsDeleteLinesCommand>(0, true, c.Index, c.Count));
    EXPECT_EQ(sheet->PageLayout.PrintRanges, c.Ranges);
    EXPECT_EQ(sheet->PageLayout.RepeatedRows, c.Rows);
    // Undo must restore the whole layout exactly, not just the two fields checked, and Redo must
    // reapply the same ranges. The last Undo resets the sheet for the next case.
    session.Undo();
    EXPECT_TRUE(sheet->PageLayout == before);
    session.Redo();
    EXPECT_EQ(sheet->PageLayout.PrintRanges, c.Ranges);
    session.Undo();
  }
  // Columns move print ranges across.
  session.Execute(std::make_unique<TsInsertLinesCommand>(0, false, 0, 1));
  EXPECT_EQ(sheet->PageLayout.PrintRanges[0], (TsCellRange{2, 1, 9, 3}));
  EXPECT_EQ(sheet->PageLayout.RepeatedRows, (TsRepeatedLines{2, 3}));
}

}  // namespace
}  // namespace cellora
