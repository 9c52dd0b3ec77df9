/*
 * Checks the part that stores AI answer records in a saved package. Records kept in the workbook's
 * calc context are written only for cells that hold formulas. They are read back under the same
 * sheet name and cell, and the part is registered in the package's content list or manifest. A
 * parameterised fixture runs the same tests for xlsx and ods, each into its own file in a temp
 * folder. One test also has soffice convert the saved file to CSV, and a text-level test feeds
 * damaged XML straight to the part reader.
 */
#include "formats/ai_answers_part.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "formats/workbook_io.h"
#include "formats/zip/streams.h"
#include "formats/zip/unzipper.h"
#include "formats_test_util.h"
#include "formula/calc_context.h"
#include "formula/formula_engine.h"
#include "model/workbook.h"
#include "model/worksheet.h"

namespace cellora {
namespace {

// One parameter of the suite: the extension that names the temp file and the format passed to both
// the writer and the reader.
struct TFormatCase {
  const char* Extension;
  TsSpreadsheetFormat Format;
};

class AIAnswersPart : public testing::TempFolderTest, public ::testing::WithParamInterface<TFormatCase> {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    InstallFormulaEngine();
  }
  std::string File() const { return Path(std::string("book.") + GetParam().Extension); }
  // Returns the raw text of one entry of the saved zip package, or the marker "<missing>" when
  // there is no such entry, so a test can both search a member and assert that it is absent.
  std::string Member(const std::string& name) const {
    TFileStream package(File(), fmOpenRead);
    TMemoryStream member;
    if (!UnzipToStream(package, name, member)) return "<missing>";
    return std::string(member.View());
  }
  // The prompt holds CR LF, an ampersand, angle brackets and a semicolon, so the saved XML must
  // escape them and give them back unchanged; the two trailing numbers fill AskedAt and LatencyMs,
  // as the field checks after reading show.
  static TsAIAnswerRecord Record(std::string answer, uint64_t hash) {
    return {{"PERPLEXITY", "sonar-pro", "Input: France\r\n& <more>; Instruction: Capital?", hash}, std::move(answer),
            1765872000, 812};
  }
};

TEST_P(AIAnswersPart, RecordsSurviveSaveAndOpenUnderTheirSheetAndCell) {
  TsWorkbook book;
  // The sheet name holds an ampersand and double quotes, so the sheet attribute must be escaped on
  // save and matched back by name on read.
  TsWorksheet* data = book.AddWorksheet("R&D \"x\"");
  TsWorksheet* other = book.AddWorksheet("Other");
  data->WriteText(0, 0, "France");
  data->WriteFormula(0, 2, "A1&\"?\"");
  // AB5 on a second sheet (row 4, column 27) shows that records are keyed by sheet as well as by
  // cell.
  other->WriteFormula(4, 27, "1+1");
  data->WriteNumber(3, 3, 7);  // a record whose cell holds no formula is not written
  TsAIAnswerStore& store = CalcContextOf(book).AIAnswers;
  // The answer holds quotes and a newline, and the hash has its top bit set, so the whole 64-bit
  // value must survive the hexadecimal round trip.
  store.SetAnswer(data, 0, 2, Record("Paris \"the capital\"\nsince 508", 0xfedcba9876543210ULL));
  // AskedAt 0 and LatencyMs -1 check that zero and negative values are kept rather than dropped.
  store.SetAnswer(other, 4, 27, {{"ASK_LOCAL", "llama3", "p", 1}, "a", 0, -1});
  store.SetAnswer(data, 3, 3, Record("lost", 2));
  store.SetCurrent(data, 0, 2, {"PERPLEXITY", "sonar-pro", "now", 3});  // the current request is not saved
  WriteToFile(book, File(), GetParam().Format, true);

  TsWorkbook back;
  back.Options.Include(boReadFormulas);
  ReadFromFile(back, File(), GetParam().Format);
  TsWorksheet* data2 = back.GetWorksheetByName("R&D \"x\"");
  TsWorksheet* other2 = back.GetWorksheetByName("Other");
  ASSERT_NE(data2, nullptr);
  ASSERT_NE(other2, nullptr);
  // The records live in the calc state, so reading the part must have created it.
  ASSERT_TRUE(back.CalcState);
  const TsAIAnswerStore& read = CalcContextOf(back).AIAnswers;
  // Two, not three: the record on D4, whose cell holds a plain number, was not written.
  EXPECT_EQ(read.Cells().size(), 2u);
  const TsAICellState* c1 = read.Find(data2, 0, 2);
  ASSERT_NE(c1, nullptr);
  ASSERT_TRUE(c1->Answer.has_value());
  // The current request set before saving does not come back; only the stored answer does.
  EXPECT_FALSE(c1->Current.has_value());
  const TsAIAnswerRecord expected = Record("Paris \"the capital\"\nsince 508", 0xfedcba9876543210ULL);
  EXPECT_EQ(c1->Answer->Request.Service, expected.Request.Service);
  EXPECT_EQ(c1->Answer->Request.Model, expected.Request.Model);
  EXPECT_EQ(c1->Answer->Request.Prompt, expected.Request.Prompt);
  EXPECT_EQ(c1->Answer->Request.Hash, expected.Request.Hash);
  EXPECT_EQ(c1->Answer->Answer, expected.Answer);
  EXPECT_EQ(c1->Answer->AskedAt, expected.AskedAt);
  EXPECT_EQ(c1->Answer->LatencyMs, expected.LatencyMs);
  const TsAICellState* ab5 = read.Find(other2, 4, 27);
  ASSERT_NE(ab5, nullptr);
  EXPECT_EQ(ab5->Answer->Request.Service, "ASK_LOCAL");
  EXPECT_EQ(ab5->Answer->AskedAt, 0);
  EXPECT_EQ(ab5->Answer->LatencyMs, -1);

  // The package lists the part as other programs expect.
  EXPECT_NE(Member("cellora/ai-answers.xml").find("requestHash=\"fedcba9876543210\""), std::string::npos);
  // Registration differs per package: xlsx lists the part in [Content_Types].xml, ods lists it in
  // META-INF/manifest.xml.
  if (GetParam().Format == sfOOXML)
    EXPECT_NE(Member("[Content_Types].xml").find("/cellora/ai-answers.xml"), std::string::npos);
  else
    EXPECT_NE(Member("META-INF/manifest.xml").find("manifest:full-path=\"cellora/ai-answers.xml\""),
              std::string::npos);

  // The soffice check runs only when the command is found; otherwise the test is skipped after the
  // package checks have already run.
  if (std::system("command -v soffice >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "soffice (LibreOffice) is not installed: check skipped";
  // LibreOffice opens the package as it is.
  const std::string cmd = "cd '" + folder_.string() + "' && timeout 300 soffice --headless --norestore " +
                          "-env:UserInstallation=file://" + Path("profile") +
                          " --convert-to csv --outdir out '" + File() + "' >soffice.log 2>&1";
  // The private profile in the temp folder keeps the headless run off the default profile, and
  // timeout bounds the conversion to 300 seconds; the log is printed on failure.
  ASSERT_EQ(std::system(cmd.c_str()), 0) << ReadFile(Path("soffice.log"));
  const std::string csv = ReadFile(Path("out/book.csv"));
  // Only the first CSV line is compared: A1's text, an empty B1, C1's formula result, and an empty
  // field for column D, which exists because D4 holds 7.
  EXPECT_EQ(csv.substr(0, csv.find('\n')), "France,,France?,") << ReadFile(Path("soffice.log"));
}

TEST_P(AIAnswersPart, AWorkbookWithoutRecordsWritesNoPart) {
  TsWorkbook book;
  book.AddWorksheet("Sheet1")->WriteFormula(0, 0, "1+1");
  WriteToFile(book, File(), GetParam().Format, true);
  // A workbook with formulas but no records must not create the part at all.
  EXPECT_EQ(Member("cellora/ai-answers.xml"), "<missing>");
}

// Each TEST_P runs once per package format, and the name generator uses the extension as the test
// name suffix.
INSTANTIATE_TEST_SUITE_P(Packages, AIAnswersPart,
                         ::testing::Values(TFormatCase{"xlsx", sfOOXML}, TFormatCase{"ods", sfOpenDocument}),
                         [](const auto& info) { return std::string(info.param.Extension); });

TEST(AIAnswersPartText, DamagedOrUnknownEntriesAreSkipped) {
  TsWorkbook book;
  TsWorksheet* sheet = book.AddWorksheet("Sheet1");
  // Of these four entries, the first three are dropped (a hash that is not hexadecimal, an unknown
  // sheet, a reference that is not a cell); in the fourth only the bad askedAt falls back to 0.
  ReadAIAnswersPart(book, "<aiAnswers><cell sheet=\"Sheet1\" ref=\"B2\" requestHash=\"zz\"/>"
                          "<cell sheet=\"Nope\" ref=\"B2\" requestHash=\"1\"/>"
                          "<cell sheet=\"Sheet1\" ref=\"not a cell\" requestHash=\"1\"/>"
                          "<cell sheet=\"Sheet1\" ref=\"C3\" requestHash=\"2a\" askedAt=\"x\" answer=\"ok\"/>"
                          "</aiAnswers>");
  ASSERT_TRUE(book.CalcState);
  const TsAIAnswerStore& store = CalcContextOf(book).AIAnswers;
  ASSERT_EQ(store.Cells().size(), 1u);
  const TsAICellState* c3 = store.Find(sheet, 2, 2);
  ASSERT_NE(c3, nullptr);
  // The hash attribute is read as hexadecimal, so "2a" gives 42.
  EXPECT_EQ(c3->Answer->Request.Hash, 0x2au);
  EXPECT_EQ(c3->Answer->AskedAt, 0);
  EXPECT_EQ(c3->Answer->Answer, "ok");
  // Truncated XML leaves the store as it was and does not throw.
  ReadAIAnswersPart(book, "<aiAnswers><cell");  // not XML: nothing happens
  EXPECT_EQ(store.Cells().size(), 1u);
}

}  // namespace
}  // namespace cellora
