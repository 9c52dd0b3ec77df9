#include "model/hyperlinks.h"

#include <gtest/gtest.h>

#include "model/workbook.h"
#include "model/worksheet.h"

namespace cellora {
namespace {

TEST(HyperlinkTargets, Helpers) {
  std::string base, bookmark;
  SplitHyperlink("http://x.org/a#top", base, bookmark);
  EXPECT_EQ(base, "http://x.org/a");
  EXPECT_EQ(bookmark, "top");
  SplitHyperlink("mailto:x", base, bookmark);
  EXPECT_EQ(base, "mailto:x");
  EXPECT_EQ(bookmark, "");
  struct Case {
    const char* in;
    const char* out;
  };
  const Case uris[] = {{"file:///C:/dir/a%20b.xlsx", "C:/dir/a b.xlsx"},
                       {"file:///home/me/x.ods", "/home/me/x.ods"},
                       {"FILE://localhost/tmp/y", "/tmp/y"},
                       {"file://server/share/z", "//server/share/z"},
                       {"notes.txt", "notes.txt"}};
  for (const Case& c : uris) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(FileURIToFileName(c.in), c.out);
  }
  EXPECT_EQ(NormalizeHyperlinkTarget("#My Sheet!B2"), "#'My Sheet'!B2");
  EXPECT_EQ(NormalizeHyperlinkTarget("#'My Sheet'!B2"), "#'My Sheet'!B2");
  EXPECT_EQ(NormalizeHyperlinkTarget("#Sheet1!B2"), "#Sheet1!B2");
  EXPECT_EQ(HyperlinkDisplayText("#Sheet1!A1"), "Sheet1!A1");
  EXPECT_EQ(HyperlinkDisplayText("file:///tmp/a.ods#Sheet2"), "/tmp/a.ods#Sheet2");
  EXPECT_EQ(HyperlinkDisplayText("https://x.org"), "https://x.org");
  // A password is never shown; the stored target keeps it.
  EXPECT_EQ(HyperlinkDisplayText("ftp://ann:s3cret@host/dir"), "ftp://ann:***@host/dir");
  EXPECT_EQ(HyperlinkDisplayText("ftp://ann@host"), "ftp://ann@host");
  EXPECT_EQ(HyperlinkDisplayText("https://x.org/a:b@c"), "https://x.org/a:b@c");
  EXPECT_EQ(HyperlinkTargetAsText("ftp://u:p@h"), "ftp://u:***@h");
}

class WorksheetHyperlinks : public ::testing::Test {
 protected:
  WorksheetHyperlinks() : sheet(*book.AddWorksheet("Sheet1")) {}
  TsWorkbook book;
  TsWorksheet& sheet;
};

TEST_F(WorksheetHyperlinks, EmptyCellShowsTheTargetInTheLinkFont) {
  PCell cell = sheet.WriteHyperlink(0, 0, "#Sheet1!A1");
  EXPECT_EQ(cell->ContentType, cctUTF8String);
  EXPECT_EQ(cell->UTF8StringValue(), "Sheet1!A1");
  EXPECT_EQ(sheet.ReadCellFontIndex(cell), HYPERLINK_FONTINDEX);
  sheet.WriteHyperlink(cell, "#Sheet1!B5", "tip");
  EXPECT_EQ(cell->UTF8StringValue(), "Sheet1!B5");
  EXPECT_EQ(sheet.ReadHyperlink(cell).Tooltip, "tip");
  PCell text = sheet.WriteText(1, 0, "Click");
  sheet.WriteHyperlink(text, "https://x.org");
  EXPECT_EQ(text->UTF8StringValue(), "Click");
}

TEST_F(WorksheetHyperlinks, SheetNamesWithSpacesAreQuoted) {
  PCell cell = sheet.WriteHyperlink(0, 0, "#My Sheet!B2");
  EXPECT_EQ(sheet.ReadHyperlink(cell).Target, "#'My Sheet'!B2");
  EXPECT_EQ(cell->UTF8StringValue(), "My Sheet!B2");
}

TEST_F(WorksheetHyperlinks, RemovalRestoresOnlyTheLinkFont) {
  PCell linked = sheet.WriteHyperlink(0, 0, "https://x.org");
  sheet.WriteHyperlink(linked, "");
  EXPECT_FALSE(sheet.HasHyperlink(linked));
  EXPECT_EQ(sheet.ReadCellFontIndex(linked), DEFAULT_FONTINDEX);
  PCell bold = sheet.GetCell(1, 0);
  sheet.WriteFontIndex(bold, BOLD_FONTINDEX);
  sheet.WriteHyperlink(bold, "https://x.org");
  sheet.RemoveHyperlink(bold);
  EXPECT_EQ(sheet.ReadCellFontIndex(bold), BOLD_FONTINDEX);
  EXPECT_EQ(sheet.ReadHyperlink(bold).Target, "");
}

TEST_F(WorksheetHyperlinks, EmptyTextShowsTheTarget) {
  PCell cell = sheet.WriteText(0, 0, "x");
  sheet.WriteHyperlink(cell, "file:///tmp/report.ods");
  sheet.WriteText(cell, "");
  EXPECT_EQ(cell->UTF8StringValue(), "/tmp/report.ods");
  sheet.WriteBlank(cell);
  EXPECT_EQ(cell->ContentType, cctUTF8String);
}

}  // namespace
}  // namespace cellora
