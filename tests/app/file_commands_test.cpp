/*
 * Tests the main form's file commands: open, save, Save As, export, command-line opening, dropped
 * files, the recent-files menu and the unsaved-changes questions. TDialogScript replaces the
 * form's Dialogs callbacks with queues of prepared answers and records every request. Each test
 * therefore pushes the answers it expects before running a command and checks the recorded
 * requests afterwards; an unexpected dialog fails the test and gets a cancelling answer.
 * FileCommandsTest adds helpers that write files into the fixture's temporary folder and map
 * format identifiers to the one-based filter entries that the dialogs and the Accept methods use
 * to choose a format. Outcomes are checked through the workbook, the window title, the bytes on
 * disk and the recent-files list.
 */
#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <gtest/gtest.h>

#include <deque>

#include "../core/formats/ods/ods_test_util.h"
#include "app_test_support.h"
#include "base/exceptions.h"
#include "controls/workbook_source.h"
#include "controls/worksheet_grid.h"
#include "formats/registry.h"
#include "formats/workbook_io.h"
#include "main_form.h"
#include "model/worksheet.h"
#include "mru_menu_manager.h"

namespace cellora::app::test {
namespace {

// Scripted answers for the dialogs and questions of one main window.
struct TDialogScript {
  // Answers for file dialogs, consumed front first, one per dialog shown.
  std::deque<TFileDialogResult> Results;
  // A copy of every file-dialog request, kept so tests can check its title, filter, folder, file
  // name and entry.
  std::vector<TFileDialogRequest> Requests;
  std::deque<TSaveChangesAnswer> SaveAnswers;
  // Counts every unsaved-changes question, including unexpected ones that got no prepared answer.
  int SaveQuestions = 0;
  std::deque<bool> YesNo;
  // The text of every yes/no question, including unexpected ones.
  QStringList YesNoTexts;

  // The lambdas capture this, so the script must stay alive for as long as the form may show a
  // dialog.
  void Install(TMainForm& form) {
    form.Dialogs.Run = [this](QWidget*, const TFileDialogRequest& request) {
      Requests.push_back(request);
      if (Results.empty()) {
        ADD_FAILURE() << "unexpected file dialog: " << request.Title.toStdString();
        // A default-constructed result is returned after the failure is recorded, so the command
        // under test still goes on.
        return TFileDialogResult{};
      }
      TFileDialogResult result = Results.front();
      Results.pop_front();
      return result;
    };
    form.Dialogs.AskSaveChanges = [this](QWidget*, const QString&) {
      ++SaveQuestions;
      if (SaveAnswers.empty()) {
        ADD_FAILURE() << "unexpected question about unsaved changes";
        // Cancel is the answer that neither saves nor discards, so an unexpected question loses no
        // data.
        return scaCancel;
      }
      TSaveChangesAnswer answer = SaveAnswers.front();
      SaveAnswers.pop_front();
      return answer;
    };
    form.Dialogs.AskYesNo = [this](QWidget*, const QString& text) {
      YesNoTexts << text;
      if (YesNo.empty()) {
        ADD_FAILURE() << "unexpected question: " << text.toStdString();
        return false;
      }
      bool answer = YesNo.front();
      YesNo.pop_front();
      return answer;
    };
  }
};

class FileCommandsTest : public TAppTest {
 protected:
  QString Path(const QString& name) const { return QDir(dir_.path()).filePath(name); }

  QString WriteText(const QString& name, const QByteArray& content) const {
    const QString path = Path(name);
    QFile file(path);
    // EXPECT is used because an ASSERT macro cannot be used in a function that returns a value.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    return path;
  }

  static QByteArray ReadBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  // Writes a workbook with `sheets` sheets ("S1"...) and the number i+1 in A1 of sheet i.
  static void WriteWorkbookFile(const QString& path, TsSpreadFormatID format, int sheets = 1) {
    TsWorkbook book;
    for (int i = 0; i < sheets; ++i)
      book.AddWorksheet("S" + std::to_string(i + 1))->WriteNumber(0, 0, i + 1);
    WriteToFile(book, path.toStdString(), format, true);
  }

  // Returns the position in SaveFormatIDs plus one, because filter entries are one-based; 0 means
  // the format is not offered. For example, sfOOXML, which is first, gives entry 1.
  static int SaveEntry(const TMainForm& form, TsSpreadFormatID id) {
    for (size_t i = 0; i < form.SaveFormatIDs.size(); ++i)
      if (form.SaveFormatIDs[i] == id) return static_cast<int>(i) + 1;
    return 0;
  }

  // Adds 3 because the open filter starts with two combined entries ("All spreadsheet files" and
  // "All Excel files") before the per-format ones. The first identifier, sfidOOXML_Crypto, is
  // therefore entry 3, and entry 1 means format detection.
  static int OpenEntry(const TMainForm& form, TsSpreadFormatID id) {
    for (size_t i = 0; i < form.OpenFormatIDs.size(); ++i)
      if (form.OpenFormatIDs[i] == id) return static_cast<int>(i) + 3;
    return 0;
  }

  static std::string CellText(const TMainForm& form, uint32_t row, uint32_t col) {
    return form.WorkbookSource->Worksheet()->ReadAsText(row, col);
  }

  bool HasMessage(TMessageKind kind, const QString& part) const {
    for (const TRecordedMessage& m : messages_)
      if (m.Kind == kind && m.Text.contains(part)) return true;
    return false;
  }

  TDialogScript script_;
};

// Filters alternate description and pattern separated by '|', so splitting gives pairs.
QStringList Entries(const QString& filter) { return filter.split(QLatin1Char('|')); }

TEST_F(FileCommandsTest, FilterEntriesMatchTheirFormatIdentifiers) {
  TMainForm form;
  const QStringList open = Entries(form.OpenFilter);
  const QStringList save = Entries(form.SaveFilter);
  ASSERT_EQ(open.size() % 2, 0);
  ASSERT_EQ(save.size() % 2, 0);
  // The open filter has two more pairs than it has format identifiers: the combined entries at its
  // front.
  ASSERT_EQ(static_cast<size_t>(open.size() / 2), form.OpenFormatIDs.size() + 2);
  ASSERT_EQ(static_cast<size_t>(save.size() / 2), form.SaveFormatIDs.size());
  EXPECT_EQ(open[0], QStringLiteral("All spreadsheet files"));
  EXPECT_TRUE(open[1].startsWith(QStringLiteral("*.xlsx;*.xlsm;*.xls;"))) << open[1].toStdString();
  EXPECT_EQ(open[2], QStringLiteral("All Excel files (*.xls;*.xlsx;*.xlsm)"));
  EXPECT_EQ(open[3], QStringLiteral("*.xls;*.xlsx;*.xlsm"));
  EXPECT_EQ(save.mid(0, 4), (QStringList{"Excel 2007+ XML files (*.xlsx;*.xlsm)", "*.xlsx;*.xlsm",
                                         "Excel 97-2003 files (*.xls)", "*.xls"}));
  // Every entry names the format its identifier stands for.
  for (size_t i = 0; i < form.SaveFormatIDs.size(); ++i) {
    SCOPED_TRACE(save[static_cast<qsizetype>(2 * i)].toStdString());
    EXPECT_TRUE(save[static_cast<qsizetype>(2 * i)].startsWith(QString::fromStdString(FormatNameOf(form.SaveFormatIDs[i]))));
    EXPECT_NE(WriterClassOf(form.SaveFormatIDs[i]), nullptr);
  }
  for (size_t i = 0; i < form.OpenFormatIDs.size(); ++i) {
    // The offset of 4 skips the four strings of the two combined pairs.
    SCOPED_TRACE(open[static_cast<qsizetype>(2 * i + 4)].toStdString() + " / " + FormatNameOf(form.OpenFormatIDs[i]));
    EXPECT_TRUE(open[static_cast<qsizetype>(2 * i + 4)].startsWith(
        QString::fromStdString(FormatNameOf(form.OpenFormatIDs[i]))));
    EXPECT_NE(ReaderClassOf(form.OpenFormatIDs[i]), nullptr);
  }
  // Opening with an XLSX entry uses the reader that also decrypts.
  EXPECT_EQ(form.OpenFormatIDs.front(), sfidOOXML_Crypto);
  // Plain sfOOXML is not offered for opening, since the XLSX entry uses the crypto reader instead.
  EXPECT_EQ(std::count(form.OpenFormatIDs.begin(), form.OpenFormatIDs.end(), TsSpreadFormatID(sfOOXML)), 0);
  EXPECT_EQ(form.SaveFormatIDs.front(), TsSpreadFormatID(sfOOXML));
  EXPECT_EQ(form.SaveFormatIDs[1], TsSpreadFormatID(sfExcel8));
  // QtNameFilters turns the pipe form into Qt name filters. It separates patterns with spaces
  // inside parentheses and rewrites a parenthesized list already in the description instead of
  // appending a second one.
  EXPECT_EQ(QtNameFilters(QStringLiteral("Excel 2007+ XML files (*.xlsx;*.xlsm)|*.xlsx;*.xlsm|All|*.a;*.b")),
            (QStringList{"Excel 2007+ XML files (*.xlsx *.xlsm)", "All (*.a *.b)"}));
}

TEST_F(FileCommandsTest, OpensWithDetectionOrWithTheChosenEntrysFormat) {
  TMainForm form;
  script_.Install(form);
  // The content is semicolon-separated with CRLF line ends, so cell (1,1) holds 4 and dialog entry
  // 1 chooses detection.
  const QString csvText = WriteText(QStringLiteral("data.txt"), "1;2\r\n3;4\r\n");
  script_.Results.push_back({true, csvText, 1});
  form.AcFileOpenExecute();
  ASSERT_EQ(script_.Requests.size(), 1u);
  EXPECT_FALSE(script_.Requests[0].Save);
  EXPECT_EQ(script_.Requests[0].Filter, form.OpenFilter);
  EXPECT_TRUE(form.WorkbookSource->AutoDetectFormat);
  EXPECT_EQ(CellText(form, 1, 1), "4");
  // The title is the program name, the quoted path and the technical format name in brackets.
  EXPECT_EQ(form.windowTitle(), QStringLiteral("cellora - \"%1\" [CSV]").arg(csvText));

  // Forced CSV reads a file whatever its extension says.
  const QString disguised = WriteText(QStringLiteral("disguised.xlsx"), "5;6\r\n");
  // Forcing the CSV entry turns detection off and reads the file despite its .xlsx extension.
  form.AcFileOpenAccept(disguised, OpenEntry(form, sfCSV));
  EXPECT_FALSE(form.WorkbookSource->AutoDetectFormat);
  EXPECT_EQ(form.WorkbookSource->FileFormatID, TsSpreadFormatID(sfCSV));
  EXPECT_EQ(CellText(form, 0, 1), "6");
  EXPECT_EQ(form.windowTitle(), QStringLiteral("cellora - \"%1\" [CSV]").arg(disguised));
}

// Every kind of failed open must leave the earlier workbook object, its file name, format,
// options, title and content unchanged, with Loading cleared and the recent list untouched.
TEST_F(FileCommandsTest, AFailedOpenLeavesTheWorkbookItsNameOptionsAndTitle) {
  TMainForm form;
  const QString good = WriteText(QStringLiteral("good.csv"), "7;8\r\n");
  form.WorkbookSource->AutoDetectFormat = true;
  form.OpenSpreadsheetFile(good);
  TsWorkbook* book = form.WorkbookSource->Workbook();
  // The options are changed first, so a reset to default options on a failed open would be
  // noticed.
  book->Options.Exclude(boCalcBeforeSaving);
  const TsWorkbookOptions options = book->Options;
  const QString title = form.windowTitle();
  // The bytes start like a zip package so detection treats the file as one, but the rest is not a
  // valid archive.
  const QString broken = WriteText(QStringLiteral("broken.xlsx"), QByteArray("PK\x03\x04") + " not a package");
  struct TCase {
    const char* Name;
    QString File;
    int Entry;  // 1: detection
  };
  const TCase cases[] = {
      {"damaged package, detected", broken, 1},
      {"missing file", Path(QStringLiteral("missing.csv")), 1},
      {"format forced that cannot read it", good, OpenEntry(form, sfExcel8)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each failure is expected to throw out of AcFileOpenAccept rather than being reported only as
    // a message.
    EXPECT_ANY_THROW(form.AcFileOpenAccept(c.File, c.Entry));
    EXPECT_EQ(form.WorkbookSource->Workbook(), book);
    EXPECT_EQ(book->FileName, good.toStdString());
    EXPECT_EQ(book->FileFormatID, TsSpreadFormatID(sfCSV));
    EXPECT_EQ(book->Options, options);
    EXPECT_EQ(form.windowTitle(), title);
    EXPECT_EQ(CellText(form, 0, 1), "8");
    EXPECT_FALSE(form.Loading);
  }
  // Only the successful open is listed; failed opens add no entry.
  EXPECT_EQ(form.RecentFiles->Files(), QStringList{good});
}

// Reader warnings are delivered as one information message after loading, and not synchronously,
// hence the event processing and the wait.
TEST_F(FileCommandsTest, WhatTheReaderLoggedIsToldAfterOpening) {
  TMainForm form;
  form.WorkbookSource->AutoDetectFormat = true;
  const QString clean = Path(QStringLiteral("clean.ods"));
  WriteWorkbookFile(clean, static_cast<TsSpreadFormatID>(sfOpenDocument));
  form.OpenSpreadsheetFile(clean);
  // Lets any queued message arrive before checking that a clean file produced none.
  QCoreApplication::processEvents();
  EXPECT_TRUE(messages_.empty());
  // A sub-table inside a cell is skipped with a logged warning, while the cell's own paragraph
  // "outer" is kept.
  const QString inner = WriteText(
      QStringLiteral("inner.ods"),
      QByteArray::fromStdString(cellora::testing::MakeOdsPackage(
          {}, "<table:table table:name=\"S\"><table:table-row><table:table-cell office:value-type=\"string\">"
              "<table:table table:name=\"t\" table:is-sub-table=\"true\"><table:table-row><table:table-cell/>"
              "</table:table-row></table:table><text:p>outer</text:p></table:table-cell></table:table-row>"
              "</table:table>")));
  form.OpenSpreadsheetFile(inner);
  EXPECT_EQ(CellText(form, 0, 0), "outer");
  // WaitFor keeps checking until the queued message arrives or it gives up.
  ASSERT_TRUE(WaitFor([this] { return !messages_.empty(); }));
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].Kind, mkInformation);
  EXPECT_TRUE(messages_[0].Text.contains(QStringLiteral("was read with warnings")));
  EXPECT_TRUE(messages_[0].Text.contains(QStringLiteral("cell A1: the table inside the cell was skipped."))) << messages_[0].Text.toStdString();
}

// Deferral being on must not switch off automatic calculation, neither for an opened workbook nor
// for a new one.
TEST_F(FileCommandsTest, OpeningWithDeferralOnKeepsAutomaticCalculation) {
  TMainForm form;
  form.DeferCalculation = true;
  form.WorkbookSource->AutoDetectFormat = true;
  form.OpenSpreadsheetFile(WriteText(QStringLiteral("d.csv"), "1\r\n"));
  TsWorkbook* book = form.WorkbookSource->Workbook();
  EXPECT_TRUE(book->Options.Contains(boAutoCalc));
  // An ordinary formula follows its input while deferral is on.
  TsWorksheet* sheet = form.WorkbookSource->Worksheet();
  sheet->WriteFormula(0, 1, "A1*2");
  sheet->WriteNumber(0, 0, 21);
  // After the input changes, the formula shows 21*2=42 without an explicit recalculation.
  EXPECT_EQ(CellText(form, 0, 1), "42");
  form.AcFileNewExecute();
  EXPECT_TRUE(form.WorkbookSource->Workbook()->Options.Contains(boAutoCalc));
  // A new workbook has no file, so the title is just the program name.
  EXPECT_EQ(form.windowTitle(), QStringLiteral("cellora"));
}

TEST_F(FileCommandsTest, SaveOfANeverSavedWorkbookAsksForANameAndFormat) {
  TMainForm form;
  script_.Install(form);
  form.WorkbookSource->Worksheet()->WriteNumber(0, 0, 42);
  const QString target = Path(QStringLiteral("first.csv"));
  script_.Results.push_back({true, target, SaveEntry(form, sfCSV)});
  EXPECT_TRUE(form.acFileSaveExecute());
  ASSERT_EQ(script_.Requests.size(), 1u);
  // The request title is the Save As action's name.
  EXPECT_EQ(script_.Requests[0].Title, QStringLiteral("AcSaveFileAs"));
  EXPECT_TRUE(script_.Requests[0].Save);
  EXPECT_EQ(ReadBytes(target).trimmed(), QByteArray("42"));
  EXPECT_EQ(form.windowTitle(), QStringLiteral("cellora - \"%1\" [CSV]").arg(target));
  // A successful save clears the modified state and puts the target at the front of the recent
  // list.
  EXPECT_FALSE(form.IsModified());
  EXPECT_EQ(form.RecentFiles->Files(), QStringList{target});

  // A second save needs no dialog: the document's own name and format.
  form.WorkbookSource->Worksheet()->WriteNumber(0, 0, 43);
  EXPECT_TRUE(form.acFileSaveExecute());
  // No second request is recorded: the save uses the stored name and format.
  EXPECT_EQ(script_.Requests.size(), 1u);
  EXPECT_EQ(ReadBytes(target).trimmed(), QByteArray("43"));
}

// Save As writes the format the typed extension names, whatever entry the filter shows; the
// entry decides only for a name without a known extension. The title names what was written.
TEST_F(FileCommandsTest, SaveAsWritesTheFormatOfTheTypedExtension) {
  struct TCase {
    const char* Name;
    TsSpreadFormatID Entry;
    TsSpreadFormatID Written;
    // The technical format name expected in brackets in the title.
    const char* Technical;
  } const cases[] = {
      {"typed.ods", sfOOXML, sfOpenDocument, "ODS"},
      {"typed.xlsx", sfCSV, sfOOXML, "OOXML"},
      {"typed.csv", sfOpenDocument, sfCSV, "CSV"},
      {"typed.txt", sfCSV, sfCSV, "CSV"},
      {"no_extension", sfOpenDocument, sfOpenDocument, "ODS"},
      {"unknown.abc", sfOOXML, sfOOXML, "OOXML"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TMainForm form;
    script_.Install(form);
    form.WorkbookSource->Worksheet()->WriteNumber(0, 0, 7);
    const QString target = Path(QString::fromLatin1(c.Name));
    // AcFileSaveAsAccept returns true when the file was written.
    ASSERT_TRUE(form.AcFileSaveAsAccept(target, SaveEntry(form, c.Entry)));
    const TsWorkbook* book = form.WorkbookSource->Workbook();
    EXPECT_EQ(book->FileFormatID, c.Written);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("cellora - \"%1\" [%2]").arg(target, QString::fromLatin1(c.Technical)));
    // The preselected save entry follows the format actually written, so the next Save As offers
    // it.
    EXPECT_EQ(form.SaveDialogFilterIndex, SaveEntry(form, c.Written));
    TsWorkbook reread;
    ReadFromFile(reread, target.toStdString(), c.Written);
    EXPECT_EQ(reread.GetFirstWorksheet()->ReadAsText(0, 0), "7");
  }
}

// Saving an opened ODS file writes ODS again without a dialog, even though the Save As dialog's
// first entry is XLSX.
TEST_F(FileCommandsTest, SaveKeepsTheDocumentsOwnFormat) {
  const QString ods = Path(QStringLiteral("kept.ods"));
  WriteWorkbookFile(ods, sfOpenDocument);
  TMainForm form;
  script_.Install(form);
  form.WorkbookSource->AutoDetectFormat = true;
  form.OpenSpreadsheetFile(ods);
  EXPECT_EQ(form.SaveDialogFilterIndex, 1) << "the save-as dialog still has its first (XLSX) entry";
  form.WorkbookSource->Worksheet()->WriteNumber(0, 0, 99);
  EXPECT_TRUE(form.acFileSaveExecute());
  EXPECT_TRUE(script_.Requests.empty());
  TsWorkbook reread;
  // No format is given, so the reread detects the format, which confirms the file on disk really
  // is ODS.
  ReadFromFile(reread, ods.toStdString());
  EXPECT_EQ(reread.FileFormatID, TsSpreadFormatID(sfOpenDocument));
  EXPECT_EQ(reread.GetFirstWorksheet()->ReadAsText(0, 0), "99");
}

// Save falls back to the Save As dialog whenever the document's recorded format cannot be written
// through the save list; the old file is left as it was and the workbook is rebound to the new
// target.
TEST_F(FileCommandsTest, SaveFallsBackToSaveAsWhenTheDocumentsFormatCannotBeWritten) {
  struct TCase {
    const char* Name;
    TsSpreadFormatID Format;
  };
  const TCase cases[] = {{"format without writer", sfWikiTable_Pipes},
                         {"writer not provided", sfExcel8},
                         {"unknown format", sfidUnknown}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TMainForm form;
    TDialogScript script;
    script.Install(form);
    const QString old = WriteText(QStringLiteral("old.bin"), "untouched");
    TsWorkbook* book = form.WorkbookSource->Workbook();
    book->FileName = old.toStdString();
    book->FileFormatID = c.Format;
    const QString target = Path(QStringLiteral("fallback.csv"));
    // The target is removed first, so isFile proves that this iteration wrote it.
    QFile::remove(target);
    script.Results.push_back({true, target, SaveEntry(form, sfCSV)});
    EXPECT_TRUE(form.acFileSaveExecute());
    ASSERT_EQ(script.Requests.size(), 1u);
    EXPECT_EQ(script.Requests[0].Title, QStringLiteral("AcSaveFileAs"));
    EXPECT_TRUE(QFileInfo(target).isFile());
    EXPECT_EQ(ReadBytes(old), QByteArray("untouched"));
    EXPECT_EQ(book->FileName, target.toStdString());
  }
}

TEST_F(FileCommandsTest, TheXlsxEntryOpensPlainPackages) {
  const QString xlsx = Path(QStringLiteral("plain.xlsx"));
  WriteWorkbookFile(xlsx, sfOOXML);
  TMainForm form;
  // Entry 3 is the first per-format open entry, sfidOOXML_Crypto, which also reads packages that
  // are not encrypted; the title still shows OOXML.
  form.AcFileOpenAccept(xlsx, 3);
  EXPECT_EQ(form.WorkbookSource->FileFormatID, sfidOOXML_Crypto);
  EXPECT_EQ(CellText(form, 0, 0), "1");
  EXPECT_EQ(form.windowTitle(), QStringLiteral("cellora - \"%1\" [OOXML]").arg(xlsx));
  // Saving writes XLSX again.
  TDialogScript script;
  script.Install(form);
  form.WorkbookSource->Worksheet()->WriteNumber(0, 0, 3);
  // A document read through the crypto reader is saved back as plain XLSX without a dialog.
  EXPECT_TRUE(form.acFileSaveExecute());
  EXPECT_TRUE(script.Requests.empty());
  TsWorkbook reread;
  ReadFromFile(reread, xlsx.toStdString(), TsSpreadFormatID(sfOOXML));
  EXPECT_EQ(reread.GetFirstWorksheet()->ReadAsText(0, 0), "3");
}

TEST_F(FileCommandsTest, SaveAsPreselectsTheOpenFilesFolderNameAndFormat) {
  TMainForm form;
  script_.Install(form);
  const QString csv = WriteText(QStringLiteral("table.csv"), "1\r\n");
  form.WorkbookSource->AutoDetectFormat = true;
  form.OpenSpreadsheetFile(csv);
  const QString copy = Path(QStringLiteral("copy.csv"));
  script_.Results.push_back({true, copy, SaveEntry(form, sfCSV)});
  EXPECT_TRUE(form.AcFileSaveAsExecute());
  ASSERT_EQ(script_.Requests.size(), 1u);
  const TFileDialogRequest& request = script_.Requests[0];
  EXPECT_EQ(request.Folder, QFileInfo(csv).absolutePath());
  EXPECT_EQ(request.FileName, QStringLiteral("table.csv"));
  EXPECT_EQ(request.FilterIndex, SaveEntry(form, sfCSV));
  // TypeChange is the callback that rewrites the proposed file name when the user picks another
  // filter entry in the dialog.
  ASSERT_TRUE(request.TypeChange);
  EXPECT_EQ(request.TypeChange(QStringLiteral("table.csv"), SaveEntry(form, sfOpenDocument)),
            QStringLiteral("table.ods"));
  EXPECT_EQ(form.windowTitle(), QStringLiteral("cellora - \"%1\" [CSV]").arg(copy));

  struct TCase {
    const char* Name;
    const char* Expected;
  };
  // Only the last extension is replaced, a dot in a folder name is not treated as an extension,
  // and a name without an extension gets one appended. For example, "a.b.xlsx" becomes "a.b.ods"
  // and "dir.v2/file" becomes "dir.v2/file.ods".
  const TCase cases[] = {{"book.csv", "book.ods"}, {"noext", "noext.ods"}, {"dir.v2/file", "dir.v2/file.ods"},
                         {"a.b.xlsx", "a.b.ods"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(form.TSaveDialogTypeChange(QString::fromUtf8(c.Name), SaveEntry(form, sfOpenDocument)),
              QString::fromUtf8(c.Expected));
  }
}

TEST_F(FileCommandsTest, AFailedSaveLeavesTheWorkbookAndTheOldFile) {
  TMainForm form;
  script_.Install(form);
  const QString csv = WriteText(QStringLiteral("keep.csv"), "1\r\n");
  form.WorkbookSource->AutoDetectFormat = true;
  form.OpenSpreadsheetFile(csv);
  form.WorkbookSource->Worksheet()->WriteNumber(0, 0, 2);
  const QString title = form.windowTitle();
  // The target's folder is a file: nothing can be written there.
  WriteText(QStringLiteral("notafolder"), "x");
  const QString impossible = Path(QStringLiteral("notafolder/keep.csv"));
  try {
    form.AcFileSaveAsAccept(impossible, SaveEntry(form, sfCSV));
    ADD_FAILURE() << "the save should fail";
  } catch (const std::exception& e) {
    // The exception's message must name the target path.
    EXPECT_TRUE(QString::fromUtf8(e.what()).contains(impossible)) << e.what();
  }
  TsWorkbook* book = form.WorkbookSource->Workbook();
  EXPECT_EQ(book->FileName, csv.toStdString());
  EXPECT_EQ(book->FileFormatID, TsSpreadFormatID(sfCSV));
  EXPECT_EQ(form.windowTitle(), title);
  // After the failure the workbook keeps its name, format, title and modified state, and the old
  // file and the recent list are unchanged.
  EXPECT_TRUE(form.IsModified());
  EXPECT_EQ(ReadBytes(csv), QByteArray("1\r\n"));
  EXPECT_EQ(form.RecentFiles->Files(), QStringList{csv});
}

TEST_F(FileCommandsTest, AFailedSaveOverTheOpenFileLeavesItsBytes) {
  const QString xlsx = Path(QStringLiteral("names.xlsx"));
  WriteWorkbookFile(xlsx, sfOOXML);
  const QByteArray before = ReadBytes(xlsx);
  TMainForm form;
  script_.Install(form);
  form.WorkbookSource->AutoDetectFormat = true;
  form.OpenSpreadsheetFile(xlsx);
  // A sheet name longer than the format allows stops the writer before it writes anything.
  form.WorkbookSource->Worksheet()->SetName(std::string(40, 'N'));
  EXPECT_ANY_THROW(form.acFileSaveExecute());
  // The original bytes must be unchanged, not truncated or partly replaced.
  EXPECT_EQ(ReadBytes(xlsx), before);
  EXPECT_EQ(form.WorkbookSource->Workbook()->FileName, xlsx.toStdString());
  EXPECT_TRUE(form.IsModified());
}

// Export writes a copy without rebinding the document. CSV gets displayed values and XLSX keeps
// formulas; replacing an existing export asks first.
TEST_F(FileCommandsTest, ExportWritesDisplayedValuesToCsvAndFormulasToXlsx) {
  TMainForm form;
  script_.Install(form);
  const QString source = WriteText(QStringLiteral("calc.csv"), "2\r\n");
  form.WorkbookSource->AutoDetectFormat = true;
  form.OpenSpreadsheetFile(source);
  TsWorksheet* sheet = form.WorkbookSource->Worksheet();
  // TypeIntoCell enters "=A1*3" as a formula, as typing would, giving 2*3=6.
  TsWorksheetGrid::TypeIntoCell(*form.WorkbookSource, 0, 1, QStringLiteral("=A1*3"));
  sheet->WriteText(0, 2, "text");
  ASSERT_EQ(sheet->ReadAsText(0, 1), "6");
  const QString title = form.windowTitle();

  const QString csv = Path(QStringLiteral("calc-export.csv"));
  script_.Results.push_back({true, csv, SaveEntry(form, sfCSV)});
  form.AcFileExportExecute();
  ASSERT_EQ(script_.Requests.size(), 1u);
  EXPECT_EQ(script_.Requests[0].FilterIndex, SaveEntry(form, sfCSV));
  EXPECT_EQ(script_.Requests[0].DefaultSuffix, QStringLiteral("csv"));
  // The dialog proposes the document's own file name.
  EXPECT_EQ(script_.Requests[0].FileName, QStringLiteral("calc.csv"));
  const QByteArray exported = ReadBytes(csv);
  EXPECT_TRUE(exported.contains("6")) << exported.toStdString();
  // The CSV holds the displayed value 6, not the formula text.
  EXPECT_FALSE(exported.contains("A1")) << exported.toStdString();
  EXPECT_TRUE(HasMessage(mkInformation, QStringLiteral("Document exported successfully to: ") + csv));
  // After exporting, the document's file, title and recent list still refer to the source file.
  EXPECT_EQ(form.WorkbookSource->Workbook()->FileName, source.toStdString());
  EXPECT_EQ(form.windowTitle(), title);
  EXPECT_EQ(form.RecentFiles->Files(), QStringList{source});

  // Replacing an existing export asks first; "No" leaves the old file.
  script_.Results.push_back({true, csv, SaveEntry(form, sfCSV)});
  script_.YesNo.push_back(false);
  sheet->WriteNumber(0, 0, 5);
  form.AcFileExportExecute();
  EXPECT_EQ(ReadBytes(csv), exported);
  script_.Results.push_back({true, csv, SaveEntry(form, sfCSV)});
  script_.YesNo.push_back(true);
  form.AcFileExportExecute();
  // After "Yes" the file is replaced and shows the new value 5*3=15.
  EXPECT_TRUE(ReadBytes(csv).contains("15"));

  const QString xlsx = Path(QStringLiteral("calc-export.xlsx"));
  // ExportWorkbook is called directly with an entry number, so no dialog is involved.
  form.ExportWorkbook(xlsx, SaveEntry(form, sfOOXML));
  TsWorkbook reread;
  // Reading formulas must be switched on, or the reader would keep only the values and the formula
  // check below would fail.
  reread.Options.Include(boReadFormulas);
  ReadFromFile(reread, xlsx.toStdString());
  const TCell* formula = reread.GetFirstWorksheet()->FindCell(0, 1);
  ASSERT_NE(formula, nullptr);
  EXPECT_TRUE(formula->Flags.Contains(cfHasFormula));
  EXPECT_EQ(reread.GetFirstWorksheet()->ReadFormula(formula), "A1*3");
  // The document still belongs to its own file and format.
  EXPECT_EQ(form.WorkbookSource->Workbook()->FileName, source.toStdString());
  EXPECT_EQ(form.WorkbookSource->Workbook()->FileFormatID, TsSpreadFormatID(sfCSV));
  EXPECT_EQ(form.windowTitle(), title);
}

TEST_F(FileCommandsTest, CommandLineCreatesAMissingFile) {
  TMainForm form;
  const QString created = Path(QStringLiteral("created.csv"));
  // The arguments are a file path and a sheet index. A missing file is created with one sheet and
  // opened in the format its extension names.
  form.HandleCommandLine({created, QStringLiteral("0")});
  EXPECT_TRUE(QFileInfo(created).isFile());
  EXPECT_EQ(form.WorkbookSource->Workbook()->GetWorksheetCount(), 1);
  EXPECT_EQ(form.windowTitle(), QStringLiteral("cellora - \"%1\" [CSV]").arg(created));
  EXPECT_TRUE(messages_.empty()) << "index 0 of the created file is valid";

  struct TCase {
    const char* Index;
    bool Error;
  };
  // Integer indices out of range, such as 7 or -1, are ignored silently. Text that is not an
  // integer, such as "two" or "1.5", reports an error, and the first sheet stays selected in every
  // case.
  const TCase cases[] = {{"7", false}, {"-1", false}, {"two", true}, {"1.5", true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Index);
    messages_.clear();
    form.HandleCommandLine({created, QString::fromUtf8(c.Index)});
    EXPECT_EQ(form.WorkbookSource->Worksheet(), form.WorkbookSource->Workbook()->GetFirstWorksheet());
    EXPECT_EQ(HasMessage(mkError, QStringLiteral("is not a valid integer value")), c.Error);
  }
}

TEST_F(FileCommandsTest, CommandLineSelectsTheWorksheetByIndex) {
  const QString file = Path(QStringLiteral("three.ods"));
  WriteWorkbookFile(file, sfOpenDocument, 3);
  TMainForm form;
  // The index is zero-based, so 2 selects the third sheet, "S3".
  form.HandleCommandLine({file, QStringLiteral("2")});
  ASSERT_EQ(form.WorkbookSource->Workbook()->GetWorksheetCount(), 3);
  EXPECT_EQ(form.WorkbookSource->Worksheet()->Name(), "S3");
  form.HandleCommandLine({file, QStringLiteral("3")});
  // Reopening with index 3, which is out of range, leaves the first sheet selected, not the
  // previously selected one.
  EXPECT_EQ(form.WorkbookSource->Worksheet()->Name(), "S1") << "out of range: the first sheet stays selected";
}

TEST_F(FileCommandsTest, DroppingSeveralFilesOpensOnlyTheFirst) {
  TMainForm form;
  const QString a = WriteText(QStringLiteral("a.csv"), "1\r\n");
  const QString b = WriteText(QStringLiteral("b.csv"), "2\r\n");
  const QString c = WriteText(QStringLiteral("c.csv"), "3\r\n");
  // Only the first dropped file is opened, with detection, and only it enters the recent list.
  form.FormDropFiles({a, b, c});
  EXPECT_TRUE(form.WorkbookSource->AutoDetectFormat);
  EXPECT_EQ(CellText(form, 0, 0), "1");
  EXPECT_EQ(form.RecentFiles->Files(), QStringList{a});
}

TEST_F(FileCommandsTest, UnsavedChangesAreQuestionedBeforeTheyAreLost) {
  TMainForm form;
  script_.Install(form);
  form.show();
  EXPECT_FALSE(form.IsModified());
  form.AcFileNewExecute();  // nothing to lose: no question
  EXPECT_EQ(script_.SaveQuestions, 0);

  form.WorkbookSource->Worksheet()->WriteNumber(0, 0, 1);
  EXPECT_TRUE(form.IsModified());
  script_.SaveAnswers.push_back(scaCancel);
  // A cancelled close returns false and keeps the form visible; the configuration is written only
  // when closing goes ahead.
  EXPECT_FALSE(form.close());
  EXPECT_TRUE(form.isVisible());
  EXPECT_FALSE(QFileInfo::exists(configFile_)) << "a cancelled close writes nothing";

  script_.SaveAnswers.push_back(scaCancel);
  form.AcFileNewExecute();
  EXPECT_EQ(form.WorkbookSource->Worksheet()->ReadAsText(0, 0), "1") << "cancelled New keeps the work";

  // "Save" on a never-saved workbook goes through the save-as dialog; cancelling it cancels the close.
  script_.SaveAnswers.push_back(scaSave);
  // A dialog result of false means the Save As dialog was cancelled.
  script_.Results.push_back({false, QString(), 1});
  EXPECT_FALSE(form.close());

  const QString target = Path(QStringLiteral("closing.csv"));
  script_.SaveAnswers.push_back(scaSave);
  script_.Results.push_back({true, target, SaveEntry(form, sfCSV)});
  EXPECT_TRUE(form.close());
  EXPECT_EQ(ReadBytes(target).trimmed(), QByteArray("1"));
  EXPECT_TRUE(QFileInfo::exists(configFile_));
  // The questions were asked at the cancelled close, at the cancelled New and at the last two
  // closes.
  EXPECT_EQ(script_.SaveQuestions, 4);
}

TEST_F(FileCommandsTest, DiscardClosesWithoutSaving) {
  TMainForm form;
  script_.Install(form);
  form.show();
  form.WorkbookSource->Worksheet()->WriteNumber(0, 0, 1);
  script_.SaveAnswers.push_back(scaDiscard);
  EXPECT_TRUE(form.close());
  EXPECT_TRUE(script_.Requests.empty());
}

// The form's own dialogs are left in place here, and they must not block in this test environment.
// The open changes nothing and the close completes without waiting for a question.
TEST_F(FileCommandsTest, WithoutAScreenNoModalQuestionWaits) {
  TMainForm form;  // the standard dialogs
  form.show();
  form.WorkbookSource->Worksheet()->WriteNumber(0, 0, 1);
  form.AcFileOpenExecute();
  EXPECT_EQ(form.WorkbookSource->Worksheet()->ReadAsText(0, 0), "1");
  EXPECT_TRUE(form.close());
}

// Validations, page setup and theme of another program's file are kept when it is saved over;
// saving it in a format that cannot store them asks first, once for each target.
TEST_F(FileCommandsTest, KeptContentStaysAndOtherFormatsAskBeforeLosingIt) {
  // The fixture is copied so that saving over it never changes the test data.
  const QString fixture = QStringLiteral(CELLORA_TEST_DATA_DIR "/app/dropped_content.xlsx");
  const QString xlsx = Path(QStringLiteral("kept.xlsx"));
  ASSERT_TRUE(QFile::copy(fixture, xlsx));
  TMainForm form;
  script_.Install(form);
  form.WorkbookSource->AutoDetectFormat = true;
  form.OpenSpreadsheetFile(xlsx);
  form.WorkbookSource->Worksheet()->WriteNumber(0, 0, 5);
  EXPECT_TRUE(form.acFileSaveExecute());
  // Saving in the same format asks nothing, because that format can store the kept content.
  EXPECT_TRUE(script_.YesNoTexts.isEmpty()) << script_.YesNoTexts.join(QLatin1Char('\n')).toStdString();
  TsWorkbook reread;
  ReadFromFile(reread, xlsx.toStdString());
  EXPECT_EQ(reread.GetFirstWorksheet()->ReadAsNumber(0, 0), 5);
  bool validation = false;
  // Kept.Fragments holds preserved parts by element name; a "dataValidations" fragment shows that
  // the validation survived the save.
  for (const auto& f : reread.GetFirstWorksheet()->Kept.Fragments) validation |= f->Name == "dataValidations";
  EXPECT_TRUE(validation);

  const QString csv = Path(QStringLiteral("kept.csv"));
  script_.YesNo.push_back(false);
  // Answering "No" returns false and writes no file.
  EXPECT_FALSE(form.AcFileSaveAsAccept(csv, SaveEntry(form, sfCSV)));
  ASSERT_EQ(script_.YesNoTexts.size(), 1);
  EXPECT_TRUE(script_.YesNoTexts[0].contains(QStringLiteral("1 data validation"))) << script_.YesNoTexts[0].toStdString();
  EXPECT_TRUE(script_.YesNoTexts[0].contains(QStringLiteral("cannot be stored as"))) << script_.YesNoTexts[0].toStdString();
  EXPECT_FALSE(QFileInfo::exists(csv));
  script_.YesNo.push_back(true);
  EXPECT_TRUE(form.AcFileSaveAsAccept(csv, SaveEntry(form, sfCSV)));
  EXPECT_TRUE(QFileInfo::exists(csv));
  // The question was answered for this target, so saving to it again asks nothing and the count
  // stays at two.
  EXPECT_TRUE(form.acFileSaveExecute()) << "told once: no second question";
  EXPECT_EQ(script_.YesNoTexts.size(), 2);
}

TEST_F(FileCommandsTest, RecentFilesMenuOpensItsEntries) {
  TMainForm form;
  const QString a = WriteText(QStringLiteral("ra.csv"), "1\r\n");
  const QString b = WriteText(QStringLiteral("rb.csv"), "2\r\n");
  form.WorkbookSource->AutoDetectFormat = true;
  form.OpenSpreadsheetFile(a);
  form.OpenSpreadsheetFile(b);
  ASSERT_NE(form.MnuFileReopen, nullptr);
  const QList<QAction*> entries = form.MnuFileReopen->actions();
  ASSERT_EQ(entries.size(), 2);
  // Entries are numbered with accelerators and listed newest first, so the last file opened comes
  // first.
  EXPECT_EQ(entries[0]->text(), QStringLiteral("&1 - ") + b);
  EXPECT_EQ(form.PuRecentFiles->actions().size(), 2);
  form.WorkbookSource->AutoDetectFormat = false;
  // The older entry is triggered with detection switched off; reopening switches it back on and
  // moves that file to the front.
  entries[1]->trigger();
  EXPECT_TRUE(form.WorkbookSource->AutoDetectFormat);
  EXPECT_EQ(CellText(form, 0, 0), "1");
  EXPECT_EQ(form.RecentFiles->Files(), (QStringList{a, b}));

  // The list is written at close into its own section of the configuration file.
  EXPECT_TRUE(form.close());
  TMRUMenuManager reloaded;
  // A fresh manager reading the same file and section proves the list and its capacity of 16 were
  // written at close.
  reloaded.SetStorage(configFile_, QStringLiteral("RecentFiles"));
  EXPECT_EQ(reloaded.Files(), (QStringList{a, b}));
  EXPECT_EQ(reloaded.Capacity(), 16);
}

}  // namespace
}  // namespace cellora::app::test
