/*
 * Tests reading and writing CSV through the workbook I/O entry points. They cover quoting, every
 * line ending kind, type detection, date and number texts, encodings and byte order marks, the
 * number format pattern, sheet choice, clipboard output and delimiter detection. The fixture
 * writes bytes to a file in a temp folder and reads them with ReadFromFile, or writes the book
 * into a memory stream and returns its bytes. Both paths use the global CSV parameters, which
 * SetUp sets to comma and CR LF before each test changes what it needs.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "../formats_test_util.h"
#include "base/exceptions.h"
#include "formats/csv/csv_encoding.h"
#include "formats/csv/csv_writer.h"
#include "formats/workbook_io.h"
#include "formula/formula_engine.h"
#include "model/workbook.h"
#include "model/worksheet.h"

namespace cellora {
namespace {

class CsvReadWrite : public testing::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    InstallFormulaEngine();
    GlobalCSVParams.Delimiter = ',';
    GlobalCSVParams.LineEnding = lekCRLF;
  }
  // Reads CSV bytes with the current parameters.
  void ReadBytes(TsWorkbook& book, const std::string& bytes) {
    std::string path = Path("in.csv");
    WriteFile(path, bytes);
    ReadFromFile(book, path, sfCSV);
  }
  std::string WriteBytes(TsWorkbook& book) {
    TMemoryStream stream;
    WriteToStream(book, stream, sfCSV);
    return std::string(stream.View());
  }
};

// Text lines have no row or column limit: a cell far out is written, and nothing is reported lost.
TEST_F(CsvReadWrite, CellsBeyondTheLimitsOfOtherFormatsAreWrittenWithoutAWarning) {
  TsWorkbook book;
  TsWorksheet* sheet = book.AddWorksheet("S");
  // Row index 70000 gives 70001 lines, all empty but the last, which holds 300 empty fields and
  // then 5.
  sheet->WriteNumber(70000, 300, 5);
  const std::string bytes = WriteBytes(book);
  EXPECT_TRUE(book.Log.empty()) << book.ErrorMsg();
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 70001);
  EXPECT_NE(bytes.find(std::string(300, ',') + "5"), std::string::npos);
}

TEST_F(CsvReadWrite, RoundTripOfSpecialTexts) {
  TsWorkbook book;
  TsWorksheet* sheet = book.AddWorksheet("S");
  // The eight texts are laid out three per row (row i / 3, column i % 3); the empty one is never
  // written, so its cell must read back as empty text.
  const std::vector<std::string> texts = {"plain", "a,b", "say \"hi\"", "two\r\nlines", " pad ",
                                          "Grüße €", "", "x"};
  for (size_t i = 0; i < texts.size(); ++i)
    if (!texts[i].empty()) sheet->WriteText(static_cast<uint32_t>(i / 3), i % 3, texts[i]);
  // With detection off every field is read back as text, so the round trip can compare strings.
  GlobalCSVParams.DetectContentType = false;
  std::string bytes = WriteBytes(book);
  TsWorkbook back;
  ReadBytes(back, bytes);
  TsWorksheet* read = back.GetFirstWorksheet();
  for (size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(texts[i]);
    EXPECT_EQ(read->ReadAsText(static_cast<uint32_t>(i / 3), i % 3), texts[i]);
  }
}

TEST_F(CsvReadWrite, EveryLineEndingKindRoundTrips) {
  for (TsLineEndingKind kind : {lekSystem, lekCRLF, lekCR, lekLF}) {
    SCOPED_TRACE(static_cast<int>(kind));
    GlobalCSVParams.LineEnding = kind;
    TsWorkbook book;
    TsWorksheet* sheet = book.AddWorksheet("S");
    sheet->WriteText(0, 0, "a");
    sheet->WriteText(1, 1, "multi\nline");
    std::string bytes = WriteBytes(book);
    std::string brk = LineEndingText(kind);
    // Row 1 is "a" and an empty field; row 2 is an empty field and the quoted two-line text. The
    // newline inside the text is written with the chosen line ending too, so it reads back as brk.
    EXPECT_EQ(bytes, "a," + brk + ",\"multi" + brk + "line\"" + brk);
    TsWorkbook back;
    ReadBytes(back, bytes);
    EXPECT_EQ(back.GetFirstWorksheet()->ReadAsText(1, 1), "multi" + brk + "line");
    // Empty fields create no cells, so only two exist.
    EXPECT_EQ(back.GetFirstWorksheet()->GetCellCount(), 2u);
  }
}

TEST_F(CsvReadWrite, TypeDetectionOnAndOff) {
  // The boolean words are matched in any letter case.
  const std::string bytes = "1.5,TRUE,true,True,hello,FALSE\r\n";
  TsWorkbook typed;
  ReadBytes(typed, bytes);
  TsWorksheet* s = typed.GetFirstWorksheet();
  EXPECT_EQ(s->FindCell(0, 0)->ContentType, cctNumber);
  EXPECT_DOUBLE_EQ(s->FindCell(0, 0)->NumberValue, 1.5);
  for (uint32_t c : {1u, 2u, 3u}) {
    ASSERT_EQ(s->FindCell(0, c)->ContentType, cctBool);
    EXPECT_TRUE(s->FindCell(0, c)->BoolValue);
  }
  EXPECT_EQ(s->FindCell(0, 4)->ContentType, cctUTF8String);
  EXPECT_FALSE(s->FindCell(0, 5)->BoolValue);

  GlobalCSVParams.DetectContentType = false;
  TsWorkbook plain;
  ReadBytes(plain, bytes);
  // With detection off, numbers and booleans stay text too.
  for (uint32_t c = 0; c < 6; ++c) EXPECT_EQ(plain.GetFirstWorksheet()->FindCell(0, c)->ContentType, cctUTF8String);
}

TEST_F(CsvReadWrite, DatesAndNumbersWrittenAsDisplayedAndReadBack) {
  TsWorkbook book;
  TsWorksheet* sheet = book.AddWorksheet("S");
  sheet->WriteNumber(0, 0, 3.25);
  sheet->WriteDateTime(0, 1, 45000.0);  // 2023-03-15
  std::string bytes = WriteBytes(book);
  TsWorkbook back;
  ReadBytes(back, bytes);
  const TCell* date = back.GetFirstWorksheet()->FindCell(0, 1);
  ASSERT_NE(date, nullptr);
  EXPECT_EQ(date->ContentType, cctDateTime);
  // The date is written as it is shown and detected on reading, giving back the same serial
  // number.
  EXPECT_DOUBLE_EQ(date->DateTimeValue, 45000.0);
  EXPECT_DOUBLE_EQ(back.GetFirstWorksheet()->FindCell(0, 0)->NumberValue, 3.25);
}

TEST_F(CsvReadWrite, FormulaWritesItsResultNotItsText) {
  TsWorkbook book;
  TsWorksheet* sheet = book.AddWorksheet("S");
  sheet->WriteFormula(0, 0, "=1+2");
  sheet->WriteFormula(0, 1, "=1/0");
  sheet->WriteText(0, 2, "after");
  book.CalcFormulas();
  // Formulas are written as their results: 3, and the error text for the division by zero.
  EXPECT_EQ(WriteBytes(book), "3,#DIV/0!,after\r\n");
}

TEST_F(CsvReadWrite, BomIsWrittenAndSkippedAlsoBeforeAQuotedField) {
  GlobalCSVParams.Encoding = "utf8bom";
  TsWorkbook book;
  book.AddWorksheet("S")->WriteText(0, 0, "a,b");
  std::string bytes = WriteBytes(book);
  // The byte order mark comes before the opening quote of the first field.
  EXPECT_EQ(bytes, "\xEF\xBB\xBF\"a,b\"\r\n");
  // With the encoding cleared, the reader guesses it from the byte order mark, which must not end
  // up inside the first quoted field.
  GlobalCSVParams.Encoding.clear();  // detected from the BOM
  TsWorkbook back;
  ReadBytes(back, bytes);
  EXPECT_EQ(back.GetFirstWorksheet()->ReadAsText(0, 0), "a,b");
}

TEST_F(CsvReadWrite, Latin1FileIsDetectedAndDecoded) {
  TsWorkbook book;
  // These bytes are not valid UTF-8, so the guess falls to Latin-1, as the expected texts show.
  ReadBytes(book, "caf\xE9,na\xEFve\r\n");
  EXPECT_EQ(book.GetFirstWorksheet()->ReadAsText(0, 0), "café");
  EXPECT_EQ(book.GetFirstWorksheet()->ReadAsText(0, 1), "naïve");
}

TEST_F(CsvReadWrite, Utf16WrittenWithBomAndReadBack) {
  GlobalCSVParams.Encoding = "UCS2LE";
  TsWorkbook book;
  TsWorksheet* sheet = book.AddWorksheet("S");
  sheet->WriteText(0, 0, "Ünï");
  sheet->WriteText(0, 1, "x,y");
  std::string bytes = WriteBytes(book);
  ASSERT_GE(bytes.size(), 4u);
  // The output starts with the byte order mark, followed by the first character's two bytes.
  EXPECT_EQ(bytes.substr(0, 4), std::string("\xFF\xFE\xDC\x00", 4));
  GlobalCSVParams.Encoding.clear();
  TsWorkbook back;
  ReadBytes(back, bytes);
  EXPECT_EQ(back.GetFirstWorksheet()->ReadAsText(0, 0), "Ünï");
  EXPECT_EQ(back.GetFirstWorksheet()->ReadAsText(0, 1), "x,y");
}

TEST_F(CsvReadWrite, InvalidUtf8BecomesReplacementCharacter) {
  GlobalCSVParams.Encoding = "utf8";
  TsWorkbook book;
  ReadBytes(book, "ok,bad\xC3(\r\n");
  // The incomplete sequence becomes the UTF-8 replacement character, and the byte after it is
  // kept.
  EXPECT_EQ(book.GetFirstWorksheet()->ReadAsText(0, 1), "bad\xEF\xBF\xBD(");
}

TEST_F(CsvReadWrite, EncodingGuess) {
  struct TCase {
    const char* name;
    std::string head;
    std::string expected;
  } cases[] = {
      {"utf8 bom", "\xEF\xBB\xBF" "a", "utf8bom"},
      {"utf16le bom", "\xFF\xFE" "a", "ucs2le"},
      {"utf16be bom", "\xFE\xFF" "a", "ucs2be"},
      {"offered directive", "{%encoding CP1252}\n", "CP1252"},
      {"unknown directive ignored", "{%encoding ../../etc}\n", "utf8"},
      {"utf8", "gr\xC3\xBC\xC3\x9F", "utf8"},
      {"utf8 cut at the end of the sample", "ab\xE2\x82", "utf8"},
      {"latin1", "caf\xE9 ok", "ISO-8859-1"},
  };
  // A directive that names a known encoding is used as it is; one that looks like a path is
  // ignored, and the guess falls back to UTF-8.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GuessCSVEncoding(c.head), c.expected);
  }
  // The 999 letters leave room for only the first byte of the three-byte character, and a sequence
  // cut at the end of the sample must still count as UTF-8, not Latin-1.
  std::string longText(999, 'a');
  EXPECT_EQ(GuessCSVEncoding(longText + "\xE2\x82\xAC"), "utf8");  // € cut at byte 1000
}

TEST_F(CsvReadWrite, NumberFormatPatternOnlyWhenSafe) {
  struct TCase {
    std::string pattern;
    std::string expected;
  } cases[] = {
      {"%.2f", "3.14"},
      {"%8.3e%%", "3.142e+00%"},
      {"%s", "3.14159"},
      {"%.2f %.2f", "3.14159"},
      {"%n", "3.14159"},
      {"%.999f", "3.14159"},
      {"100%", "3.14159"},
  };
  // A pattern is applied when it has one floating conversion, an accepted precision and only
  // escaped %%. A string or count conversion, a second conversion, a precision of 999 or a lone %
  // writes the default text 3.14159 and adds a log entry.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    GlobalCSVParams.NumberFormat = c.pattern;
    TsWorkbook book;
    book.AddWorksheet("S")->WriteNumber(0, 0, 3.14159);
    std::string bytes = WriteBytes(book);
    EXPECT_EQ(bytes, c.expected + "\r\n");
    bool logged = !book.Log.empty();
    EXPECT_EQ(logged, c.expected == "3.14159");
  }
}

TEST_F(CsvReadWrite, SheetSelectionEmptySheetAndClipboard) {
  // Sheet index 5 does not exist in a two-sheet book, and the first sheet is written.
  GlobalCSVParams.SheetIndex = 5;
  TsWorkbook book;
  book.AddWorksheet("A")->WriteText(0, 0, "first");
  book.AddWorksheet("B")->WriteText(0, 0, "second");
  EXPECT_EQ(WriteBytes(book), "first\r\n");

  TsWorkbook empty;
  empty.AddWorksheet("E");
  // An empty sheet still writes one line ending.
  EXPECT_EQ(WriteBytes(empty), "\r\n");

  GlobalCSVParams.SheetIndex = 0;
  TsWorkbook clip;
  TsWorksheet* s = clip.AddWorksheet("C");
  s->WriteText(3, 2, "only");
  TMemoryStream one;
  // Clipboard output covers only the used range, starting at C4 rather than A1. A single cell is
  // written bare with no line ending, while a larger range ends each row with one.
  WriteToStream(clip, one, sfCSV, TsStreamOptions{soClipboard});
  EXPECT_EQ(one.View(), "only");
  s->WriteText(4, 3, "two");
  TMemoryStream two;
  WriteToStream(clip, two, sfCSV, TsStreamOptions{soClipboard});
  EXPECT_EQ(two.View(), "only,\r\n,two\r\n");
}

// What a read made of one cell: content, shown text and number format.
std::string DescribeCell(const TsWorksheet& sheet, const TCell* cell) {
  // Joins content type, number, string, shown text, number format id and text, the bits of the set
  // formatting fields and the count of rich-text runs, so two reads compare equal only when all of
  // these match.
  if (!cell) return "missing";
  const TsCellFormat* format = sheet.Book().GetPointerToCellFormat(cell->FormatIndex);
  return std::to_string(cell->ContentType) + "|" + std::to_string(cell->NumberValue) + "|" +
         std::string(cell->UTF8StringValue()) + "|" + sheet.ReadAsText(cell) + "|" +
         std::to_string(format->NumberFormat) + "|" + format->NumberFormatStr + "|" +
         std::to_string(format->UsedFormattingFields.ToBits()) + "|" +
         std::to_string(cell->RichTextParams().size());
}

// Columns of dates and categories repeat their texts; every repetition is read exactly like the
// text alone in a file of its own.
TEST_F(CsvReadWrite, RepeatedTypedTextsReadLikeSingleOnes) {
  // The 19 fields mix dates, times, currency, fractions, percents, quoted and tag-like texts, a
  // leading apostrophe and an impossible date; each is first read alone to record what a single
  // cell becomes.
  const std::vector<std::string> fields = {
      "7/6/2009", "item12", "$12", "1 1/2", "50%", "10:30", "10:30 PM", "7/6/2009 10:30",
      "<b>x</b>1", "'007", "\"two\nlines 1\"", "(12$)", "\"1,000\"", "A1", "2/29/2001", "3/4",
      "12.5%", "USD 5", "Jul 6"};
  std::vector<std::string> alone;
  for (const std::string& field : fields) {
    TsWorkbook single;
    ReadBytes(single, field + "\r\n");
    alone.push_back(
        DescribeCell(*single.GetFirstWorksheet(), single.GetFirstWorksheet()->FindCell(0, 0)));
  }
  std::string bytes;
  const size_t n = fields.size();
  for (size_t row = 0; row < 60; ++row) {
    // Row r, column c takes field (r * 7 + c) mod 19, so row 1 starts with field 7, row 2 with 14
    // and row 3 with 2. Since 7 and 19 share no factor, every field reaches every column.
    for (size_t col = 0; col < n; ++col) bytes += (col ? "," : "") + fields[(row * 7 + col) % n];
    bytes += "\r\n";
  }
  TsWorkbook book;
  ReadBytes(book, bytes);
  const TsWorksheet& sheet = *book.GetFirstWorksheet();
  // Each of the 60 by 19 fields must become a cell.
  ASSERT_EQ(sheet.GetCellCount(), 60 * n);
  for (uint32_t row = 0; row < 60; ++row)
    for (uint32_t col = 0; col < n; ++col) {
      const size_t which = (row * 7 + col) % n;
      SCOPED_TRACE(fields[which]);
      ASSERT_EQ(DescribeCell(sheet, sheet.FindCell(row, col)), alone[which]);
    }
}

// The same day in differently formatted cells is written as each cell shows it.
TEST_F(CsvReadWrite, DateTextsFollowEachCellsFormat) {
  TsWorkbook book;
  TsWorksheet* sheet = book.AddWorksheet("S");
  std::string expected;
  for (uint32_t row = 0; row < 12; ++row) {
    // Three days repeat down the rows, each shown four ways: default date, custom yyyy-mm-dd,
    // short date-time half a day later, and long date.
    const double day = 45000.0 + row % 3;
    sheet->WriteDateTime(row, 0, day);
    sheet->WriteDateTime(row, 1, day, nfCustom, "yyyy-mm-dd");
    sheet->WriteDateTime(row, 2, day + 0.5, nfShortDateTime);
    sheet->WriteDateTime(row, 3, day, nfLongDate);
    for (uint32_t col = 0; col < 4; ++col) {
      std::string shown = sheet->ReadAsText(row, col);
      // The expected line quotes any shown text that contains a comma.
      if (shown.find(',') != std::string::npos) shown = "\"" + shown + "\"";
      expected += (col ? "," : "") + shown;
    }
    expected += "\r\n";
  }
  EXPECT_EQ(WriteBytes(book), expected);
}

// A text longer than the first rows promise (numbers grow) comes out the same in memory, where
// its size is estimated and reserved, as in a file.
TEST_F(CsvReadWrite, LargeOutputIsTheSameInMemoryAndInAFile) {
  TsWorkbook book;
  TsWorksheet* sheet = book.AddWorksheet("S");
  for (uint32_t row = 0; row < 20000; ++row) {
    // row * row * 1.5 reaches about 6e8 at the last row, so later numbers are longer than the
    // first rows suggest.
    sheet->WriteNumber(row, 0, row * double(row) * 1.5);
    sheet->WriteText(row, 1, row % 5 ? "plain" : "with, comma");
    sheet->WriteDateTime(row, 2, 40000.0 + row % 400);
  }
  std::string inMemory = WriteBytes(book);
  ASSERT_GT(inMemory.size(), 500000u);
  std::string path = Path("out.csv");
  // The bytes written to a file must equal the memory output exactly.
  WriteToFile(book, path, sfCSV, true);
  EXPECT_EQ(ReadFile(path), inMemory);
}

TEST_F(CsvReadWrite, SheetIsNamedAfterTheFile) {
  std::string path = Path("prices 2024.csv");
  WriteFile(path, "1\r\n");
  TsWorkbook book;
  // No format is passed: the .csv extension decides it, and the sheet takes the file name without
  // the extension, spaces kept.
  ReadFromFile(book, path);
  EXPECT_EQ(book.GetFirstWorksheet()->Name(), "prices 2024");
  EXPECT_EQ(book.FileFormatID, sfCSV);
}

}  // namespace
}  // namespace cellora

namespace cellora {
namespace {

// DetectCSVDelimiter gets the quote character, the decimal separator and a preferred delimiter.
// Quotes hide delimiters, a candidate equal to the decimal separator loses ties, and the preferred
// one wins other ties and is returned when nothing is found. Otherwise the candidate that splits
// the lines most regularly wins.
TEST(CsvDelimiterDetection, TheDelimiterIsFoundInTheFirstLines) {
  struct TCase {
    const char* text;
    char decimal;
    char preferred;
    char expected;
  } cases[] = {
      {"a,b,c\n1,2,3\n", '.', ';', ','},
      {"a;b\n1;2\n", '.', ',', ';'},
      {"a\tb\n1\t2\n", '.', ';', '\t'},
      {"a|b|c\n1|2|3\n", '.', ';', '|'},
      {"\"x,y\";b\n\"1,2\";3\n", '.', ',', ';'},            // commas inside quotes do not count
      {"1,5;2,5\n3,5;4,5\n", ',', ',', ';'},                 // the decimal comma loses a tie
      {"1,5;2,5\n3,5;4,5\n", '.', ';', ';'},                 // the preferred one wins a tie
      {"one column\nonly\n", '.', ';', ';'},                 // nothing found: the preferred one
      {"", '.', ',', ','},
      {"a,b;c\nd,e;f\ng,h\n", '.', ';', ','},                // the most regular one
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(DetectCSVDelimiter(c.text, '"', c.decimal, c.preferred), c.expected);
  }
}

TEST(CsvDelimiterDetection, ReadingDetectsUnlessTheUserChose) {
  InstallFormulaEngine();
  // This test has no fixture, so it saves the globals here and restores them at its end.
  const TsCSVParams saved = GlobalCSVParams;
  GlobalCSVParams.Delimiter = ';';
  auto read = [](const std::string& text) {
    auto book = std::make_unique<TsWorkbook>();
    TMemoryStream stream(text);
    ReadFromStream(*book, stream, sfCSV);
    return book;
  };
  // Detection overrides the preset semicolon and finds the comma, so the second column reads
  // "amount" and 12.
  auto book = read("name,amount\r\nx,12\r\n");
  EXPECT_EQ(book->GetFirstWorksheet()->ReadAsText(0, 1), "amount");
  EXPECT_EQ(book->GetFirstWorksheet()->ReadAsNumber(1, 1), 12);
  // "1,2" and "12,31" are no dates, whatever the year.
  book = read("a;b\r\n1,2;12,31\r\n");
  EXPECT_EQ(book->GetFirstWorksheet()->ReadAsText(1, 0), "1,2");
  EXPECT_EQ(book->GetFirstWorksheet()->ReadAsText(1, 1), "12,31");
  // With detection off the preset semicolon is used, and the comma line stays one field.
  GlobalCSVParams.AutoDetectDelimiter = false;
  book = read("name,amount\r\nx,12\r\n");
  EXPECT_EQ(book->GetFirstWorksheet()->ReadAsText(0, 0), "name,amount");
  GlobalCSVParams = saved;
}

}  // namespace
}  // namespace cellora
