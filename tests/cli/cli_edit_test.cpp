// cellora-cli edit: the actions on small workbooks, failures that leave every file as it was,
// undo back to the file's content, and the references LibreOffice keeps for the same edits.
#include <fmt/core.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cli_commands.h"
#include "cli_test_util.h"
#include "fake_ai_server.h"
#include "formats/workbook_io.h"
#include "formula/formula_engine.h"
#include "model/cell_references.h"
#include "model/workbook.h"
#include "model/worksheet.h"

namespace {

using cellora::testing::OllamaStream;
using cellora::testing::RunCli;
using cellora::testing::RunResult;
using cellora::testing::TFakeAIServer;

// Every test works in a fresh temporary folder from mkdtemp, removed with all its files in
// TearDown; books are compared through Image, which reads them back in this process.
class CliEdit : public ::testing::Test {
 protected:
  void SetUp() override {
    // Installed here because WriteSmallBook calculates formulas and Image reads them in the test
    // process, not only in the CLI runs.
    cellora::InstallFormulaEngine();
    std::string pattern =
        (std::filesystem::temp_directory_path() / "cellora-cli-edit-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::string Path(const std::string& name) const { return (folder_ / name).string(); }
  // Single quotes keep a path, or a sheet name with spaces, one word on the CLI command line.
  static std::string Quoted(const std::string& path) { return "'" + path + "'"; }
  // Reads the whole file as bytes, used to prove that a file stayed byte-for-byte as it was.
  static std::string ReadBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }

  // Sheet1: A1 1, A2 2, A3 =SUM(A1:A2), B1 "text"; Sheet2: A1 =Sheet1!A3*2; results stored.
  std::string WriteSmallBook(const std::string& name) {
    cellora::TsWorkbook book;
    cellora::TsWorksheet* s1 = book.AddWorksheet("Sheet1");
    s1->WriteNumber(0, 0, 1);
    s1->WriteNumber(1, 0, 2);
    s1->WriteFormula(2, 0, "=SUM(A1:A2)");
    s1->WriteText(0, 1, "text");
    book.AddWorksheet("Sheet2")->WriteFormula(0, 0, "=Sheet1!A3*2");
    // The results are stored in the file, A3 as 3 and Sheet2!A1 as 6, which the expected dump
    // lines of an untouched book show.
    book.CalcFormulas();
    cellora::WriteToFile(book, Path(name), true);
    return Path(name);
  }

  // The sheet names in order, then the dump lines of every sheet (values, display texts and
  // formula texts), as the core reads the file.
  static std::string Image(const std::string& path) {
    cellora::TsWorkbook book;
    // Formulas are read back so the dump lines carry formula texts, not only values.
    book.Options.Include(cellora::boReadFormulas);
    cellora::ReadFromFile(book, path);
    // The sheet line comes first because the dump lists only cells, so an empty added sheet or a
    // changed sheet order shows up only there.
    std::string text = "sheets:";
    for (int32_t i = 0; i < book.GetWorksheetCount(); ++i)
      text += " " + book.GetWorksheetByIndex(i)->Name();
    text += "\n";
    char* buffer = nullptr;
    size_t size = 0;
    // DumpWorkbook writes to a FILE*; open_memstream gives one that grows a heap buffer, whose
    // pointer and size are final only after fclose and which must then be freed.
    FILE* memory = ::open_memstream(&buffer, &size);
    cellora::cli::DumpWorkbook(book, memory);
    ::fclose(memory);
    text.append(buffer, size);
    ::free(buffer);
    return text;
  }

  std::filesystem::path folder_;
};

// --- Each action once ----------------------------------------------------------------------------

TEST_F(CliEdit, EachActionChangesTheWrittenBook) {
  // Dump lines come row by row, left to right, so B1 sits between A1 and A2, and a new B2 line
  // goes after A2 and before kSum.
  const std::string kSheet1 =
      "Sheet1\tA1\tnumber\t1\t1\t\nSheet1\tB1\ttext\ttext\ttext\t\nSheet1\tA2\tnumber\t2\t2\t\n";
  // Kept apart so a case can put its own lines before or between them. For example, set A1
  // '=A2*10' makes A1 20, so A3 becomes 20+2=22 and Sheet2!A1 44; insert-rows 2 moves A2 and A3
  // down one row and stretches the sum to SUM(A1:A3).
  const std::string kSum = "Sheet1\tA3\tnumber\t3\t3\t=SUM(A1:A2)\n";
  const std::string kSheet2 = "Sheet2\tA1\tnumber\t6\t6\t=Sheet1!A3*2\n";
  // delete-rows 1 only shrinks the sum to A1:A1, while delete-rows 1 2 removes both rows it reads,
  // so the sum and the Sheet2 reference to A3 become #REF!.
  const std::string kBoth = "sheets: Sheet1 Sheet2\n";
  struct TCase {
    std::string actions;
    std::string image;
  } cases[] = {
      {"set B2 5", kBoth + kSheet1 + "Sheet1\tB2\tnumber\t5\t5\t\n" + kSum + kSheet2},
      {"set B2 -5", kBoth + kSheet1 + "Sheet1\tB2\tnumber\t-5\t-5\t\n" + kSum + kSheet2},
      {"set A1 '=A2*10'",
       kBoth + "Sheet1\tA1\tnumber\t20\t20\t=A2*10\nSheet1\tB1\ttext\ttext\ttext\t\n"
               "Sheet1\tA2\tnumber\t2\t2\t\nSheet1\tA3\tnumber\t22\t22\t=SUM(A1:A2)\n"
               "Sheet2\tA1\tnumber\t44\t44\t=Sheet1!A3*2\n"},
      {"clear A1:A2", kBoth +
                          "Sheet1\tB1\ttext\ttext\ttext\t\nSheet1\tA3\tnumber\t0\t0\t=SUM(A1:A2)\n"
                          "Sheet2\tA1\tnumber\t0\t0\t=Sheet1!A3*2\n"},
      {"insert-rows 2", kBoth +
                            "Sheet1\tA1\tnumber\t1\t1\t\nSheet1\tB1\ttext\ttext\ttext\t\n"
                            "Sheet1\tA3\tnumber\t2\t2\t\nSheet1\tA4\tnumber\t3\t3\t=SUM(A1:A3)\n"
                            "Sheet2\tA1\tnumber\t6\t6\t=Sheet1!A4*2\n"},
      {"delete-rows 1", kBoth +
                            "Sheet1\tA1\tnumber\t2\t2\t\nSheet1\tA2\tnumber\t2\t2\t=SUM(A1:A1)\n"
                            "Sheet2\tA1\tnumber\t4\t4\t=Sheet1!A2*2\n"},
      {"delete-rows 1 2", kBoth + "Sheet1\tA1\terror\t#REF!\t#REF!\t=SUM(#REF!)"
                                  "\nSheet2\tA1\terror\t#REF!\t#REF!\t=Sheet1!A1*2\n"},
      {"insert-cols A", kBoth +
                            "Sheet1\tB1\tnumber\t1\t1\t\nSheet1\tC1\ttext\ttext\ttext\t\n"
                            "Sheet1\tB2\tnumber\t2\t2\t\nSheet1\tB3\tnumber\t3\t3\t=SUM(B1:B2)\n"
                            "Sheet2\tA1\tnumber\t6\t6\t=Sheet1!B3*2\n"},
      {"insert-cols a 3", kBoth +
                              "Sheet1\tD1\tnumber\t1\t1\t\nSheet1\tE1\ttext\ttext\ttext\t\n"
                              "Sheet1\tD2\tnumber\t2\t2\t\nSheet1\tD3\tnumber\t3\t3\t=SUM(D1:D2)\n"
                              "Sheet2\tA1\tnumber\t6\t6\t=Sheet1!D3*2\n"},
      {"delete-cols A",
       kBoth + "Sheet1\tA1\ttext\ttext\ttext\t\nSheet2\tA1\terror\t#REF!\t#REF!\t=#REF!*2\n"},
      {"add-sheet Notes", "sheets: Sheet1 Sheet2 Notes\n" + kSheet1 + kSum + kSheet2},
      {"rename-sheet Sheet1 Data",
       "sheets: Data Sheet2\nData\tA1\tnumber\t1\t1\t\nData\tB1\ttext\ttext\ttext\t\n"
       "Data\tA2\tnumber\t2\t2\t\nData\tA3\tnumber\t3\t3\t=SUM(A1:A2)\n"
       "Sheet2\tA1\tnumber\t6\t6\t=Data!A3*2\n"},
      {"delete-sheet Sheet1", "sheets: Sheet2\nSheet2\tA1\terror\t#REF!\t#REF!\t=#REF!*2\n"},
      {"set B2 5 undo", kBoth + kSheet1 + kSum + kSheet2},
      {"set B2 5 undo redo", kBoth + kSheet1 + "Sheet1\tB2\tnumber\t5\t5\t\n" + kSum + kSheet2},
      // Where the cell, range and line actions work.
      {"--sheet Sheet2 set B1 '=A1+1'",
       kBoth + kSheet1 + kSum + kSheet2 + "Sheet2\tB1\tnumber\t7\t7\t=A1+1\n"},
      {"set Sheet2!B1 7", kBoth + kSheet1 + kSum + kSheet2 + "Sheet2\tB1\tnumber\t7\t7\t\n"},
      {"insert-rows 1 2 --sheet Sheet2",
       kBoth + kSheet1 + kSum + "Sheet2\tA3\tnumber\t6\t6\t=Sheet1!A3*2\n"},
      {"add-sheet 'My sheet' set \"'My sheet'!A1\" '=Sheet1!A1*5' set \"'my sheet'!B1\" x clear "
       "\"'MY SHEET'!C2:B1\"",
       "sheets: Sheet1 Sheet2 My sheet\n" + kSheet1 + kSum + kSheet2 +
           "My sheet\tA1\tnumber\t5\t5\t=Sheet1!A1*5\n"},
      // The added sheet is the active one, as in the window.
      {"add-sheet Notes set A1 x",
       "sheets: Sheet1 Sheet2 Notes\n" + kSheet1 + kSum + kSheet2 + "Notes\tA1\ttext\tx\tx\t\n"},
      {"rename-sheet Sheet2 Other --sheet Other set B1 '=A1'",
       "sheets: Sheet1 Other\n" + kSheet1 + kSum +
           "Other\tA1\tnumber\t6\t6\t=Sheet1!A3*2\nOther\tB1\tnumber\t6\t6\t=A1\n"},
  };
  // In the My sheet case, sheet names in references match whatever their case, and clear takes
  // C2:B1 in reverse order, emptying B1 again, so only A1 is left on that sheet.
  const std::string book = WriteSmallBook("book.xlsx");
  const std::string before = ReadBytes(book);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.actions);
    const std::string out = Path("out.xlsx");
    // A file left by the case before must not answer for this one.
    std::filesystem::remove(out);
    // The actions follow FILE and -o OUT as separate words and run in order in one CLI process.
    RunResult r = RunCli("edit " + Quoted(book) + " -o " + Quoted(out) + " " + c.actions);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output, "");
    EXPECT_EQ(Image(out), c.image);
    EXPECT_EQ(ReadBytes(book), before) << "FILE itself stays as it was when -o is given";
  }
}

// Copy, cut, paste and fill through the edit's own clipboard, each one undo step.
TEST_F(CliEdit, ClipboardAndFillActions) {
  const std::string kSheet1 =
      "Sheet1\tA1\tnumber\t1\t1\t\nSheet1\tB1\ttext\ttext\ttext\t\nSheet1\tA2\tnumber\t2\t2\t\n";
  const std::string kSum = "Sheet1\tA3\tnumber\t3\t3\t=SUM(A1:A2)\n";
  const std::string kSheet2 = "Sheet2\tA1\tnumber\t6\t6\t=Sheet1!A3*2\n";
  const std::string kBoth = "sheets: Sheet1 Sheet2\n";
  struct TCase {
    std::string actions;
    std::string image;
  } cases[] = {
      {"copy A2:A3 paste C5", kBoth + kSheet1 + kSum +
                                  "Sheet1\tC5\tnumber\t2\t2\t\nSheet1\tC6\tnumber\t2\t2\t=SUM(C4:C5)\n" +
                                  kSheet2},
      {"copy A3 paste B4:C4 formulas",
       kBoth + kSheet1 + kSum + "Sheet1\tB4\tnumber\t0\t0\t=SUM(B2:B3)\nSheet1\tC4\tnumber\t0\t0\t=SUM(C2:C3)\n" +
           kSheet2},
      {"copy A3 paste B5 values", kBoth + kSheet1 + kSum + "Sheet1\tB5\tnumber\t3\t3\t\n" + kSheet2},
      {"cut A1:A2 paste Sheet2!C1",
       kBoth + "Sheet1\tB1\ttext\ttext\ttext\t\nSheet1\tA3\tnumber\t3\t3\t=SUM(Sheet2!C1:C2)\n" + kSheet2 +
           "Sheet2\tC1\tnumber\t1\t1\t\nSheet2\tC2\tnumber\t2\t2\t\n"},
      {"cut A1:A2 paste C1 undo", kBoth + kSheet1 + kSum + kSheet2},
      {"fill-down A3:A5", kBoth + kSheet1 + kSum + "Sheet1\tA4\tnumber\t5\t5\t=SUM(A2:A3)\n" +
                              "Sheet1\tA5\tnumber\t8\t8\t=SUM(A3:A4)\n" + kSheet2},
      {"fill-right A1:C1", kBoth + "Sheet1\tA1\tnumber\t1\t1\t\nSheet1\tB1\tnumber\t1\t1\t\n"
                                   "Sheet1\tC1\tnumber\t1\t1\t\nSheet1\tA2\tnumber\t2\t2\t\n" +
                               kSum + kSheet2},
      {"clear A3 fill-series A1:A5",
       kBoth + kSheet1 + "Sheet1\tA3\tnumber\t3\t3\t\nSheet1\tA4\tnumber\t4\t4\t\n"
                         "Sheet1\tA5\tnumber\t5\t5\t\n" + kSheet2},
      {"set C1 Mon fill-series C1:E1",
       kBoth + kSheet1.substr(0, kSheet1.find("Sheet1\tA2")) +
           "Sheet1\tC1\ttext\tMon\tMon\t\nSheet1\tD1\ttext\tTue\tTue\t\nSheet1\tE1\ttext\tWed\tWed\t\n"
           "Sheet1\tA2\tnumber\t2\t2\t\n" + kSum + kSheet2},
  };
  // Relative references move with a paste: SUM(A1:A2) from A3 lands in C6 as SUM(C4:C5), which is
  // 2 because C4 is empty, and values pastes the result 3 without its formula. fill-down copies A3
  // down, so A4 is SUM(A2:A3)=5 and A5 is SUM(A3:A4)=8; fill-series continues 1, 2 as 3, 4, 5 and
  // Mon as Tue, Wed.
  const std::string book = WriteSmallBook("book.xlsx");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.actions);
    const std::string out = Path("out.xlsx");
    std::filesystem::remove(out);
    // A cut moves the cells, and the sum that read them follows them, to SUM(Sheet2!C1:C2) in the
    // cut case.
    RunResult r = RunCli("edit " + Quoted(book) + " -o " + Quoted(out) + " " + c.actions);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output, "");
    EXPECT_EQ(Image(out), c.image);
  }
  // A new edit run starts with nothing to paste; this fails the action with exit 1 rather than
  // being a usage error.
  RunResult none = RunCli("edit " + Quoted(book) + " paste A1");
  EXPECT_EQ(none.exitCode, 1);
  EXPECT_NE(none.output.find("action 1 \"paste A1\": nothing copied or cut to paste"), std::string::npos)
      << none.output;
}

// Sorting rows by column keys (or columns by row keys), with a header kept in place; one step.
TEST_F(CliEdit, SortActions) {
  const std::string book = WriteSmallBook("book.xlsx");
  // D holds text in mixed case and E numbers; sorting by D puts Fig between apple and pear, which
  // shows that case does not decide the order.
  const std::string data = "set D1 pear set D2 apple set D3 Fig set E1 3 set E2 5 set E3 1 ";
  // Reads rows 1 to 3 of one column of the first sheet as text joined by commas; col - 'A' turns
  // the letter into a zero-based index, D into 3.
  auto column = [&](const std::string& out, char col) {
    cellora::TsWorkbook b;
    cellora::ReadFromFile(b, out);
    std::string text;
    for (uint32_t r = 0; r < 3; ++r) text += (r ? "," : "") + b.GetWorksheetByIndex(0)->ReadAsText(r, static_cast<uint32_t>(col - 'A'));
    return text;
  };
  struct TCase {
    std::string actions;
    std::string d, e;
  } cases[] = {
      {"sort D1:E3 D", "apple,Fig,pear", "5,1,3"},
      {"sort D1:E3 E:desc", "apple,pear,Fig", "5,3,1"},
      {"sort D1:E3 --header E", "pear,Fig,apple", "3,1,5"},
      {"sort D1:E3 E undo", "pear,apple,Fig", "3,5,1"},
      {"sort D1:E1 1", "pear,apple,Fig", "3,5,1"},  // two columns by row 1: 3 before pear
  };
  // --header keeps D1:E1 in place and sorts only rows 2 and 3 by E, so pear,3 stays first and
  // Fig,1 comes before apple,5; the undo case gives back the data as set.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.actions);
    const std::string out = Path("sorted.xlsx");
    std::filesystem::remove(out);
    RunResult r = RunCli("edit " + Quoted(book) + " -o " + Quoted(out) + " " + data + c.actions);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // Sorting D1:E1 by row 1 swaps the two cells of that row, the number 3 before the text pear,
    // and leaves rows 2 and 3 alone, which the d and e fields of the table cannot express.
    if (c.actions == "sort D1:E1 1") {
      EXPECT_EQ(column(out, 'D'), "3,apple,Fig");
      EXPECT_EQ(column(out, 'E'), "pear,5,1");
      continue;
    }
    EXPECT_EQ(column(out, 'D'), c.d);
    EXPECT_EQ(column(out, 'E'), c.e);
  }
  struct TProblem {
    std::string args, message;
  } problems[] = {
      {"sort A1:B2", "action 1 \"sort A1:B2\": sort needs RANGE KEY"},
      {"sort A1:B2 C", "action 1 \"sort A1:B2 C\": column C of the key is not in RANGE"},
      {"sort A1:B2 A 1", "action 1 \"sort A1:B2 A 1\": the KEYs must be all columns or all rows"},
      {"sort A1:B2 A:up", "action 1 \"sort A1:B2 A:up\": a KEY's order must be :asc or :desc"},
  };
  // Each malformed sort is a usage error with exit 2, and its message names the action by number
  // and words.
  for (const TProblem& p : problems) {
    RunResult r = RunCli("edit " + Quoted(book) + " " + p.args);
    EXPECT_EQ(r.exitCode, 2) << p.args;
    EXPECT_NE(r.output.find(p.message), std::string::npos) << r.output;
  }
}

// The format and comment actions, read back from the written file; all keys of one format
// action are one undo step.
TEST_F(CliEdit, FormatAndCommentActions) {
  const std::string book = WriteSmallBook("book.xlsx");
  // Both formats are written and read back, so each formatting key must survive XLSX and ODS
  // alike.
  for (const char* ext : {"xlsx", "ods"}) {
    SCOPED_TRACE(ext);
    const std::string out = Path(std::string("formatted.") + ext);
    RunResult r = RunCli("edit " + Quoted(book) + " -o " + Quoted(out) +
                         " format A1:B1 bold=1 italic=1 font='Courier New' size=14 color=FF0000"
                         " fill=FFFF00 align=center border=all wrap=1"
                         " format A2:A3 numfmt='0.00;[Red]-0.00'"
                         " set C5 Title format C5:E5 merge=1"
                         " comment B1 'a note' set D1 TRUE");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    cellora::TsWorkbook read;
    cellora::ReadFromFile(read, out);
    const cellora::TsWorksheet& sh = *read.GetWorksheetByIndex(0);
    const cellora::TCell* a1 = sh.FindCell(0, 0);
    ASSERT_NE(a1, nullptr);
    // The colors were given as hex RGB, FF0000 and FFFF00, and are compared with the core's red
    // and yellow.
    const cellora::TsFont* font = sh.ReadCellFont(a1);
    EXPECT_EQ(font->FontName, "Courier New");
    EXPECT_EQ(font->Size, 14.0f);
    EXPECT_EQ(font->Color, cellora::scRed);
    EXPECT_TRUE(font->Style.Contains(cellora::fssBold));
    EXPECT_TRUE(font->Style.Contains(cellora::fssItalic));
    EXPECT_EQ(sh.ReadBackgroundColor(a1), cellora::scYellow);
    EXPECT_EQ(sh.ReadHorAlignment(a1), cellora::haCenter);
    EXPECT_TRUE(sh.ReadWordwrap(a1));
    // border=all sets all four sides, compared as bit sets.
    EXPECT_EQ(sh.ReadCellBorders(a1).ToBits(),
              cellora::TsCellBorders({cellora::cbNorth, cellora::cbWest, cellora::cbEast,
                                      cellora::cbSouth}).ToBits());
    // numfmt was given for A2:A3, so 2 and 3 read back with two decimals.
    EXPECT_EQ(sh.ReadAsText(1, 0), "2.00");
    EXPECT_EQ(sh.ReadAsText(2, 0), "3.00");
    // merge=1 over C5:E5 gives exactly one merged range.
    EXPECT_EQ(sh.MergedCells.Count(), 1u);
    EXPECT_EQ(sh.ReadComment(sh.FindCell(0, 1)), "a note");
    // set D1 TRUE stores a boolean, not the text TRUE.
    EXPECT_EQ(sh.FindCell(0, 3)->ContentType, cellora::cctBool);
  }
  // One format action with several keys is one undo step.
  const std::string out = Path("undone.xlsx");
  // Image does not show formatting, so beside the image comparison the read below checks that A1
  // lost its bold after the single undo.
  RunResult r = RunCli("edit " + Quoted(book) + " -o " + Quoted(out) +
                       " format A1 bold=1 fill=00FF00 border=outer undo");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(Image(out), Image(book));
  cellora::TsWorkbook read;
  cellora::ReadFromFile(read, out);
  EXPECT_FALSE(read.GetWorksheetByIndex(0)->ReadCellFont(read.GetWorksheetByIndex(0)->FindCell(0, 0))->Style.Contains(cellora::fssBold));
  // Bad keys and values are usage errors.
  struct TCase {
    std::string args;
    std::string message;
  } cases[] = {
      {"format A1", "action 1 \"format A1\": format needs at least one KEY=VALUE"},
      {"format A1 bold=2", "action 1 \"format A1 bold=2\": bad value '2' for bold"},
      {"format A1 color=red", "action 1 \"format A1 color=red\": bad value 'red' for color"},
      {"format A1 size=0", "action 1 \"format A1 size=0\": bad value '0' for size"},
      {"format A1 align=middle", "action 1 \"format A1 align=middle\": bad value 'middle' for align"},
      {"format A1 shade=1", "action 1 \"format A1 shade=1\": unknown key 'shade'"},
      {"comment A1", "action 1 \"comment A1\": comment needs CELL TEXT"},
  };
  // Each bad key or value prints its message and the hint line and exits 2, with the action
  // numbered from 1.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.args);
    RunResult u = RunCli("edit " + Quoted(book) + " " + c.args);
    EXPECT_EQ(u.exitCode, 2);
    EXPECT_EQ(u.output, "cellora-cli edit: " + c.message +
                            "\nTry 'cellora-cli edit --help' for more information.\n");
  }
  // A format string the parser refuses fails the action and writes nothing.
  RunResult bad = RunCli("edit " + Quoted(book) + " -o " + Quoted(Path("bad.xlsx")) + " format A1 numfmt='0.0.0\"'");
  // The numfmt value passes the usage checks, but the format parser refuses it while the action
  // runs: exit 1, and bad.xlsx is never created.
  EXPECT_EQ(bad.exitCode, 1) << bad.output;
  EXPECT_FALSE(std::filesystem::exists(Path("bad.xlsx")));
}

// Replace: the sheet (or a range) in one step, the count on stdout, formulas only with --formulas.
// Links in both formats: an empty cell shows its target, TEXT becomes the cell's text, an
// internal target with a spaced sheet name is quoted, and an empty target removes a link.
TEST_F(CliEdit, LinkAction) {
  const std::string book = WriteSmallBook("book.xlsx");
  for (const char* ext : {"xlsx", "ods"}) {
    SCOPED_TRACE(ext);
    const std::string out = Path(std::string("links.") + ext);
    // add-sheet makes My Data the active sheet, so the links go there; E4 gets a link and then an
    // empty target, which takes it away again.
    RunResult r = RunCli("edit " + Quoted(book) + " -o " + Quoted(out) +
                         " add-sheet 'My Data' link E1 https://example.org/a link E2 'mailto:x@example.org' Mail"
                         " link E3 '#My Data!B2' link E4 https://example.org/b link E4 ''");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    cellora::TsWorkbook read;
    cellora::ReadFromFile(read, out);
    // The added sheet became the active one, where the actions went.
    ASSERT_NE(read.GetWorksheetByName("My Data"), nullptr);
    const cellora::TsWorksheet& sh = *read.GetWorksheetByName("My Data");
    struct TCase {
      uint32_t Row;
      const char* Target;
      const char* Text;
    } cases[] = {{0, "https://example.org/a", "https://example.org/a"},
                 {1, "mailto:x@example.org", "Mail"},
                 {2, "#'My Data'!B2", "My Data!B2"}};
    // A link in an empty cell shows its target as text, a given TEXT replaces that, and the
    // internal target gets quotes around My Data because of the space while the cell text keeps
    // the unquoted form.
    for (const TCase& c : cases) {
      const cellora::TCell* cell = sh.FindCell(c.Row, 4);
      ASSERT_NE(cell, nullptr) << c.Target;
      EXPECT_EQ(sh.ReadHyperlink(cell).Target, c.Target);
      EXPECT_EQ(sh.ReadAsText(cell), c.Text);
    }
    const cellora::TCell* removed = sh.FindCell(3, 4);
    // E4 passes when the cell is gone or has no link left.
    EXPECT_FALSE(removed && sh.HasHyperlink(removed));
  }
  // Exit 2: link takes at least CELL and TARGET.
  RunResult r = RunCli("edit " + Quoted(book) + " link A1");
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.output.find("link needs CELL TARGET"), std::string::npos) << r.output;
}

TEST_F(CliEdit, ReplaceAction) {
  // One base line per cell, so each case swaps in only the lines its replace changes; the output
  // field holds everything the run prints, warnings included.
  const std::string kA = "Sheet1\tA1\tnumber\t1\t1\t\n";
  const std::string kB = "Sheet1\tB1\ttext\ttext\ttext\t\n";
  const std::string kA2 = "Sheet1\tA2\tnumber\t2\t2\t\n";
  const std::string kSum = "Sheet1\tA3\tnumber\t3\t3\t=SUM(A1:A2)\n";
  const std::string kSheet2 = "Sheet2\tA1\tnumber\t6\t6\t=Sheet1!A3*2\n";
  const std::string kBoth = "sheets: Sheet1 Sheet2\n";
  // With --regex, ^t(e)xt$ and T$1 turn text into Te, $1 being the captured e; --range limits the
  // search, and A1:A3 holds no t, so nothing changes there.
  struct TCase {
    std::string actions;
    std::string output;
    std::string image;
  } cases[] = {
      {"replace ex EX", "1 cell changed\n",
       kBoth + kA + "Sheet1\tB1\ttext\ttEXt\ttEXt\t\n" + kA2 + kSum + kSheet2},
      {"replace T x --case", "0 cells changed\n", kBoth + kA + kB + kA2 + kSum + kSheet2},
      {"replace A1 A2 --formulas", "1 cell changed\n",
       kBoth + kA + kB + kA2 + "Sheet1\tA3\tnumber\t2\t2\t=SUM(A2:A2)\n" +
           "Sheet2\tA1\tnumber\t4\t4\t=Sheet1!A3*2\n"},
      {"replace 3 4",
       "0 cells changed\ncellora-cli edit: action 1 \"replace 3 4\": warning: 1 formula cell matched "
       "by its value left unchanged (--formulas edits formula texts)\n",
       kBoth + kA + kB + kA2 + kSum + kSheet2},
      {"replace '^t(e)xt$' 'T$1' --regex", "1 cell changed\n",
       kBoth + kA + "Sheet1\tB1\ttext\tTe\tTe\t\n" + kA2 + kSum + kSheet2},
      {"replace 1 7 --whole", "1 cell changed\n",
       kBoth + "Sheet1\tA1\tnumber\t7\t7\t\n" + kB + kA2 +
           "Sheet1\tA3\tnumber\t9\t9\t=SUM(A1:A2)\n" + "Sheet2\tA1\tnumber\t18\t18\t=Sheet1!A3*2\n"},
      {"replace t T --range B1:B2", "1 cell changed\n",
       kBoth + kA + "Sheet1\tB1\ttext\tText\tText\t\n" + kA2 + kSum + kSheet2},
      {"replace t T --range A1:A3", "0 cells changed\n", kBoth + kA + kB + kA2 + kSum + kSheet2},
      {"replace '*2' '*3' --formulas --range Sheet2!A1", "1 cell changed\n",
       kBoth + kA + kB + kA2 + kSum + "Sheet2\tA1\tnumber\t9\t9\t=Sheet1!A3*3\n"},
      {"--sheet Sheet2 replace '*2' '*5' --formulas", "1 cell changed\n",
       kBoth + kA + kB + kA2 + kSum + "Sheet2\tA1\tnumber\t15\t15\t=Sheet1!A3*5\n"},
      {"replace ex EX undo", "1 cell changed\n", kBoth + kA + kB + kA2 + kSum + kSheet2},
      {"replace ex EX undo redo", "1 cell changed\n",
       kBoth + kA + "Sheet1\tB1\ttext\ttEXt\ttEXt\t\n" + kA2 + kSum + kSheet2},
      {"set A1 x1 set B1 x2 replace x y", "2 cells changed\n",
       kBoth + "Sheet1\tA1\ttext\ty1\ty1\t\nSheet1\tB1\ttext\ty2\ty2\t\n" + kA2 +
           "Sheet1\tA3\tnumber\t2\t2\t=SUM(A1:A2)\n" + "Sheet2\tA1\tnumber\t4\t4\t=Sheet1!A3*2\n"},
  };
  // replace 3 4 finds 3 only as A3's computed value, so nothing changes and a warning says why.
  // --whole 1 7 changes only A1, whose whole text is 1, and the sum becomes 7+2=9, Sheet2!A1 18.
  // After set A1 x1 and set B1 x2, replace x y changes both cells and the sum, skipping the text,
  // leaves 2 and 4.
  const std::string book = WriteSmallBook("book.xlsx");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.actions);
    const std::string out = Path("out.xlsx");
    std::filesystem::remove(out);
    RunResult r = RunCli("edit " + Quoted(book) + " -o " + Quoted(out) + " " + c.actions);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output, c.output);
    EXPECT_EQ(Image(out), c.image);
  }
  // Comments; the file keeps its active cell although the search visits others.
  const std::string out = Path("comments.xlsx");
  // --comments searches comment texts only: a note becomes a memo, no has no match, and B1's cell
  // text stays text.
  RunResult r = RunCli("edit " + Quoted(book) + " -o " + Quoted(out) +
                       " comment B1 'a note' comment A2 'no' replace note memo --comments");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(r.output, "1 cell changed\n");
  cellora::TsWorkbook read;
  cellora::ReadFromFile(read, out);
  const cellora::TsWorksheet& sh = *read.GetWorksheetByIndex(0);
  EXPECT_EQ(sh.ReadComment(sh.FindCell(0, 1)), "a memo");
  EXPECT_EQ(sh.ReadComment(sh.FindCell(1, 0)), "no");
  EXPECT_EQ(sh.ReadAsText(0, 1), "text");
  // The search visits other cells, yet the written file keeps A1 as its active cell.
  EXPECT_EQ(sh.ActiveCellRow, 0u);
  EXPECT_EQ(sh.ActiveCellCol, 0u);
  // Usage errors, and an expression PCRE2 refuses, which fails the action.
  struct TUsage {
    std::string args;
    std::string message;
  } usage[] = {
      {"replace x", "action 1 \"replace x\": replace needs FIND WITH"},
      {"replace '' y", "action 1 \"replace  y\": FIND must not be empty"},
      {"replace a b --formulas --comments",
       "action 1 \"replace a b --formulas --comments\": --formulas and --comments exclude each other"},
      {"replace a b --range", "--range needs a value"},
      {"replace a b --range A0", "replace --range: RANGE must be a cell or range reference such as "
                                 "A1:C4 or Sheet2!A1:C4"},
      {"replace a b --regexp", "unknown option '--regexp'"},
  };
  // Each usage error, among them a missing value for --range and an option replace does not know,
  // prints the message and the hint line and exits 2.
  for (const TUsage& c : usage) {
    SCOPED_TRACE(c.args);
    RunResult u = RunCli("edit " + Quoted(book) + " " + c.args);
    EXPECT_EQ(u.exitCode, 2);
    EXPECT_EQ(u.output, "cellora-cli edit: " + c.message +
                            "\nTry 'cellora-cli edit --help' for more information.\n");
  }
  const std::string before = ReadBytes(book);
  // An expression PCRE2 cannot compile passes the usage checks and fails the action: exit 1,
  // PCRE2's message with its offset, and FILE, edited in place here, keeps its bytes.
  RunResult bad = RunCli("edit " + Quoted(book) + " replace '(' x --regex");
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_EQ(bad.output, "cellora-cli edit: action 1 \"replace ( x --regex\": Invalid regular "
                        "expression: missing closing parenthesis (at offset 1).\n");
  EXPECT_EQ(ReadBytes(book), before);
}

TEST_F(CliEdit, WritesOverTheFileInItsOwnFormat) {
  const std::string xlsx = WriteSmallBook("book.xlsx");
  const std::string ods = Path("book.ods");
  {
    // The ODS copy is made in this process, with formulas read, so the edit below starts from a
    // book in that format.
    cellora::TsWorkbook book;
    book.Options.Include(cellora::boReadFormulas);
    cellora::ReadFromFile(book, xlsx);
    cellora::WriteToFile(book, ods, true);
  }
  RunResult r = RunCli("edit " + Quoted(ods) + " insert-rows 1 set A1 head");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  // Without -o the file is written over in its own format, seen by the OpenDocument spreadsheet
  // media type among its bytes.
  EXPECT_NE(ReadBytes(ods).find("application/vnd.oasis.opendocument.spreadsheet"),
            std::string::npos);
  // insert-rows 1 moved every cell down a row before set A1 head, so the old A1 is A2, the sum
  // reads A2:A3 and Sheet2 points at A4.
  EXPECT_EQ(Image(ods),
            "sheets: Sheet1 Sheet2\nSheet1\tA1\ttext\thead\thead\t\nSheet1\tA2\tnumber\t1\t1\t\n"
            "Sheet1\tB2\ttext\ttext\ttext\t\nSheet1\tA3\tnumber\t2\t2\t\n"
            "Sheet1\tA4\tnumber\t3\t3\t=SUM(A2:A3)\nSheet2\tA1\tnumber\t6\t6\t=Sheet1!A4*2\n");

  const std::string csv = Path("data.csv");
  std::ofstream(csv, std::ios::binary) << "1,2\n3,4\n";
  // CSV in place: delete-cols A leaves 2 and 4 in column A, insert-rows 1 adds an empty first row
  // and set B1 x fills it, so rows 2 and 3 end in an empty field.
  RunResult c =
      RunCli("edit --csv-delimiter , " + Quoted(csv) + " delete-cols A insert-rows 1 set B1 x");
  ASSERT_EQ(c.exitCode, 0) << c.output;
  EXPECT_EQ(ReadBytes(csv), ",x\n2,\n4,\n");
  // After the two edits that wrote over their files, no name in the folder may contain .tmp.
  for (const auto& entry : std::filesystem::directory_iterator(folder_))
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos)
        << "no temporary file is left: " << entry.path();
}

TEST_F(CliEdit, WritesOutInTheFormatOfItsExtensionOrOfTo) {
  const std::string book = WriteSmallBook("book.xlsx");
  // The .ods extension of OUT alone picks ODS.
  RunResult ods = RunCli("edit " + Quoted(book) + " set C1 7 -o " + Quoted(Path("out.ods")));
  ASSERT_EQ(ods.exitCode, 0) << ods.output;
  EXPECT_NE(ReadBytes(Path("out.ods")).find("opendocument.spreadsheet"), std::string::npos);
  EXPECT_NE(Image(Path("out.ods")).find("Sheet1\tC1\tnumber\t7\t7\t\n"), std::string::npos);

  RunResult to =
      RunCli("edit " + Quoted(book) + " set C1 7 -o " + Quoted(Path("out.bin")) + " --to ODS");
  ASSERT_EQ(to.exitCode, 0) << to.output;
  EXPECT_EQ(ReadBytes(Path("out.bin")).substr(0, 2), "PK");
}

// --- Failures ------------------------------------------------------------------------------------

TEST_F(CliEdit, AFailingActionWritesNothing) {
  struct TCase {
    std::string actions;
    std::string message;
  } cases[] = {
      {"set B2 5 delete-sheet Sheet1 delete-sheet Sheet2",
       "action 3 \"delete-sheet Sheet2\": A workbook must keep at least one worksheet."},
      {"rename-sheet Sheet1 Sheet2",
       "action 1 \"rename-sheet Sheet1 Sheet2\": Duplicate worksheet \"Sheet2\"."},
      {"rename-sheet Sheet1 bad:name",
       "action 1 \"rename-sheet Sheet1 bad:name\": \"bad:name\" is not a valid worksheet name."},
      {"add-sheet sheet2", "action 1 \"add-sheet sheet2\": Duplicate worksheet \"sheet2\"."},
      {"set B2 5 set C1 '=SUM(1,'", "action 2 \"set C1 =SUM(1,\": "},
      {"set A1048576 x insert-rows 1",
       "action 2 \"insert-rows 1\": Cannot insert: the last used row would move past the largest "
       "index."},
      {"set XFD1 x insert-cols B 2",
       "action 2 \"insert-cols B 2\": Cannot insert: the last used column would move past the "
       "largest index."},
      {"delete-sheet Nope", "action 1 \"delete-sheet Nope\": no worksheet \"Nope\""},
      {"rename-sheet Nope X", "action 1 \"rename-sheet Nope X\": no worksheet \"Nope\""},
      {"delete-sheet Sheet2 set Sheet2!A1 1",
       "action 2 \"set Sheet2!A1 1\": no worksheet \"Sheet2\""},
      {"--sheet Sheet2 delete-sheet Sheet2 insert-rows 1",
       "action 2 \"insert-rows 1\": no worksheet \"Sheet2\""},
      {"--sheet Nope set A1 1", "action 1 \"set A1 1\": no worksheet \"Nope\""},
      {"undo", "action 1 \"undo\": nothing to undo"},
      {"set A1 1 undo undo", "action 3 \"undo\": nothing to undo"},
      {"set A1 1 undo redo redo", "action 4 \"redo\": nothing to redo"},
      {"redo", "action 1 \"redo\": nothing to redo"},
  };
  // Each message names the failing action by its number counted from 1 and its words; set B2 5
  // succeeding first shows that earlier actions are thrown away too. For the formula that does not
  // parse only the prefix is fixed, since the parser's text follows it.
  const std::string book = WriteSmallBook("book.xlsx");
  const std::string before = ReadBytes(book);
  // A1048576 and XFD1 sit in the last row and the last column, so inserting rows above or columns
  // to the left of them has no room.
  const std::string out = Path("out.xlsx");
  // The sheet is looked up when each action runs, so once the --sheet sheet or a referenced sheet
  // is deleted, the next action that needs it fails.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.actions);
    // Once with -o and once in place: either way the run exits 1, prints exactly one line starting
    // with the expected text, keeps FILE's bytes and writes no OUT.
    for (bool inPlace : {false, true}) {
      RunResult r =
          RunCli("edit " + Quoted(book) + (inPlace ? "" : " -o " + Quoted(out)) + " " + c.actions);
      EXPECT_EQ(r.exitCode, 1) << r.output;
      EXPECT_EQ(r.output.rfind("cellora-cli edit: " + c.message, 0), 0u) << r.output;
      EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
      EXPECT_EQ(ReadBytes(book), before);
      EXPECT_FALSE(std::filesystem::exists(out));
    }
  }
  // The folder holds only book.xlsx: OUT never appeared and nothing else was left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_), {}), 1)
      << "no temporary file is left";
}

TEST_F(CliEdit, FileProblemsExitOne) {
  const std::string book = WriteSmallBook("book.xlsx");
  const std::string before = ReadBytes(book);
  struct TCase {
    std::string args;
    std::string message;
  } cases[] = {
      {"edit " + Quoted(Path("none.xlsx")) + " set A1 1",
       "cellora-cli edit: File \"" + Path("none.xlsx") + "\" not found.\n"},
      {"edit " + Quoted(book) + " set A1 1 -o " + Quoted(Path("out.nope")),
       "cellora-cli edit: Attempting to save a spreadsheet by extension, but the extension .nope "
       "is not valid.\n"},
      {"edit " + Quoted(book) + " set A1 1 -o " + Quoted(Path("out.xlsx")) + " --to NOPE",
       "cellora-cli edit: unknown file format 'NOPE' for writing\n"},
      {"edit " + Quoted(book) + " --from NOPE set A1 1",
       "cellora-cli edit: unknown file format 'NOPE' for reading\n"},
  };
  // Each file problem exits 1 with one line and no hint line, unlike the usage errors.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.args);
    RunResult r = RunCli(c.args);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.output, c.message);
  }
  // An OUT in a folder that does not exist fails as well; afterwards the folder still holds only
  // book.xlsx, byte-for-byte as before.
  RunResult missingFolder =
      RunCli("edit " + Quoted(book) + " set A1 1 -o " + Quoted(Path("no/such/out.xlsx")));
  EXPECT_EQ(missingFolder.exitCode, 1) << missingFolder.output;
  EXPECT_EQ(ReadBytes(book), before);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_), {}), 1);
}

TEST_F(CliEdit, UsageErrorsExitTwo) {
  const std::string book = WriteSmallBook("book.xlsx");
  const std::string before = ReadBytes(book);
  const std::string f = Quoted(book);
  struct TCase {
    std::string args;
    std::string message;
  } cases[] = {
      {"", "edit needs a file"},
      {f, "edit needs at least one action"},
      {f + " frobnicate", "unknown action 'frobnicate'"},
      {f + " set A1 1 frobnicate", "unknown action 'frobnicate'"},
      {f + " set A1", "action 1 \"set A1\": set needs CELL TEXT"},
      {f + " rename-sheet Sheet1", "action 1 \"rename-sheet Sheet1\": rename-sheet needs OLD NEW"},
      {f + " clear", "action 1 \"clear\": clear needs RANGE"},
      {f + " insert-rows", "action 1 \"insert-rows\": insert-rows needs ROW"},
      {f + " insert-rows 0", "action 1 \"insert-rows 0\": ROW must be a number from 1 to 1048576"},
      {f + " delete-rows B", "action 1 \"delete-rows B\": ROW must be a number from 1 to 1048576"},
      {f + " delete-rows 1048577",
       "action 1 \"delete-rows 1048577\": ROW must be a number from 1 to 1048576"},
      {f + " insert-rows 3 0",
       "action 1 \"insert-rows 3 0\": COUNT must be a number from 1 to 1048576"},
      {f + " insert-rows 3 -2",
       "action 1 \"insert-rows 3 -2\": COUNT must be a number from 1 to 1048576"},
      {f + " insert-rows 3 2x",
       "action 1 \"insert-rows 3 2x\": COUNT must be a number from 1 to 1048576"},
      {f + " delete-rows 1048576 2",
       "action 1 \"delete-rows 1048576 2\": the rows lie past the end of the sheet"},
      {f + " insert-cols 3", "action 1 \"insert-cols 3\": COL must be a column name from A to XFD"},
      {f + " insert-cols XFE",
       "action 1 \"insert-cols XFE\": COL must be a column name from A to XFD"},
      {f + " delete-cols \\$B",
       "action 1 \"delete-cols $B\": COL must be a column name from A to XFD"},
      {f + " delete-cols XFC 3",
       "action 1 \"delete-cols XFC 3\": the columns lie past the end of the sheet"},
      {f + " set A0 x",
       "action 1 \"set A0 x\": CELL must be a cell reference such as B3 or Sheet2!B3"},
      {f + " set A1:B2 x", "action 1 \"set A1:B2 x\": CELL must be a single cell"},
      {f + " set A1048577 x",
       "action 1 \"set A1048577 x\": CELL lies outside the sheet (A1:XFD1048576)"},
      {f + " set '!A1' x",
       "action 1 \"set !A1 x\": CELL must be a cell reference such as B3 or Sheet2!B3"},
      {f + " clear A1:",
       "action 1 \"clear A1:\": RANGE must be a cell or range reference such as A1:C4 or "
       "Sheet2!A1:C4"},
      {f + " clear A1:XFE1",
       "action 1 \"clear A1:XFE1\": RANGE lies outside the sheet (A1:XFD1048576)"},
      {f + " clear Sheet1:Sheet2!A1",
       "action 1 \"clear Sheet1:Sheet2!A1\": RANGE must lie on one sheet"},
      {f + " set A1 1 -o", "-o needs a value"},
      {f + " --sheet", "--sheet needs a value"},
      {f + " --bogus set A1 1", "unknown option '--bogus'"},
      {f + " set A1 1 --to CSV", "--to needs -o: FILE itself keeps its format"},
      {f + " --csv-delimiter ab set A1 1", "--csv-delimiter needs one character (or 'tab')"},
  };
  // ROW and COUNT run from 1 to 1048576 and COL from A to XFD; a start inside the sheet whose
  // count runs past its end, as in delete-rows 1048576 2, is refused by a separate check. The
  // escaped dollar reaches the CLI as $B, as the message shows, and is refused as a COL.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.args);
    RunResult r = RunCli("edit " + c.args);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.output, "cellora-cli edit: " + c.message +
                            "\nTry 'cellora-cli edit --help' for more information.\n");
  }
  // None of the usage errors touched FILE.
  EXPECT_EQ(ReadBytes(book), before);

  RunResult help = RunCli("edit --help");
  EXPECT_EQ(help.exitCode, 0);
  // The edit help starts with its usage line, and the top-level help lists edit.
  EXPECT_EQ(help.output.rfind("Usage: cellora-cli edit FILE [-o OUT] [--sheet NAME]", 0), 0u)
      << help.output;
  EXPECT_NE(RunCli("--help").output.find("  edit FILE [-o OUT] ACTION..."), std::string::npos);
}

// --- Undo
// ------------------------------------------------------------------------------------------

// After any action, an undo gives back the file's content; a redo does the action again.
TEST_F(CliEdit, UndoRestoresTheFileAndRedoRepeatsTheAction) {
  const std::string book = Path("book.xlsx");
  {
    cellora::TsWorkbook b;
    cellora::TsWorksheet* s1 = b.AddWorksheet("Sheet1");
    cellora::TsWorksheet* s2 = b.AddWorksheet("Sheet2");
    // Sheet1 holds r*10+c and Sheet2 r*100+c in rows 1 to 6 and columns A to D, so Sheet1!C5 is
    // 42, for example; F1:F3 of both sheets hold formulas that reach across the sheets.
    for (uint32_t r = 0; r < 6; ++r)
      for (uint32_t c = 0; c < 4; ++c) {
        s1->WriteNumber(r, c, r * 10 + c);
        s2->WriteNumber(r, c, r * 100 + c);
      }
    s1->WriteText(6, 0, "label");
    s1->WriteFormula(0, 5, "=SUM(A1:A6)+Sheet2!B3");
    s1->WriteFormula(1, 5, "=SUM(B2:D4)");
    s1->WriteFormula(2, 5, "=C5*2");
    s2->WriteFormula(0, 5, "=SUM(Sheet1!A2:C5)");
    s2->WriteFormula(1, 5, "=Sheet1!F1+Sheet1!B3");
    s2->WriteFormula(2, 5, "=SUM(Sheet1!C1:C6)/A1");
    b.CalcFormulas();
    cellora::WriteToFile(b, book, true);
  }
  // The image of the untouched file is what every undo must give back.
  const std::string original = Image(book);
  const char* actions[] = {
      "set B2 '=A1*100'",
      "set Sheet2!F1 x",
      "clear A1:C3",
      "clear Sheet2!A1:D6",
      "insert-rows 2 2",
      "insert-rows 1 --sheet Sheet2",
      "delete-rows 3",
      "delete-rows 2 3",
      "delete-rows 1 6 --sheet Sheet2",
      "insert-cols B",
      "insert-cols A 3 --sheet Sheet2",
      "delete-cols C",
      "delete-cols A 2",
      "add-sheet Notes",
      "rename-sheet Sheet1 Data",
      "delete-sheet Sheet1",
      "delete-sheet Sheet2",
  };
  const std::string out = Path("out.xlsx");
  const std::string redone = Path("redone.xlsx");
  const std::string once = Path("once.xlsx");
  // For each action, action then undo must give back the original image, action, undo and redo
  // must equal the action alone, and the action alone must change something, or the first two
  // checks would prove nothing.
  for (const char* action : actions) {
    SCOPED_TRACE(action);
    RunResult undone =
        RunCli("edit " + Quoted(book) + " -o " + Quoted(out) + " " + action + " undo");
    ASSERT_EQ(undone.exitCode, 0) << undone.output;
    EXPECT_EQ(Image(out), original);
    RunResult again =
        RunCli("edit " + Quoted(book) + " -o " + Quoted(redone) + " " + action + " undo redo");
    ASSERT_EQ(again.exitCode, 0) << again.output;
    RunResult plain = RunCli("edit " + Quoted(book) + " -o " + Quoted(once) + " " + action);
    ASSERT_EQ(plain.exitCode, 0) << plain.output;
    EXPECT_EQ(Image(redone), Image(once));
    EXPECT_NE(Image(once), original);
  }
  // Several steps back.
  RunResult all = RunCli(
      "edit " + Quoted(book) + " -o " + Quoted(out) +
      " insert-rows 2 delete-cols B rename-sheet Sheet2 X delete-sheet Sheet1 undo undo undo undo");
  // Four undos step back over four actions of different kinds in reverse order and end at the
  // original.
  ASSERT_EQ(all.exitCode, 0) << all.output;
  EXPECT_EQ(Image(out), original);
}

// --- AI formulas ---------------------------------------------------------------------------------

// Even with a configuration that does not defer, an edit never asks a service: AI cells keep
// their stored answers, or answer "Deferred" when they are calculated again.
TEST_F(CliEdit, AIFormulasStayDeferred) {
  TFakeAIServer server;
  // The CLI finds its configuration under XDG_CONFIG_HOME here; this one turns deferral off and
  // points the local AI service at the fake server.
  const std::filesystem::path config = folder_ / "config" / "Quorvant Cellora";
  std::filesystem::create_directories(config);
  std::ofstream(config / "Quorvant Cellora.cfg", std::ios::binary)
      << "[Settings]\nDeferFormulaCalculation=0\n[AskLocalAPI]\nAPI_URL=" << server.Url("/api/chat")
      << "\nMAX_RETRIES=1\n";
  ::setenv("XDG_CONFIG_HOME", (folder_ / "config").c_str(), 1);
  // Unsets XDG_CONFIG_HOME when the test leaves, also when an ASSERT returns early or the test is
  // skipped.
  struct TRestore {
    ~TRestore() { ::unsetenv("XDG_CONFIG_HOME"); }
  } restore;

  const std::string book = Path("book.xlsx");
  std::ofstream(Path("make.py"))
      << "import openpyxl, sys\n"
         "wb = openpyxl.Workbook(); ws = wb.active; ws.title = 'Sheet1'\n"
         "ws['A1'] = 'France'\n"
         "ws['C1'] = '=ASK_LOCAL1(A1,\"Capital?\")'\n"
         "wb.save(sys.argv[1])\n";
  if (std::system(("/usr/bin/python3 " + Quoted(Path("make.py")) + " " + Quoted(book)).c_str()) !=
      0)
    GTEST_SKIP() << "python3-openpyxl is not installed";
  server.Enqueue(OllamaStream({"{\"result\": \"Paris\"}"}));
  const std::string answered = Path("answered.xlsx");
  // calc with this configuration asks the service once and stores Paris in answered.xlsx; the
  // assertion below proves the configuration took effect.
  RunResult asked = RunCli("calc " + Quoted(book) + " -o " + Quoted(answered));
  ASSERT_EQ(asked.exitCode, 0) << asked.output;
  ASSERT_EQ(server.Requests().size(), 1u) << "the configuration does not defer";

  const std::string out = Path("out.xlsx");
  // Edits that do not touch A1 keep C1's stored answer.
  RunResult kept =
      RunCli("edit " + Quoted(answered) + " -o " + Quoted(out) + " set B5 x insert-rows 3");
  ASSERT_EQ(kept.exitCode, 0) << kept.output;
  RunResult dump = RunCli("dump " + Quoted(out));
  EXPECT_NE(dump.output.find("Sheet1\tC1\ttext\tParis\tParis\t=ASK_LOCAL1(A1,\"Capital?\")\n"),
            std::string::npos)
      << dump.output;

  // Changing A1, which C1 reads, makes C1 calculate again, and in an edit that gives Deferred, not
  // a request.
  RunResult changed = RunCli("edit " + Quoted(answered) + " -o " + Quoted(out) + " set A1 Spain");
  ASSERT_EQ(changed.exitCode, 0) << changed.output;
  dump = RunCli("dump " + Quoted(out));
  EXPECT_NE(dump.output.find("Sheet1\tC1\ttext\tDeferred\tDeferred\t=ASK_LOCAL1("),
            std::string::npos)
      << dump.output;
  EXPECT_EQ(server.Requests().size(), 1u) << "an edit asked a service";
}

// --- The same edits in LibreOffice
// -----------------------------------------------------------------

// A workbook whose formulas refer across sheets, with single cells and ranges that the edits
// below grow, shrink, cut or delete, whole lines, absolute parts and 3-D references.
constexpr const char* kMakePeerBook = R"(import openpyxl, sys
wb = openpyxl.Workbook(); s1 = wb.active; s1.title = 'Sheet1'
s2 = wb.create_sheet('Sheet2'); s3 = wb.create_sheet('Sheet3')
for r in range(1, 13):
    for c in range(1, 7):
        s1.cell(r, c, r * 10 + c)
        s2.cell(r, c, r * 100 + c)
formulas = {s1: {
    'H1': '=SUM(A1:A10)', 'H2': '=A5', 'H3': '=Sheet2!B5+A4', 'H4': '=SUM(A5:A5)',
    'H5': '=SUM(C2:E4)', 'H6': '=SUM(A3:B3)', 'H7': '=$A$2*2', 'H8': '=SUM(Sheet2!A1:E10)',
    'H9': '=C7', 'H10': '=SUM(C1:C3)', 'H11': '=SUM(A4:A6)', 'H12': '=AVERAGE(B2:B3)',
    'I1': '=SUM(A3:A4)', 'I2': '=A10+Sheet1!B2', 'I3': '=SUM(B5:D6)', 'I4': '=SUM($B$2:$D$9)',
    'I5': '=A$5+$B6', 'I6': '=SUM(A:A)', 'I7': '=SUM(C:C)', 'I8': '=SUM(5:5)', 'I9': '=SUM(2:3)',
    'I10': '=Sheet2!C3', 'I11': '=SUM(Sheet2!B2:B8)', 'I12': '=SUM(A5:C6)',
    'J1': '=SUM(A3:A5)', 'J2': '=SUM(A5:A8)', 'J3': '=SUM(A1:A2)', 'J4': '=SUM(B1:C1)',
    'J5': '=SUM(C1:D1)', 'J6': '=SUM(A1:B1)', 'J7': '=COUNT(A4:A4,A6)', 'J8': '=SUM(D2:F2)',
  }, s2: {
    'H1': '=SUM(Sheet1!A2:C8)', 'H2': '=Sheet1!A5', 'H3': '=Sheet1!C3*B3',
    'H4': '=SUM(Sheet1!A1:A10)+SUM(A1:A10)', 'H5': '=SUM(Sheet1!B5:D5)', 'H6': '=Sheet1!H1',
    'H7': '=SUM(Sheet1!C:C)', 'H8': '=SUM(Sheet1!2:2)', 'H9': '=Sheet1!$B$4+Sheet1!C$4',
    'H10': '=SUM(Sheet1!A4:B6)', 'H11': '=SUM(Sheet1!C3:D3)', 'H12': '=Sheet1!F12',
    'I1': '=A5', 'I2': '=SUM(B2:B6)', 'I3': '=C3+Sheet1!C3', 'I4': '=SUM(A1:F1)',
  }, s3: {
    'A1': '=SUM(Sheet1:Sheet2!A2:A6)', 'A2': '=Sheet1!A5+Sheet2!A5', 'A3': '=SUM(Sheet1:Sheet2!B5)',
  }}
for sheet, cells in formulas.items():
    for cell, text in cells.items():
        sheet[cell] = text
wb.save(sys.argv[1])
)";

// Prints every formula of the files: file, sheet, cell and formula text, tab-separated.
constexpr const char* kListFormulas = R"(import openpyxl, sys
for name in sys.argv[1:]:
    for ws in openpyxl.load_workbook(name):
        for row in ws.iter_rows():
            for c in row:
                if isinstance(c.value, str) and c.value.startswith('='):
                    print('\t'.join((name, ws.title, c.coordinate, c.value)))
)";

// Runs one job per edit list: "IN>OUT>EDITS|..." with EDITS "Sheet,ir|dr|ic|dc,index,count;...".
constexpr const char* kLibreOfficeMacro = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE script:module PUBLIC "-//OpenOffice.org//DTD OfficeDocument 1.0//EN" "module.dtd">
<script:module xmlns:script="http://openoffice.org/2000/script" script:name="Module1" script:language="StarBasic">
Sub EditBooks(jobs As String)
  On Error Goto Done
  For Each job In Split(jobs, &quot;|&quot;)
    p = Split(job, &quot;&gt;&quot;)
    EditBook(p(0), p(1), p(2))
  Next job
Done:
  StarDesktop.terminate()
End Sub

Sub EditBook(inUrl As String, outUrl As String, edits As String)
  Dim load(0) As New com.sun.star.beans.PropertyValue
  load(0).Name = &quot;Hidden&quot;
  load(0).Value = True
  doc = StarDesktop.loadComponentFromURL(inUrl, &quot;_blank&quot;, 0, load())
  For Each edit In Split(edits, &quot;;&quot;)
    e = Split(edit, &quot;,&quot;)
    sheet = doc.Sheets.getByName(e(0))
    Select Case e(1)
      Case &quot;ir&quot; : sheet.Rows.insertByIndex(CLng(e(2)), CLng(e(3)))
      Case &quot;dr&quot; : sheet.Rows.removeByIndex(CLng(e(2)), CLng(e(3)))
      Case &quot;ic&quot; : sheet.Columns.insertByIndex(CLng(e(2)), CLng(e(3)))
      Case &quot;dc&quot; : sheet.Columns.removeByIndex(CLng(e(2)), CLng(e(3)))
    End Select
  Next edit
  Dim store(0) As New com.sun.star.beans.PropertyValue
  store(0).Name = &quot;FilterName&quot;
  store(0).Value = &quot;Calc MS Excel 2007 XML&quot;
  doc.storeToURL(outUrl, store())
  doc.close(True)
End Sub
</script:module>
)";

// One line action of a scenario, handed once to the CLI and once to the macro.
struct TLineEdit {
  const char* Action;  // insert-rows, delete-rows, insert-cols, delete-cols
  const char* Where;   // ROW or COL as the command line takes it
  // Number of rows or columns, 1 or more.
  uint32_t Count;
};

// A named list of line actions, all on one sheet.
struct TPeerScenario {
  const char* Name;
  const char* Sheet;
  std::vector<TLineEdit> Edits;
};

// Builds the CLI words, for example --sheet Sheet1 insert-rows 3 2 for a scenario that inserts two
// rows at row 3.
std::string CliActions(const TPeerScenario& s) {
  std::string args = std::string("--sheet ") + s.Sheet;
  for (const TLineEdit& e : s.Edits) args += fmt::format(" {} {} {}", e.Action, e.Where, e.Count);
  return args;
}

// Builds the macro's edit list, with sheet, code, zero-based index and count per edit, joined by
// semicolons: the scenario above becomes Sheet1,ir,2,2, since ROW counts from 1 and the macro
// passes the index straight to insertByIndex.
std::string LibreOfficeEdits(const TPeerScenario& s) {
  std::string edits;
  for (const TLineEdit& e : s.Edits) {
    const std::string action = e.Action;
    const bool isRow = action.ends_with("rows");
    uint32_t index = 0;
    if (isRow)
      index = static_cast<uint32_t>(std::stoul(e.Where)) - 1;
    else
      cellora::ParseCellColString(e.Where, index);
    if (!edits.empty()) edits += ";";
    // The code is the action's first letter, i or d, followed by r or c.
    edits += fmt::format("{},{}{},{},{}", s.Sheet, action[0], isRow ? 'r' : 'c', index, e.Count);
  }
  return edits;
}

// Forms that differ without meaning anything different: we spell whole columns and rows out as
// the cells they cover (A$1:A$1048576, $A2:$XFD3), LibreOffice writes a 3-D single cell as a
// range of one cell (Sheet1:Sheet2!B5:B5).
std::string Normalized(std::string formula) {
  static const std::regex wholeCols(R"((\$?[A-Z]{1,3})\$1:(\$?[A-Z]{1,3})\$1048576)");
  static const std::regex wholeRows(R"(\$A(\$?[0-9]+):\$XFD(\$?[0-9]+))");
  static const std::regex oneCellRange(R"(!(\$?[A-Z]{1,3}\$?[0-9]+):\1\b)");
  // For example, A$1:A$1048576 becomes A:A, $A2:$XFD3 becomes 2:3, and Sheet1:Sheet2!B5:B5 becomes
  // Sheet1:Sheet2!B5; the \b keeps !B5:B50 as it is.
  formula = std::regex_replace(formula, wholeCols, "$1:$2");
  formula = std::regex_replace(formula, wholeRows, "$1:$2");
  return std::regex_replace(formula, oneCellRange, "!$1");
}

TEST_F(CliEdit, InsertAndDeleteKeepTheReferencesLibreOfficeKeeps) {
  // Skipped rather than failed when soffice, or python3 with openpyxl, is missing, since they make
  // the input and the expected references.
  if (std::system("command -v soffice >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "soffice is not installed";
  const std::string book = Path("peer.xlsx");
  std::ofstream(Path("make_peer.py")) << kMakePeerBook;
  if (std::system(
          ("/usr/bin/python3 " + Quoted(Path("make_peer.py")) + " " + Quoted(book)).c_str()) != 0)
    GTEST_SKIP() << "python3-openpyxl is not installed";

  // Each scenario runs on the same peer book, once through the CLI and once through the macro; all
  // chains four edits in order.
  const std::vector<TPeerScenario> scenarios = {
      {"insert-rows", "Sheet1", {{"insert-rows", "3", 2}}},
      {"delete-rows", "Sheet1", {{"delete-rows", "5", 1}}},
      {"insert-cols", "Sheet1", {{"insert-cols", "B", 1}}},
      {"delete-cols", "Sheet1", {{"delete-cols", "C", 1}}},
      {"delete-rows-3", "Sheet1", {{"delete-rows", "4", 3}}},
      {"delete-rows-sheet2", "Sheet2", {{"delete-rows", "2", 2}}},
      {"insert-cols-sheet2", "Sheet2", {{"insert-cols", "A", 2}}},
      {"all",
       "Sheet1",
       {{"insert-rows", "3", 2},
        {"delete-rows", "5", 1},
        {"insert-cols", "B", 1},
        {"delete-cols", "C", 1}}},
  };
  // Where the two differ by design (docs/compat.md): a 3-D reference follows inserts and deletes
  // on its first and its last sheet; LibreOffice leaves a 3-D single cell where it was (unless
  // its row is deleted) and a 3-D range where it was when columns are inserted.
  struct TDifference {
    std::string Scenario, Sheet, Cell, Ours, LibreOffice;
  };
  // A listed difference becomes the expected formula for that cell, after a check that LibreOffice
  // still writes the listed form.
  const std::vector<TDifference> differences = {
      {"insert-rows", "Sheet3", "A3", "=SUM(Sheet1:Sheet2!B7)", "=SUM(Sheet1:Sheet2!B5)"},
      {"insert-cols", "Sheet3", "A3", "=SUM(Sheet1:Sheet2!C5)", "=SUM(Sheet1:Sheet2!B5)"},
      {"delete-rows-sheet2", "Sheet3", "A3", "=SUM(Sheet1:Sheet2!B3)", "=SUM(Sheet1:Sheet2!B5)"},
      {"insert-cols-sheet2", "Sheet3", "A1", "=SUM(Sheet1:Sheet2!C2:C6)",
       "=SUM(Sheet1:Sheet2!A2:A6)"},
      {"insert-cols-sheet2", "Sheet3", "A3", "=SUM(Sheet1:Sheet2!D5)", "=SUM(Sheet1:Sheet2!B5)"},
  };

  // Ours.
  std::vector<std::string> files;
  for (const TPeerScenario& s : scenarios) {
    const std::string out = Path(std::string("ours-") + s.Name + ".xlsx");
    // One CLI run per scenario writes our result.
    RunResult r = RunCli("edit " + Quoted(book) + " -o " + Quoted(out) + " " + CliActions(s));
    ASSERT_EQ(r.exitCode, 0) << s.Name << ": " << r.output;
    files.push_back(out);
  }

  // LibreOffice's: one run of a Basic macro in a private profile does every scenario.
  const std::string profile = Path("lo-profile");
  const std::string soffice =
      "timeout 300 soffice --headless --norestore -env:UserInstallation=file://" + profile;
  // A first start with the private profile only creates it, so that Module1.xba exists to be
  // overwritten with the macro below.
  ASSERT_EQ(std::system((soffice + " --terminate_after_init >/dev/null 2>&1").c_str()), 0);
  const std::filesystem::path module =
      std::filesystem::path(profile) / "user/basic/Standard/Module1.xba";
  if (!std::filesystem::exists(module)) GTEST_SKIP() << "LibreOffice Basic is not installed";
  std::ofstream(module, std::ios::binary | std::ios::trunc) << kLibreOfficeMacro;
  std::string jobs;
  for (const TPeerScenario& s : scenarios) {
    if (!jobs.empty()) jobs += "|";
    // Jobs are joined by |, and each is in, out and edits joined by >, as EditBooks splits them;
    // paths go in as file URLs.
    jobs += "file://" + book + ">file://" + Path(std::string("lo-") + s.Name + ".xlsx") + ">" +
            LibreOfficeEdits(s);
  }
  // The macro URL carries the whole job list as its string argument; one soffice run does every
  // scenario and then terminates.
  const std::string macro = "'macro:///Standard.Module1.EditBooks(\"" + jobs + "\")'";
  ASSERT_EQ(std::system((soffice + " " + macro + " >/dev/null 2>&1").c_str()), 0);
  for (const TPeerScenario& s : scenarios) {
    const std::string out = Path(std::string("lo-") + s.Name + ".xlsx");
    // A missing output means the macro stopped early, since its error handler jumps straight to
    // terminating LibreOffice.
    ASSERT_TRUE(std::filesystem::exists(out)) << "LibreOffice did not do " << s.Name;
    files.push_back(out);
  }

  // Every formula of every file, as written.
  std::string list = Path("formulas.tsv");
  std::ofstream(Path("list.py")) << kListFormulas;
  std::string command = "/usr/bin/python3 " + Quoted(Path("list.py"));
  for (const std::string& f : files) command += " " + Quoted(f);
  // The Python script lists every formula of every file, ours and LibreOffice's, as file, sheet,
  // cell and text.
  ASSERT_EQ(std::system((command + " > " + Quoted(list)).c_str()), 0);
  std::map<std::string, std::map<std::string, std::string>> formulas;  // file -> sheet!cell -> text
  std::ifstream in(list);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> parts;
    std::stringstream fields(line);
    for (std::string part; std::getline(fields, part, '\t');) parts.push_back(part);
    ASSERT_EQ(parts.size(), 4u) << line;
    // Keyed by file, then sheet!cell, with the text normalized so spelling differences alone do
    // not count.
    formulas[parts[0]][parts[1] + "!" + parts[2]] = Normalized(parts[3]);
  }

  // Compared scenario by scenario, both ways: formulas LibreOffice has that we lack, then each of
  // ours against its expected text.
  for (const TPeerScenario& s : scenarios) {
    SCOPED_TRACE(std::string(s.Name) + ": " + CliActions(s));
    auto& ours = formulas[Path(std::string("ours-") + s.Name + ".xlsx")];
    auto& theirs = formulas[Path(std::string("lo-") + s.Name + ".xlsx")];
    ASSERT_FALSE(ours.empty());
    // Every LibreOffice formula cell must also hold a formula in ours.
    for (const auto& [cell, text] : theirs)
      EXPECT_TRUE(ours.contains(cell)) << "LibreOffice has a formula in " << cell << ": " << text;
    for (const auto& [cell, text] : ours) {
      SCOPED_TRACE(cell);
      // theirs[cell] yields an empty text for a cell only we have, so such a formula fails the
      // comparison.
      std::string expected = theirs[cell];
      for (const TDifference& d : differences) {
        if (d.Scenario == s.Name && d.Sheet + "!" + d.Cell == cell) {
          EXPECT_EQ(expected, d.LibreOffice) << "LibreOffice no longer differs here";
          expected = d.Ours;
        }
      }
      EXPECT_EQ(text, expected);
    }
  }
}

}  // namespace
