/*
 * Tests the file-level read and write entry points. A write that throws must keep an existing
 * target and leave no extra file, and overwriting needs the flag. The format comes from the
 * extension or, when that is unknown, from the content. A failed read leaves the workbook
 * unchanged, and the detection errors carry fixed messages. FailingFormat registers a writer that
 * always throws. The fixture sets the global CSV settings so written text is predictable.
 */
#include <gtest/gtest.h>

#include "formats_test_util.h"
#include "base/exceptions.h"
#include "formats/csv/csv_writer.h"
#include "formats/registry.h"
#include "formats/workbook_io.h"
#include "model/workbook.h"
#include "model/worksheet.h"

namespace cellora {
namespace {

// Writes part of the sheet, then fails, the way a full disk or a writer fault would.
class TsHalfWayFailingWriter : public TsCSVWriter {
 public:
  using TsCSVWriter::TsCSVWriter;
  // Writes 200000 bytes before throwing, so there is real partial output that must never reach the
  // target file.
  void WriteToStream(TStream& stream, TsStreamOptions) override {
    stream.WriteString(std::string(200000, 'x'));
    throw ETabuloWriter("disk full");
  }
};

// The static locals register the format only on the first call; later calls return the same id. It
// has a writer and a null reader.
TsSpreadFormatID FailingFormat() {
  static const TsSpreadWriterClass cls{
      "TsHalfWayFailingWriter",
      [](TsWorkbook& b) { return std::make_unique<TsHalfWayFailingWriter>(b); }};
  static TsSpreadFormatID id =
      RegisterSpreadFormat(sfUser, nullptr, &cls, "Failing", "FAILING", {".failing"});
  return id;
}

class WorkbookIO : public testing::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    // GlobalCSVParams is shared by all tests. Each test sets it so that "new\n" is the exact CSV
    // output expected below.
    GlobalCSVParams.Delimiter = ',';
    GlobalCSVParams.LineEnding = lekLF;
  }
};

TEST_F(WorkbookIO, FailedWriteKeepsThePreviousFileAndLeavesNoTemporary) {
  std::string target = Path("book.failing");
  WriteFile(target, "precious");
  TsWorkbook book;
  book.AddWorksheet("S")->WriteText(0, 0, "new");
  EXPECT_THROW(WriteToFile(book, target, FailingFormat(), true), ETabuloWriter);
  EXPECT_EQ(ReadFile(target), "precious");
  // Only the target remains, so the temporary written before the throw was removed.
  EXPECT_EQ(FileCount(), 1u);
}

TEST_F(WorkbookIO, OverwriteFlag) {
  std::string target = Path("out.csv");
  WriteFile(target, "old");
  TsWorkbook book;
  book.AddWorksheet("S")->WriteText(0, 0, "new");
  try {
    // With overwrite false an existing file is refused before anything is written.
    WriteToFile(book, target, false);
    FAIL() << "an existing file must be refused";
  } catch (const ETabuloWriter& e) {
    EXPECT_EQ(std::string(e.what()), "File \"" + target + "\" already exists.");
  }
  EXPECT_EQ(ReadFile(target), "old");
  WriteToFile(book, target, true);
  EXPECT_EQ(ReadFile(target), "new\n");
  EXPECT_EQ(FileCount(), 1u);
}

TEST_F(WorkbookIO, SavingByExtension) {
  TsWorkbook book;
  book.AddWorksheet("S");
  try {
    WriteToFile(book, Path("x.Nope"), true);
    FAIL();
  } catch (const ETabuloWriter& e) {
    EXPECT_STREQ(e.what(),
                 "Attempting to save a spreadsheet by extension, but the extension .Nope is not valid.");
  }
  // Asking for sfUser with a .csv name throws the base ETabulo type rather than the writer error.
  EXPECT_THROW(WriteToFile(book, Path("x.csv"), sfUser, true), ETabulo);
}

TEST_F(WorkbookIO, FailedReadLeavesTheWorkbookAsItWas) {
  TsWorkbook book;
  book.AddWorksheet("Keep")->WriteText(0, 0, "mine");
  std::string path = Path("old.xls");
  // A compound-file signature plus padding, enough for detection to name the legacy format and
  // refuse it.
  WriteFile(path, std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(600, '\0'));
  try {
    ReadFromFile(book, path);
    FAIL() << "a legacy file is not readable yet";
  } catch (const ETabuloReader& e) {
    EXPECT_STREQ(e.what(), "The file format \"Excel 97-2003\" is not supported yet.");
  }
  ASSERT_EQ(book.GetWorksheetCount(), 1);
  EXPECT_EQ(book.GetFirstWorksheet()->Name(), "Keep");
  EXPECT_EQ(book.GetFirstWorksheet()->ReadAsText(0, 0), "mine");
}

TEST_F(WorkbookIO, DetectionMessages) {
  TsWorkbook book;
  try {
    ReadFromFile(book, Path("missing.csv"));
    FAIL();
  } catch (const ETabuloReader& e) {
    EXPECT_EQ(std::string(e.what()), "File \"" + Path("missing.csv") + "\" not found.");
  }
  // The format the extension (and the content) names gives the cause; nothing is read as
  // text instead.
  const std::string compound = std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(600, '\0');
  struct TCase {
    const char* name;
    std::string bytes;
    const char* message;  // the start of it
  } cases[] = {
      {"damaged.xlsx", std::string("PK\x03\x04", 4) + "zzzz", "The file is damaged: "},
      {"encrypted.xlsx", compound, "This workbook is password-protected; Cellora cannot open encrypted files yet."},
      {"text.xlsx", "a;b\n1;2\n", "The file is damaged: "},
      {"empty.xlsx", "", "The file is damaged: "},
      {"text.ods", "a;b\n1;2\n", ""},
      {"empty.ods", "", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(Path(c.name), c.bytes);
    TsWorkbook target;
    try {
      ReadFromFile(target, Path(c.name));
      // ADD_FAILURE lets the loop go on to the remaining cases.
      ADD_FAILURE() << "read as " << target.FileFormatID;
    } catch (const ETabuloReader& e) {
      EXPECT_TRUE(std::string(e.what()).starts_with(c.message)) << e.what();
      EXPECT_EQ(std::string(e.what()).find("not supported yet"), std::string::npos) << e.what();
    }
  }
  // With an unknown extension the content decides.
  WriteFile(Path("list.dat"), "a;b\n1;2\n");
  TsWorkbook text;
  ReadFromFile(text, Path("list.dat"));
  EXPECT_EQ(text.FileFormatID, sfCSV);
}

TEST_F(WorkbookIO, TxtWithCommasIsReadAsCsvAfterOtherCandidatesFail) {
  std::string path = Path("list.txt");
  WriteFile(path, "a,b\n1,2\n");
  TsWorkbook book;
  ReadFromFile(book, path);
  EXPECT_EQ(book.FileFormatID, sfCSV);
  // Row 1, column 1 holds "2" only if commas split the fields.
  EXPECT_EQ(book.GetFirstWorksheet()->ReadAsText(1, 1), "2");
}

TEST_F(WorkbookIO, ReadReplacesThePreviousContent) {
  TsWorkbook book;
  book.AddWorksheet("Old");
  std::string path = Path("new.csv");
  WriteFile(path, "x\n");
  bool opened = false;
  book.OnOpenWorkbook = [&](TsWorkbook&) { opened = true; };
  ReadFromFile(book, path);
  ASSERT_EQ(book.GetWorksheetCount(), 1);
  // The single sheet is named after the file stem, replacing "Old".
  EXPECT_EQ(book.GetFirstWorksheet()->Name(), "new");
  EXPECT_TRUE(opened);
  EXPECT_EQ(book.FileName, path);
}

// A format with limits logs what lies beyond them and writes the rest (CSV has none: see the CSV
// tests).
TEST_F(WorkbookIO, FormatLimitsAreLoggedNotFatal) {
  TsWorkbook book;
  TsWorksheet* sheet = book.AddWorksheet("S");
  sheet->WriteText(0, 0, "near");
  // Row index 2000000 means 2000001 rows, beyond the limit of 1048576. Two log entries are
  // expected, the first about rows.
  sheet->WriteText(2000000, 20000, "far");
  TMemoryStream stream;
  WriteToStream(book, stream, sfOOXML);
  ASSERT_EQ(book.Log.size(), 2u) << book.ErrorMsg();
  EXPECT_EQ(book.Log[0],
            "This workbook contains 2000001 rows, but the selected file format does not support "
            "more than 1048576 rows.");
  TsWorkbook back;
  ReadFromStream(back, stream, sfOOXML);
  // Cells within the limits are still written and read back.
  EXPECT_EQ(back.GetFirstWorksheet()->ReadAsText(0, 0), "near");
}

}  // namespace
}  // namespace cellora
