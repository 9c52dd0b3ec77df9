#include "model/defined_names.h"

#include <gtest/gtest.h>

#include "model/workbook.h"
#include "model/worksheet.h"

namespace cellora {
namespace {

TEST(DefinedNames, InvalidNamesAreRefused) {
  TsDefinedNames names;
  for (const char* bad : {"A1", "R", "c", "My.Name", "1abc", "Two words", "", "a;b", "x:y"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(names.Add(bad, 0, 0, 0, 0), -1);
  }
  EXPECT_EQ(names.Add(std::string(256, 'x'), 0, 0, 0, 0), -1);
  EXPECT_EQ(names.Add(std::string(255, 'x'), 0, 0, 0, 0), 0);
  for (const char* good : {"Total_2024", "_x", "\\y", "Rate"}) {
    SCOPED_TRACE(good);
    EXPECT_GE(names.Add(good, 0, 0, 0, 0), 0);
  }
}

TEST(DefinedNames, DuplicatesIgnoreLetterCase) {
  TsDefinedNames names;
  EXPECT_EQ(names.Add("Total_2024", 0, 0, 0, 0), 0);
  EXPECT_EQ(names.Add("Total_2024", 0, 0, 0, 0), -1);
  EXPECT_EQ(names.Add("total_2024", 0, 0, 0, 0), -1);
  EXPECT_EQ(names.FindIndexOf("TOTAL_2024"), 0);
  EXPECT_FALSE(names.Exists("Other"));
}

TEST(DefinedNames, CornersAreStoredInOrder) {
  TsDefinedNames names;
  ASSERT_EQ(names.Add("N", 0, 0, 5, 3, 2, 1), 0);
  const TsCellRange3d& r = names.Item(0).Range;
  EXPECT_EQ(r.Row1, 2u);
  EXPECT_EQ(r.Row2, 5u);
  EXPECT_EQ(r.Col1, 1u);
  EXPECT_EQ(r.Col2, 3u);
  ASSERT_EQ(names.Add("M", 0, 0, 4, 4), 1);
  EXPECT_EQ(names.Item(1).Range.Row2, 4u);
  EXPECT_EQ(names.Item(1).Range.Col2, 4u);
}

TEST(DefinedNames, RangeTexts) {
  TsWorkbook book;
  book.AddWorksheet("Sheet1");
  book.AddWorksheet("Sheet2");
  TsDefinedNames& names = book.DefinedNames;
  names.Add("Block", 0, 0, 0, 0, 2, 1);
  names.Add("One", 0, 0, 0, 0);
  names.Add("Span", 0, 1, 0, 0, 1, 1);
  EXPECT_EQ(names.Item(0).RangeAsString(book), "Sheet1!$A$1:$B$3");
  EXPECT_EQ(names.Item(0).RangeAsString_ODS(book), "$Sheet1.$A$1:$Sheet1.$B$3");
  EXPECT_EQ(names.Item(1).RangeAsString_ODS(book), "$Sheet1.$A$1");
  EXPECT_EQ(names.Item(2).RangeAsString(book), "Sheet1:Sheet2!$A$1:$B$2");
  EXPECT_EQ(names.Item(2).RangeAsString_ODS(book), "$Sheet1.$A$1:$Sheet2.$B$2");
  names.Item(0).SetIllegalRef();
  EXPECT_EQ(names.Item(0).RangeAsString(book), "Sheet1!#REF!");
  EXPECT_EQ(names.Item(0).RangeAsString_ODS(book), "$Sheet1.#REF!");
}

}  // namespace
}  // namespace cellora
