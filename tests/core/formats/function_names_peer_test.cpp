// Newer functions through LibreOffice: formulas we write with file prefixes (XLSX) and
// OpenDocument names (ODS) are understood by LibreOffice, which recalculates them to our values
// and writes them back in a form we read as the same formulas.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "formula/formula_engine.h"
#include "model/cell_references.h"
#include "ods/ods_test_util.h"
#include "xlsx/xlsx_test_util.h"

namespace cellora {
namespace {

// Each needs a prefix in XLSX or a name of its own in ODS (or both); all are known to the
// LibreOffice version of the test machines. (LibreOffice writes the constants TRUE and FALSE as
// calls, so the formulas use the calls.)
const char* const kFormulas[] = {
    "_xlfn.IFS(A1>5,\"big\",TRUE(),\"small\")", "_xlfn.FORMULATEXT(B1)", "_xlfn.F.DIST(2,3,4,TRUE())",
    "_xlfn.F.INV(0.3,3,4)", "FDIST(2,3,4)", "NORMSDIST(0.5)", "_xlfn.STDEV.S(A1:A3)",
    "_xlfn.CEILING.MATH(-2.5,2)", "CEILING(2.5,1)", "FLOOR(2.5,1)", "ISO.CEILING(2.1)",
    "_xlfn.SWITCH(A1,2,\"two\",\"other\")", "_xlfn.CONCAT(\"a\",A1)", "_xlfn.XOR(TRUE(),FALSE())",
    "_xlfn.IFNA(NA(),1)", "_xlfn.ISOWEEKNUM(45306)", "_xlfn.SKEW.P(A1:A3)", "NETWORKDAYS.INTL(45292,45322,7)",
    "_xlfn.AGGREGATE(9,4,A1:A3)", "_xlfn.BITAND(12,10)", "_xlfn.MAXIFS(A1:A3,A1:A3,\">1\")",
};

class FunctionNamesPeer : public testing::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    if (!testing::HasSoffice()) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
    InstallFormulaEngine();
  }

  // A workbook with A1:A3 = 2, 4, 9, B1 = a formula, and the formulas in column C.
  void Fill(TsWorkbook& book) {
    book.Options.Include(boReadFormulas);
    TsWorksheet* s = book.AddWorksheet("Sheet1");
    s->WriteNumber(0, 0, 2);
    s->WriteNumber(1, 0, 4);
    s->WriteNumber(2, 0, 9);
    s->WriteFormula(0, 1, "A1*3");
    uint32_t row = 0;
    for (const char* f : kFormulas) s->WriteFormula(row++, 2, f);
    book.CalcFormulas();
  }

  // LibreOffice's recalculated copy agrees with ours cell by cell, formulas included.
  void ExpectSame(TsWorkbook& ours, TsWorkbook& theirs) {
    TsWorksheet* a = ours.GetWorksheetByIndex(0);
    TsWorksheet* b = theirs.GetWorksheetByIndex(0);
    ASSERT_NE(b, nullptr);
    for (const TCell* c : a->Cells) {
      SCOPED_TRACE(a->ReadFormula(c));
      const TCell* d = b->FindCell(c->Row, c->Col);
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(a->ReadFormula(c), b->ReadFormula(d));
      if (c->ContentType == cctNumber && d->ContentType == cctNumber)
        EXPECT_NEAR(c->NumberValue, d->NumberValue, 1e-9 * std::max(1.0, std::fabs(c->NumberValue)));
      else
        EXPECT_EQ(a->ReadAsText(c), b->ReadAsText(d));
    }
  }
};

TEST_F(FunctionNamesPeer, OpenDocumentNames) {
  TsWorkbook book;
  Fill(book);
  std::string ours = Path("names.ods");
  WriteFile(ours, testing::WriteOdsBytes(book));
  std::filesystem::create_directory(folder_ / "lo");
  ASSERT_EQ(testing::SofficeConvert(ours, "ods", folder_ / "lo"), 0);
  std::string back = ReadFile((folder_ / "lo" / "names.ods").string());
  ASSERT_FALSE(back.empty()) << "LibreOffice wrote no file";
  TsWorkbook lo;
  lo.Options.Include(boReadFormulas);
  testing::ReadOdsBytes(lo, back);
  ExpectSame(book, lo);
}

TEST_F(FunctionNamesPeer, XlsxPrefixes) {
  TsWorkbook book;
  Fill(book);
  std::string ours = Path("names.xlsx");
  WriteFile(ours, testing::WritePackage(book));
  std::filesystem::create_directory(folder_ / "lo");
  ASSERT_EQ(testing::SofficeConvert(ours, "xlsx", folder_ / "lo"), 0);
  std::string back = ReadFile((folder_ / "lo" / "names.xlsx").string());
  ASSERT_FALSE(back.empty()) << "LibreOffice wrote no file";
  TsWorkbook lo;
  testing::ReadPackage(lo, back);
  ExpectSame(book, lo);
}

}  // namespace
}  // namespace cellora
