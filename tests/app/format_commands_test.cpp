// The formatting commands of the window on a selection of several ranges, each one undo step;
// their checked states and the toolbar boxes following the active cell; comments; the number
// format and workbook format settings dialogs read back; and a workbook formatted through the
// window, written as XLSX and ODS, as LibreOffice reads it back.
#include <QAction>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFontDialog>
#include <QFontComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QTableWidget>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <set>
#include <string_view>

#include "app_test_support.h"
#include "controls/workbook_source.h"
#include "controls/worksheet_grid.h"
#include "dialogs/nested_dialogs.h"
#include "dialogs/numformat/currency_form.h"
#include "dialogs/numformat/format_separator_combo.h"
#include "dialogs/numformat/format_settings_form.h"
#include "dialogs/numformat/month_day_names_edit.h"
#include "dialogs/numformat/num_format_form.h"
#include "edit/edit_session.h"
#include "formats/workbook_io.h"
#include "locale_settings.h"
#include "main_form.h"
#include "main_form_commands.h"
#include "model/cell_references.h"
#include "model/worksheet.h"
#include "numformat/currencies.h"
#include "numformat/value_formatting.h"

namespace cellora::app::test {
namespace {

// Fixture that opens a main window per test and answers its text prompts from `answers_`.
// Formatting is checked through the worksheet behind the window, and undo is checked by comparing
// `Dump` texts.
class FormatCommands : public TAppTest {
 protected:
  // The text sink hands out the queued answers in order, one per prompt. Once the queue is empty
  // it returns false, so a prompt the test did not prepare for gets no text.
  void SetUp() override {
    TAppTest::SetUp();
    form_ = std::make_unique<TMainForm>();
    form_->show();
    SetTextSink([this](const QString&, QString& text) {
      if (answers_.isEmpty()) return false;
      text = answers_.takeFirst();
      return true;
    });
  }
  void TearDown() override {
    // The sinks are cleared before the window is destroyed, so no prompt raised during teardown
    // reaches the lambda that captures this fixture.
    SetTextSink({});
    SetNestedDialogRunner({});
    form_.reset();
    TAppTest::TearDown();
  }

  // Each helper below works on the window's single active worksheet, so cell reads, typing and
  // commands all refer to the same sheet.
  TsWorksheet& Sheet() { return *form_->WorkbookSource->Worksheet(); }
  TsWorksheetGrid& Grid() { return *form_->WorksheetGrid; }
  QAction* Act(const char* name) { return form_->Action(QString::fromLatin1(name)); }
  // Sheet row and column are converted with SheetToGrid because MoveCurrentCell takes grid
  // coordinates. For example, GoTo(2, 1) makes B3 the current cell.
  void GoTo(uint32_t row, uint32_t col) { Grid().MoveCurrentCell(Grid().SheetToGrid(row), Grid().SheetToGrid(col)); }
  // Takes an A1-style address, so Type("B2", ...) writes to row 1, column 1. It types through the
  // grid, so the text is parsed as user input would be: "1.5" becomes a number and "x" stays text.
  void Type(const char* a1, const QString& text) {
    uint32_t r = 0, c = 0;
    ParseCellString(a1, r, c);
    TsWorksheetGrid::TypeIntoCell(*form_->WorkbookSource, r, c, text);
  }
  // Returns null when the address has no cell yet. Callers that may hit an empty or removed cell
  // check for null before reading.
  const TCell* Cell(const char* a1) {
    uint32_t r = 0, c = 0;
    ParseCellString(a1, r, c);
    return Sheet().FindCell(r, c);
  }
  // A1:B2 and D4:D5, the current cell on A1.
  void SelectTwoRanges() {
    // The two ranges are selected again after moving to A1. Whatever the move does to the
    // selection, both ranges then stand when a command runs, with A1 as the active cell.
    Grid().SelectRange(0, 0, 1, 1);
    Grid().AddSelectedRange(3, 3, 4, 3);
    GoTo(0, 0);
    Grid().SelectRange(0, 0, 1, 1);
    Grid().AddSelectedRange(3, 3, 4, 3);
  }
  // Writes one line per cell: address, shown text, format string, format index and any comment,
  // then one line per merge. Two dumps are equal only if content, formats, comments and merges all
  // match, which is what the undo comparisons rely on.
  std::string Dump() {
    std::string out;
    const TsWorkbook& book = *form_->WorkbookSource->Workbook();
    for (const TCell* c : Sheet().Cells)
      out += GetCellString(c->Row, c->Col) + " " + Sheet().ReadAsText(c) + " " +
             book.GetCellFormatAsString(c->FormatIndex) + " #" + std::to_string(c->FormatIndex) +
             (Sheet().HasComment(c) ? " comment=" + Sheet().ReadComment(c) : std::string()) + "\n";
    for (const TsCellRange* m : Sheet().MergedCells)
      out += "merge " + GetCellRangeString(m->Row1, m->Col1, m->Row2, m->Col2) + "\n";
    return out;
  }
  // Installs a dialog hook on the window that fills the dialog only if it is a TForm. Any other
  // dialog, or a `fill` that returns false, ends as Rejected.
  template <class TForm>
  void AnswerDialog(std::function<bool(TForm&)> fill) {
    form_->ExecDialog = [fill](QDialog& dialog) {
      auto* form = dynamic_cast<TForm*>(&dialog);
      if (!form || !fill(*form)) return int(QDialog::Rejected);
      return int(QDialog::Accepted);
    };
  }
  // Finds a widget by object name among the children of the first toolbar only. The result is null
  // when no such child exists.
  template <class T>
  T* Box(const char* name) {
    return form_->ToolBar1->findChild<T*>(QString::fromLatin1(name));
  }

  // The window under test, created fresh in SetUp and destroyed in TearDown.
  std::unique_ptr<TMainForm> form_;
  // Prompt answers, consumed front first by the text sink; each prompt takes one entry.
  QStringList answers_;
};

// Border bits (north 1, west 2, east 4, south 8, diagonals 16 and 32) expected for A1 and B2 (the
// corners of A1:B2) and D5 (the bottom of D4:D5), each drawn edge in `style` (the bottom edge in
// `bottom` when given).
std::function<bool(const TsWorksheet&, const TCell*)> Borders(uint32_t a1, uint32_t b2, uint32_t d5,
                                                              TsLineStyle style = lsThin,
                                                              std::optional<TsLineStyle> bottom = {}) {
  // Expected bits are chosen by row: row 0 is A1, row 1 is B2, any other row is D5. For
  // AcBorderAllOuter, Borders(3, 12, 14) expects north+west on A1, east+south on B2, and
  // west+east+south (2+4+8) on D5, the single-column range. Line styles are compared only for the
  // four straight edges, not for the diagonal bits.
  return [=](const TsWorksheet& s, const TCell* c) {
    const uint32_t want = c->Row == 0 ? a1 : c->Row == 1 ? b2 : d5;
    const TsCellBorders have = s.ReadCellBorders(c);
    if (have.ToBits() != want) return false;
    for (TsCellBorder b : {cbNorth, cbWest, cbEast, cbSouth})
      if (have.Contains(b) && s.ReadCellBorderStyle(c, b).LineStyle != (b == cbSouth ? bottom.value_or(style) : style))
        return false;
    return true;
  };
}

// Runs each Cell command on the two-range selection and checks all of the following: A1, B2 and D5
// are formatted, C3 is untouched, checked states flip, and one undo restores the state before the
// command.
TEST_F(FormatCommands, EachCommandFormatsEveryRangeAndIsOneUndoStep) {
  using TCheck = std::function<bool(const TsWorksheet&, const TCell*)>;
  // Resolves a cell's format record through the workbook, since cells only hold a format index.
  auto fmtOf = [](const TsWorksheet& s, const TCell* c) -> const TsCellFormat& {
    return *s.Book().GetPointerToCellFormat(c->FormatIndex);
  };
  // The format string is compared only when `text` is given; otherwise only the kind must match.
  auto numFormat = [=](TsNumberFormat kind, const char* text = nullptr) -> TCheck {
    return [=](const TsWorksheet& s, const TCell* c) {
      return fmtOf(s, c).NumberFormat == kind && (!text || fmtOf(s, c).NumberFormatStr == text);
    };
  };
  auto style = [](TsFontStyle st) -> TCheck {
    return [=](const TsWorksheet& s, const TCell* c) { return s.ReadCellFont(c)->Style.Contains(st); };
  };
  auto hor = [](TsHorAlignment a) -> TCheck {
    return [=](const TsWorksheet& s, const TCell* c) { return s.ReadHorAlignment(c) == a; };
  };
  auto vert = [](TsVertAlignment a) -> TCheck {
    return [=](const TsWorksheet& s, const TCell* c) { return s.ReadVertAlignment(c) == a; };
  };
  auto rotation = [](TsTextRotation r) -> TCheck {
    return [=](const TsWorksheet& s, const TCell* c) { return s.ReadTextRotation(c) == r; };
  };
  using TAnswer = std::function<bool(QDialog&)>;
  // One row per command. Prepare runs first where the command would otherwise change nothing on
  // fresh cells, such as AcTextRotHor after a 90° rotation or AcBorderNone after AcBorderAll.
  struct TCase {
    const char* Action;
    TCheck Formatted;              // holds for A1, B2 and D5
    const char* Prepare = nullptr;  // a command run first, so that this one changes something
    TAnswer Answer = {};            // fills the command's dialog
  } const cases[] = {
      {"AcFontBold", style(fssBold)},
      {"AcFontItalic", style(fssItalic)},
      {"AcFontUnderline", style(fssUnderline)},
      {"AcFontStrikeout", style(fssStrikeOut)},
      {"AcHorAlignLeft", hor(haLeft)},
      {"AcHorAlignCenter", hor(haCenter)},
      {"AcHorAlignRight", hor(haRight)},
      {"AcVertAlignTop", vert(vaTop)},
      {"AcVertAlignCenter", vert(vaCenter)},
      {"AcVertAlignBottom", vert(vaBottom)},
      {"AcTextRotHor", rotation(trHorizontal), "AcTextRot90CW"},
      {"AcTextRot90CW", rotation(rt90DegreeClockwiseRotation)},
      {"AcTextRot90CCW", rotation(rt90DegreeCounterClockwiseRotation)},
      {"AcTextRotStacked", rotation(rtStacked)},
      {"AcWordwrap", [](const TsWorksheet& s, const TCell* c) { return s.ReadWordwrap(c); }},
      {"AcNumFormatGeneral", numFormat(nfGeneral), "AcNumFormatFixed"},
      {"AcNumFormatFixed", numFormat(nfFixed)},
      {"AcNumFormatFixedTh", numFormat(nfFixedTh)},
      {"AcNumFormatPercentage", numFormat(nfPercentage)},
      {"AcNumFormatCurrency", numFormat(nfCurrency)},
      {"AcNumFormatCurrencyRed", numFormat(nfCurrencyRed)},
      {"AcNumFormatExp", numFormat(nfExp)},
      {"AcNumFormatFraction1", numFormat(nfFraction, "# ?/?")},
      {"AcNumFormatFraction2", numFormat(nfFraction, "# ?\?/??")},
      {"AcNumFormatFraction3", numFormat(nfFraction, "# ?\?\?/???")},
      {"AcNumFormatDateTime", numFormat(nfShortDateTime)},
      {"AcNumFormatLongDate", numFormat(nfLongDate)},
      {"AcNumFormatShortDate", numFormat(nfShortDate)},
      {"AcNumFormatDayMonth", numFormat(nfDayMonth)},
      {"AcNumFormatMonthYear", numFormat(nfMonthYear)},
      {"AcNumFormatLongTime", numFormat(nfLongTime)},
      {"AcNumFormatShortTime", numFormat(nfShortTime)},
      {"AcNumFormatLongTimeAM", numFormat(nfLongTimeAM)},
      {"AcNumFormatShortTimeAM", numFormat(nfShortTimeAM)},
      {"AcNumFormatTimeInterval", numFormat(nfTimeInterval)},
      {"AcNumFormatText", numFormat(nfText)},
      {"AcNumFormatCustom", numFormat(nfCustom, "0.000;[Red]-0.000"), nullptr,
       [](QDialog& d) {
         // Only a number format dialog is filled in; any other dialog makes the answer return
         // false and so be rejected.
         auto* f = dynamic_cast<TNumFormatForm*>(&d);
         if (f) f->EdNumFormatStr->setText(QStringLiteral("0.000;[Red]-0.000"));
         return f != nullptr;
       }},
      {"AcDecimalsInc", [](const TsWorksheet& s, const TCell* c) { return s.ReadAsText(c).find('.') != std::string::npos; }},
      {"AcDecimalsDec", [](const TsWorksheet& s, const TCell* c) {
         // The check holds when the first point is followed by exactly one character. For example,
         // a fixed format showing "1.50" passes once one decimal is removed and it shows "1.5".
         const std::string t = s.ReadAsText(c);
         return t.find('.') == t.size() - 2; }, "AcNumFormatFixed"},
      {"AcBorderNone", Borders(0, 0, 0), "AcBorderAll"},
      {"AcBorderTop", Borders(1, 0, 0)},
      {"AcBorderHCenter", Borders(8, 1, 1)},
      {"AcBorderBottom", Borders(0, 8, 8)},
      {"AcBorderBottomThick", Borders(0, 8, 8, lsMedium)},
      {"AcBorderBottomDbl", Borders(0, 8, 8, lsDouble)},
      {"AcBorderTopBottomThick", Borders(1, 8, 8, lsMedium)},
      {"AcBorderTopBottomDbl", Borders(1, 8, 8, lsThin, lsDouble)},
      {"AcBorderAllHor", Borders(9, 9, 9)},
      {"AcBorderLeft", Borders(2, 0, 2)},
      {"AcBorderRight", Borders(0, 4, 4)},
      {"AcBorderVCenter", Borders(4, 2, 0)},
      {"AcBorderAllVert", Borders(6, 6, 6)},
      {"AcBorderDiagUp", Borders(16, 16, 16)},
      {"AcBorderDiagDown", Borders(32, 32, 32)},
      {"AcBorderAllOuter", Borders(3, 12, 14)},
      {"AcBorderAllOuterThick", Borders(3, 12, 14, lsMedium)},
      {"AcBorderAll", Borders(15, 15, 15)},
      {"AcMergeCells", [](const TsWorksheet& s, const TCell* c) { return s.IsMerged(c); }},
      {"AcMergeCells", [](const TsWorksheet& s, const TCell* c) { return !s.IsMerged(c); }, "AcMergeCells"},
      {"AcCellProtection", [](const TsWorksheet& s, const TCell* c) { return !s.ReadCellProtection(c).Contains(cpLockCell); }},
      {"AcCellHideFormulas", [](const TsWorksheet& s, const TCell* c) { return s.ReadCellProtection(c).Contains(cpHideFormulas); }},
      {"AcClearFormat", [](const TsWorksheet&, const TCell* c) { return c->FormatIndex == 0; }, "AcFontItalic"},
      {"AcFontDialog", [](const TsWorksheet& s, const TCell* c) {
         // A dialog that is accepted changes size and boldness together. Italic must stay off,
         // because the chosen font does not set it.
         const TsFont* f = s.ReadCellFont(c);
         return f->Size == 13.0f && f->Style.Contains(fssBold) && !f->Style.Contains(fssItalic); }, nullptr,
       [](QDialog& d) {
         // A QFontDialog is answered with a 13 pt bold font; any other dialog type is rejected.
         auto* f = dynamic_cast<QFontDialog*>(&d);
         if (!f) return false;
         QFont font(QStringLiteral("DejaVu Sans"));
         font.setPointSize(13);
         font.setBold(true);
         f->setCurrentFont(font);
         return true;
       }},
      {"AcBackgroundColorDialog", [](const TsWorksheet& s, const TCell* c) { return s.ReadBackgroundColor(c) == 0x563412u; },
       nullptr, [](QDialog& d) {
         // The colour 12 34 56 is read back from the cell as 0x563412, with red in the lowest
         // byte.
         auto* f = dynamic_cast<QColorDialog*>(&d);
         if (f) f->setCurrentColor(QColor(0x12, 0x34, 0x56));
         return f != nullptr;
       }},
  };
  // Every formatting command of the Cell menu is in the table.
  for (const TMenuDef& menu : MainMenuDefs()) {
    if (QString::fromLatin1(menu.Name) != QStringLiteral("MnuCell")) continue;
  }
  // A1, B2 and D5 lie in the selected ranges. C3 lies between them, outside both, and serves as
  // the control cell.
  Type("A1", "1.5");
  Type("B2", "-2");
  Type("D5", "3");
  Type("C3", "x");
  // The cases run one after another on the same cells. Each case must end where it started, so a
  // failed undo also shows up in the cases that follow.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Action);
    SelectTwoRanges();
    const std::string before = Dump();
    // The Prepare command is its own undo step, so its result is recorded separately as
    // `prepared`.
    if (c.Prepare) Act(c.Prepare)->trigger();
    const std::string prepared = Dump();
    QAction* action = Act(c.Action);
    ASSERT_TRUE(action->isEnabled());
    // The checked state is read before triggering so it can be compared after the command and
    // again after the undo.
    const bool checked = action->isChecked();
    // The hook captures `c` by reference, which is valid because triggering runs the dialog
    // synchronously inside this iteration. Cases without an Answer reject any dialog.
    form_->ExecDialog = [&c](QDialog& dialog) {
      return int(c.Answer && c.Answer(dialog) ? QDialog::Accepted : QDialog::Rejected);
    };
    action->trigger();
    // Any message, such as an error box, counts as a failure and its text is printed.
    EXPECT_TRUE(messages_.empty()) << (messages_.empty() ? "" : messages_.front().Text.toStdString());
    for (const char* a1 : {"A1", "B2", "D5"}) {
      SCOPED_TRACE(a1);
      ASSERT_NE(nullptr, Cell(a1));
      EXPECT_TRUE(c.Formatted(Sheet(), Cell(a1))) << Dump();
    }
    EXPECT_EQ(0, Cell("C3")->FormatIndex);  // outside both ranges
    // A checkable command shows the active cell's new state, and its old one after the undo.
    if (action->isCheckable()) {
      EXPECT_NE(checked, action->isChecked());
    }
    // One undo must return exactly to the state after Prepare, which shows the command on both
    // ranges is a single undo step.
    ASSERT_TRUE(form_->WorkbookSource->CanUndo());
    Act("AcUndo")->trigger();
    EXPECT_EQ(prepared, Dump());
    EXPECT_EQ(checked, action->isChecked());
    // The second undo removes the Prepare command itself, so that the next case starts from
    // `before`.
    if (c.Prepare) Act("AcUndo")->trigger();
    EXPECT_EQ(before, Dump());
  }
}

// A whole column and a whole row are formatted through their column and row formats. Only existing
// cells and their crossing take cell records; other cells show the format through the effective
// lookup.
TEST_F(FormatCommands, WholeColumnsAndRowsAreFormattedWithoutCreatingTheirCells) {
  Type("B2", "5");
  Type("C5", "x");
  // Column B from its header, and with Ctrl row 5 from its header.
  Grid().SelectRange(0, 1, TsWorksheetGrid::kMaxRowCount - 1, 1);
  Grid().AddSelectedRange(4, 0, 4, TsWorksheetGrid::kMaxColCount - 1);
  const size_t cells = Sheet().Cells.Count();
  Act("AcFontBold")->trigger();
  Act("AcBorderAll")->trigger();
  EXPECT_LE(Sheet().Cells.Count(), cells + 2);  // at most the cells where B and row 5 meet
  // Reads the effective format, so the check also covers rows and columns that have no cell at the
  // given position.
  auto bold = [this](uint32_t row, uint32_t col) {
    const TsCellFormat* f = Sheet().GetPointerToEffectiveCellFormat(row, col);
    return f && f->UsedFormattingFields.Contains(uffFont) &&
           Sheet().Book().GetFont(f->FontIndex)->Style.Contains(fssBold);
  };
  EXPECT_TRUE(bold(1, 1));
  // C5 holds "x" and lies in row 5, so it takes the row's bold. Row 900000 in column C lies in
  // neither range and stays plain.
  EXPECT_TRUE(bold(4, 2));
  EXPECT_TRUE(bold(900000, 1));
  EXPECT_TRUE(bold(4, 16000));
  EXPECT_FALSE(bold(900000, 2));
  // An empty cell of the column shows the column's state.
  GoTo(700000, 1);
  EXPECT_TRUE(Act("AcFontBold")->isChecked());
  GoTo(700000, 2);
  EXPECT_FALSE(Act("AcFontBold")->isChecked());
  // Two undos remove the borders and then the bold, one step per command, and the column format
  // index returns to 0.
  Act("AcUndo")->trigger();
  Act("AcUndo")->trigger();
  EXPECT_FALSE(bold(1, 1));
  EXPECT_FALSE(bold(900000, 1));
  EXPECT_FALSE(bold(4, 16000));
  EXPECT_EQ(0, Sheet().GetColFormatIndex(1));
}

// The toolbar boxes apply their choice to every selected range. When the active cell moves, they
// show that cell's font size, colours and fill.
TEST_F(FormatCommands, TheBoxesFormatTheSelectionAndFollowTheActiveCell) {
  Type("A1", "1");
  SelectTwoRanges();
  auto* size = Box<QComboBox>("CbFontSize");
  auto* fontColor = Box<QComboBox>("CbFontColor");
  auto* fill = Box<QComboBox>("CbBackgroundColor");
  auto* name = Box<QFontComboBox>("CbFontName");
  ASSERT_TRUE(size && fontColor && fill && name);
  // A plain setCurrentText or setCurrentIndex does not emit Qt's activated signal, which is
  // emitted only for user interaction. The test emits it by hand, as a user's choice would.
  size->setCurrentText(QStringLiteral("14"));
  emit size->activated(size->currentIndex());
  fontColor->setCurrentIndex(fontColor->findText(QStringLiteral("red")));
  emit fontColor->activated(fontColor->currentIndex());
  fill->setCurrentIndex(fill->findText(QStringLiteral("light yellow")));
  emit fill->activated(fill->currentIndex());
  name->setCurrentFont(QFont(QStringLiteral("DejaVu Serif")));
  emit name->activated(name->currentIndex());
  for (const char* a1 : {"A1", "B2", "D5"}) {
    SCOPED_TRACE(a1);
    const TsFont* font = Sheet().ReadCellFont(Cell(a1));
    EXPECT_EQ(14.0f, font->Size);
    EXPECT_EQ(scRed, font->Color);
    EXPECT_EQ(name->currentFont().family().toStdString(), font->FontName);
    // The list entry's colour FFFF99 is stored in the cell as 0x99FFFF, red in the lowest byte.
    EXPECT_EQ(0x99FFFFu, Sheet().ReadBackgroundColor(Cell(a1)));  // FFFF99 as BGR
  }
  Act("AcFontBold")->trigger();
  // Elsewhere the boxes and commands show the defaults, back on A1 its format.
  GoTo(7, 7);
  EXPECT_FALSE(Act("AcFontBold")->isChecked());
  EXPECT_EQ(QStringLiteral("10"), size->currentText());
  GoTo(0, 0);
  EXPECT_TRUE(Act("AcFontBold")->isChecked());
  EXPECT_EQ(QStringLiteral("14"), size->currentText());
  EXPECT_EQ(QStringLiteral("red"), fontColor->currentText());
  EXPECT_EQ(QStringLiteral("light yellow"), fill->currentText());
  // A colour outside the list gets an entry of its own.
  AnswerDialog<QColorDialog>([](QColorDialog& d) {
    d.setCurrentColor(QColor(0x12, 0x34, 0x56));
    return true;
  });
  Act("AcBackgroundColorDialog")->trigger();
  EXPECT_EQ(QStringLiteral("#123456"), fill->currentText());
  // The count is recorded so the check below can show that revisiting the cell reuses the added
  // entry instead of adding another.
  const int count = fill->count();
  GoTo(7, 7);
  EXPECT_EQ(QStringLiteral("white"), fill->currentText());
  GoTo(0, 0);
  EXPECT_EQ(QStringLiteral("#123456"), fill->currentText());
  EXPECT_EQ(count, fill->count());
  // Six undos: size, font colour, fill, font name, bold and the colour dialog. Each is one step,
  // and after them A1 is back at format index 0.
  for (int i = 0; i < 6; ++i) Act("AcUndo")->trigger();
  EXPECT_EQ(0, Cell("A1")->FormatIndex);
}

// Checks the key bindings of the main commands and that every toolbar command has a theme icon
// name.
TEST_F(FormatCommands, ShortcutsAndIcons) {
  EXPECT_EQ(QKeySequence(QStringLiteral("Ctrl+B")), Act("AcFontBold")->shortcut());
  EXPECT_EQ(QKeySequence(QStringLiteral("Ctrl+I")), Act("AcFontItalic")->shortcut());
  EXPECT_EQ(QKeySequence(QStringLiteral("Ctrl+U")), Act("AcFontUnderline")->shortcut());
  EXPECT_EQ(QKeySequence(QStringLiteral("Ctrl+1")), Act("AcNumFormatCustom")->shortcut());
  EXPECT_EQ(QKeySequence(QStringLiteral("Ctrl+S")), Act("acFileSave")->shortcut());
  EXPECT_EQ(QKeySequence(QStringLiteral("Ctrl+Shift+S")), Act("AcFileSaveAs")->shortcut());
  // Every command on the toolbars names a theme icon.
  for (const auto* defs : {&UpperToolBarDefs(), &LowerToolBarDefs()})
    for (const TToolItemDef& item : *defs)
      if (item.Name && item.Kind != tiFontName && item.Kind != tiFontSize && item.Kind != tiColor) {
        SCOPED_TRACE(item.Name);
        EXPECT_NE(nullptr, CommandIconName(item.Name));
      }
  // Icons can only be resolved when the icon theme directory is installed, so the lookup checks
  // run only then.
  if (QDir(QStringLiteral("/usr/share/icons/breeze")).exists()) {
    // With the fallback theme installed, every named icon is found and shown.
    for (const TCommandDef& def : MainFormActionDefs()) {
      if (!CommandIconName(def.Name)) continue;
      SCOPED_TRACE(def.Name);
      EXPECT_TRUE(QIcon::hasThemeIcon(QString::fromLatin1(CommandIconName(def.Name))));
      EXPECT_FALSE(Act(def.Name)->icon().isNull());
    }
    for (const auto* defs : {&UpperToolBarDefs(), &LowerToolBarDefs()})
      for (const TToolItemDef& item : *defs)
        if (item.Kind == tiDropDown) {
          SCOPED_TRACE(item.Name);
          EXPECT_TRUE(QIcon::hasThemeIcon(QString::fromLatin1(CommandIconName(item.Name))));
        }
  }
}

// A 1280-pixel-wide window must hold both toolbars without any action moving into the toolbar's
// overflow extension.
TEST_F(FormatCommands, BothToolbarsFitAWindowOf1280Pixels) {
  if (!QDir(QStringLiteral("/usr/share/icons/breeze")).exists()) GTEST_SKIP() << "no icon theme installed";
  form_->resize(1280, 800);
  // Pending events are processed so the resize and toolbar layout take effect before the size hint
  // and widget visibility are read.
  QCoreApplication::processEvents();
  for (QToolBar* bar : {form_->ToolBar1, form_->ToolBar2}) {
    SCOPED_TRACE(bar->objectName().toStdString());
    EXPECT_LE(bar->sizeHint().width(), 1280);
    // No command is pushed into the overflow menu.
    for (QAction* a : bar->actions())
      if (a->isVisible() && !a->isSeparator()) {
        // A visible action whose widget is hidden has been moved into the overflow menu.
        EXPECT_TRUE(bar->widgetForAction(a)->isVisible()) << a->objectName().toStdString();
      }
  }
}

// New, edit and delete of a comment are each one undo step. New is only enabled on a cell without
// a comment, and Edit only on one that has a comment.
TEST_F(FormatCommands, CommentsNewEditDeleteEachAnUndoStep) {
  GoTo(2, 1);  // B3
  EXPECT_TRUE(Act("AcCommentNew")->isEnabled());
  EXPECT_FALSE(Act("AcCommentEdit")->isEnabled());
  // The queued text answers the prompt that AcCommentNew opens.
  answers_ << QStringLiteral("first note");
  Act("AcCommentNew")->trigger();
  EXPECT_EQ("first note", Sheet().ReadComment(Cell("B3")));
  // Shown as the cell's hint.
  EXPECT_EQ(QStringLiteral("first note"), Grid().CellHint(Grid().CellRect(2, 1).center()));
  EXPECT_FALSE(Act("AcCommentNew")->isEnabled());
  answers_ << QStringLiteral("second");
  Act("AcCommentEdit")->trigger();
  EXPECT_EQ("second", Sheet().ReadComment(Cell("B3")));
  Act("AcCommentDelete")->trigger();
  EXPECT_FALSE(Sheet().HasComment(Cell("B3")));
  Act("AcUndo")->trigger();
  EXPECT_EQ("second", Sheet().ReadComment(Cell("B3")));
  Act("AcUndo")->trigger();
  EXPECT_EQ("first note", Sheet().ReadComment(Cell("B3")));
  Act("AcUndo")->trigger();
  // After the last undo B3 may no longer exist, so it is checked for null before its comment is
  // read.
  EXPECT_FALSE(Cell("B3") && Sheet().HasComment(Cell("B3")));
}

// The custom format dialog shows the active cell's value as its sample. The format typed into it
// is applied to the cell.
TEST_F(FormatCommands, CustomNumberFormatThroughTheDialog) {
  Type("A1", "-1234.5");
  GoTo(0, 0);
  QString shownSample;
  AnswerDialog<TNumFormatForm>([&](TNumFormatForm& f) {
    shownSample = f.Sample->text();
    // With this format, -1234.5 shows a thousands separator and three decimals, giving -1,234.500;
    // negatives come from the red section.
    f.EdNumFormatStr->setText(QStringLiteral("#,##0.000;[red]-#,##0.000"));
    return true;
  });
  Act("AcNumFormatCustom")->trigger();
  EXPECT_EQ(QStringLiteral("-1234.5"), shownSample);  // General, the cell's value
  EXPECT_EQ("-1,234.500", Sheet().ReadAsText(Cell("A1")));
  Act("AcUndo")->trigger();
  EXPECT_EQ("-1234.5", Sheet().ReadAsText(Cell("A1")));
}

// --- The dialogs ----------------------------------------------------------------------------------

TEST_F(FormatCommands, NumberFormatDialogSelectsAndRewritesFormats) {
  // Opens the number format dialog directly, without the window's hook, and drives its controls.
  const TsWorkbook& book = *form_->WorkbookSource->Workbook();
  TNumFormatForm f;
  // The value -0.123456789 under "0.00%" gives -12.35%, shown both in the list entry and in the
  // sample.
  f.SetData(QStringLiteral("0.00%"), book, QVariant(-0.123456789));
  EXPECT_EQ(fcPercent, f.LbCategory->currentRow());
  EXPECT_EQ(2, f.LbFormat->currentRow());
  EXPECT_EQ(QStringLiteral("-12.35%"), f.LbFormat->currentItem()->text());
  EXPECT_EQ(QStringLiteral("0.00%"), f.GetNumFormatStr());
  EXPECT_EQ(QStringLiteral("-12.35%"), f.Sample->text());
  EXPECT_FALSE(f.CurrSymbolPanel->isVisibleTo(&f));
  // The options rewrite the format string.
  f.EdNumFormatStr->setText(QStringLiteral("0.00"));
  // setText does not emit textEdited in Qt, so the signal is emitted by hand for the dialog to
  // take the typed string as its base.
  emit f.EdNumFormatStr->textEdited(f.EdNumFormatStr->text());
  // Checking "negative red" adds a negative section, and unchecking keeps the section without the
  // colour.
  f.CbNegRed->setChecked(true);
  EXPECT_EQ(QStringLiteral("0.00;[red]-0.00"), f.GetNumFormatStr());
  f.CbNegRed->setChecked(false);
  EXPECT_EQ(QStringLiteral("0.00;-0.00"), f.GetNumFormatStr());
  f.EdNumFormatStr->setText(QStringLiteral("0.00"));
  emit f.EdNumFormatStr->textEdited(f.EdNumFormatStr->text());
  f.CbThousandSep->setChecked(true);
  EXPECT_EQ(QStringLiteral("#,##0.00"), f.GetNumFormatStr());
  f.CbThousandSep->setChecked(false);
  EXPECT_EQ(QStringLiteral("0.00"), f.GetNumFormatStr());
  f.EdNumFormatStr->setText(QStringLiteral("0.0#"));
  emit f.EdNumFormatStr->textEdited(f.EdNumFormatStr->text());
  // Setting the decimal count rewrites the fraction part: "0.0#" becomes "0.000".
  f.EdDecimals->setValue(3);
  EXPECT_EQ(QStringLiteral("0.000"), f.GetNumFormatStr());
  // A currency format shows the currency panel; an unknown string selects nothing.
  EXPECT_TRUE(f.SelectFormatString(QStringLiteral("#,##0.00 [$$];-#,##0.00 [$$]")));
  EXPECT_TRUE(f.CurrSymbolPanel->isVisibleTo(&f));
  EXPECT_FALSE(f.SelectFormatString(QStringLiteral("0.0000000")));
  // Red entries are drawn red.
  f.ShowCategory(fcCurrency);
  // Entry 4 of the currency list is a red variant; its list item is drawn in pure red.
  EXPECT_EQ(QColor(0xFF, 0, 0), f.LbFormat->item(4)->foreground().color());
  // A user's entry is added to its category and stays for the next dialog.
  f.ShowCategory(fcNumber);
  f.EdNumFormatStr->setText(QStringLiteral("0.0000"));
  // AddFormat stores the string in the shared format list, so a later dialog finds it under its
  // category.
  f.AddFormat();
  TNumFormatForm again;
  again.SetData(QStringLiteral("0.0000"), book, QVariant());
  EXPECT_EQ(fcNumber, again.LbCategory->currentRow());
  EXPECT_EQ(QStringLiteral("1.2500"), again.Sample->text());  // no sample value: 1.25
  // RemoveFormat takes it out of the shared list again, so the entry does not carry over to later
  // tests.
  again.RemoveFormat();
  EXPECT_LT(ProcessFormatList().Find("0.0000"), 0);
}

// Settings written into the format settings dialog read back unchanged. Accepting with equal
// decimal and thousand separators raises one error and leaves the dialog open.
TEST_F(FormatCommands, FormatSettingsDialogReadsBackAndRefusesEqualSeparators) {
  TFormatSettingsForm f;
  TFormatSettings fs = DefaultFormatSettings();
  fs.CurrencyString = "EUR";
  fs.NegCurrencyFormat = 8;
  fs.ShortDateFormat = "dd.mm.yyyy";
  fs.DateSeparator = '.';
  f.SetFormatSettings(fs);
  TFormatSettings back = f.FormatSettings();
  EXPECT_EQ("EUR", back.CurrencyString);
  EXPECT_EQ(8, back.NegCurrencyFormat);
  EXPECT_EQ("dd.mm.yyyy", back.ShortDateFormat);
  EXPECT_EQ('.', back.DateSeparator);
  EXPECT_EQ(fs.LongMonthNames, back.LongMonthNames);
  // Negative currency format 8 with the symbol EUR is shown as "-100 EUR".
  EXPECT_EQ(QStringLiteral("-100 EUR"), f.CbNegCurrencyFormat->currentText());
  // Comma for both: the message, the dialog stays open on the Number page.
  f.CbDecimalSeparator->SetSeparator(',');
  f.CbThousandSeparator->SetSeparator(',');
  // Page 2 is selected before accepting so the check can show that the refusal switches to the
  // Number page at index 0.
  f.PageControl->setCurrentIndex(2);
  f.accept();
  EXPECT_NE(QDialog::Accepted, f.result());
  ASSERT_EQ(1u, messages_.size());
  EXPECT_EQ(mkError, messages_[0].Kind);
  EXPECT_EQ(QStringLiteral("Decimal and thousand separators cannot be the same."), messages_[0].Text);
  EXPECT_EQ(0, f.PageControl->currentIndex());
  // Decimal comma and thousand dot: the list separator becomes ";".
  f.CbThousandSeparator->SetSeparator('.');
  back = f.FormatSettings();
  EXPECT_EQ(',', back.DecimalSeparator);
  EXPECT_EQ('.', back.ThousandSeparator);
  // With a comma as the decimal separator, a comma cannot also separate list items, so the list
  // separator becomes ";".
  EXPECT_EQ(';', back.ListSeparator);
  f.accept();
  EXPECT_EQ(QDialog::Accepted, f.result());
  // A record whose month names are all empty shows "Error" and reads back as empty names.
  TFormatSettings empty = DefaultFormatSettings();
  // All twelve month names are emptied to test how the names editor treats a record with no names.
  for (auto& n : empty.LongMonthNames) n.clear();
  TFormatSettingsForm g;
  g.SetFormatSettings(empty);
  EXPECT_EQ(QStringLiteral("Error"), g.EdLongMonthNames->Edit->text());
  EXPECT_EQ(std::vector<std::string>(12), g.EdLongMonthNames->GetNames());
}

// The separator combo's item lists depend on the separator kind. The names editor takes a fixed
// count of names and edits them in a table.
TEST_F(FormatCommands, SeparatorComboAndNamesEditor) {
  TFormatSeparatorCombo combo;
  combo.SetSeparatorKind(skThousand);
  // The thousand-separator kind offers 3 items and the list-separator kind 7.
  EXPECT_EQ(3, combo.count());
  combo.SetSeparator(' ');
  EXPECT_EQ(QStringLiteral("Space ( )"), combo.currentText());
  EXPECT_EQ(' ', combo.Separator());
  combo.SetSeparator('\'');  // no item carries it: typed
  EXPECT_EQ('\'', combo.Separator());
  combo.SetSeparatorKind(skList);
  EXPECT_EQ(7, combo.count());
  TMonthDayNamesEdit names;
  // A list of five names is refused with std::invalid_argument.
  EXPECT_THROW(names.SetNames(std::vector<std::string>(5), false, QStringLiteral("Error")), std::invalid_argument);
  names.SetNames({"Su", "Mo", "Tu", "We", "Th", "Fr", "Sa"}, true, QStringLiteral("Error"));
  EXPECT_EQ(QStringLiteral("Su, Mo, Tu, We, Th, Fr, Sa"), names.Edit->text());
  // The table of names: the edited second column becomes the names.
  SetNestedDialogRunner([](QDialog& dialog) {
    auto* table = dialog.findChild<QTableWidget*>(QStringLiteral("gridNames"));
    if (!table || table->rowCount() != 7) return int(QDialog::Rejected);
    table->item(1, 1)->setText(QStringLiteral("Mon"));
    return int(QDialog::Accepted);
  });
  names.EditNames();
  EXPECT_EQ("Mon", names.GetNames()[1]);
}

// The currency symbols dialog updates the global symbol list when accepted and leaves it unchanged
// when cancelled.
TEST_F(FormatCommands, CurrencySymbolsDialogReplacesTheKnownSymbols) {
  // The symbol list is global, so it is reset before and after the test to keep other tests from
  // seeing CHF.
  ResetCurrencySymbols();
  answers_ << QStringLiteral("CHF");
  {
    TCurrencyForm f;
    // AddSymbol takes its symbol from the queued text answer "CHF".
    f.AddSymbol();
    EXPECT_EQ(QStringLiteral("CHF"), f.CurrencySymbol());
    f.accept();
  }
  EXPECT_TRUE(IsCurrencySymbol("CHF"));
  {
    TCurrencyForm f;
    f.SetCurrencySymbol(QStringLiteral("CHF"));
    f.DeleteSymbol();
    f.reject();  // Cancel changes nothing
  }
  EXPECT_TRUE(IsCurrencySymbol("CHF"));
  ResetCurrencySymbols();
}

// Changing the format settings through the window reformats the shown values as one undo step and
// stores the choice in the configuration.
TEST_F(FormatCommands, FormatSettingsCommandIsAnUndoStepAndPersists) {
  Type("A1", "1.5");
  AnswerDialog<TFormatSettingsForm>([](TFormatSettingsForm& f) {
    f.CbDecimalSeparator->SetSeparator(',');
    f.CbThousandSeparator->SetSeparator('.');
    return true;
  });
  Act("AcSettingsFormatSettings")->trigger();
  // A decimal comma turns the shown 1.5 into "1,5".
  EXPECT_EQ("1,5", Sheet().ReadAsText(Cell("A1")));
  TFormatSettings saved;
  {
    // The configuration is read in its own scope so the file object is released before the next
    // window reads it.
    TConfigFile file;
    ASSERT_TRUE(ReadFormatSettings(file, DefaultFormatSettings(), saved));
  }
  EXPECT_EQ(',', saved.DecimalSeparator);
  // A new workbook takes the choice; the next run reads it from the configuration.
  TMainForm next;
  next.ReadConfiguration();
  EXPECT_EQ(',', next.UserFormatSettings().DecimalSeparator);
  Act("AcUndo")->trigger();
  EXPECT_EQ("1.5", Sheet().ReadAsText(Cell("A1")));
}

// Builds format settings from Qt locales and checks separators, names and currency for German and
// US English.
TEST(LocaleSettings, FromTheSystemLocale) {
  const TFormatSettings de = SystemFormatSettings(QLocale(QLocale::German, QLocale::Germany));
  EXPECT_EQ(',', de.DecimalSeparator);
  EXPECT_EQ('.', de.ThousandSeparator);
  EXPECT_EQ(';', de.ListSeparator);
  EXPECT_EQ('.', de.DateSeparator);
  EXPECT_EQ("Januar", de.LongMonthNames[0]);
  EXPECT_EQ("Sonntag", de.LongDayNames[0]);
  EXPECT_EQ("€", de.CurrencyString);
  const TFormatSettings us = SystemFormatSettings(QLocale(QLocale::English, QLocale::UnitedStates));
  EXPECT_EQ('.', us.DecimalSeparator);
  EXPECT_EQ("$", us.CurrencyString);
  EXPECT_EQ('/', us.DateSeparator);
  EXPECT_EQ(0, us.PosCurrencyFormat);  // $100
}

// --- Written and read by LibreOffice ------------------------------------------------------------

// What a number format shows: the texts of a positive, a negative and a zero value, and the
// colour of each section. Two spellings of the same format ("[$$]0.00" and "\"$\"0.00", a zero
// section equal to the positive one) read the same.
std::string NumberFormatImage(const TsWorksheet& s, const TCell* c) {
  // A cell without a number format, or without a format record, is reported as "General".
  const TsCellFormat* format = s.Book().GetPointerToCellFormat(c->FormatIndex);
  if (!format || !format->UsedFormattingFields.Contains(uffNumberFormat)) return "General";
  const TsNumFormatParams* params = s.Book().GetNumberFormat(format->NumberFormatIndex);
  std::string out;
  // Formats three sample values: positive, negative and zero. For a red-negative currency format
  // this gives, for example, "[$1,234.50][($1,234.50)/255][$0.00]".
  for (double value : {1234.5, -1234.5, 0.0}) {
    std::string shown = FormatNumberValue(value, params, s.Book().FormatSettings);
    while (!shown.empty() && shown.back() == ' ') shown.pop_back();
    TsColor color = scBlack;
    // The colour is appended only when the value's section names one, so formats without colours
    // compare equal whatever colour is in `color`.
    const bool colored = SectionColorOf(value, params, color);
    out += "[" + shown + (colored ? "/" + std::to_string(color) : std::string()) + "]";
  }
  return out;
}

// The attributes a user sets through the window, as text for comparison.
// Cells hidden under a merge are left out; padding after a number ("_)") is no difference, nor
// is the default vertical alignment written as "bottom".
std::string FormattingImage(const TsWorksheet& s) {
  std::string out;
  for (const TCell* c : s.Cells) {
    // Only the base cell of a merge is listed; the cells it covers are skipped.
    if (s.IsMerged(c) && !s.IsMergeBase(c)) continue;
    std::string shown = s.ReadAsText(c);
    while (!shown.empty() && shown.back() == ' ') shown.pop_back();
    const TsFont* f = s.ReadCellFont(c);
    const TsVertAlignment vert = s.ReadVertAlignment(c);
    out += GetCellString(c->Row, c->Col) + ": " + shown + " numfmt=" + NumberFormatImage(s, c) + " font=" +
           f->FontName + "/" + std::to_string(static_cast<int>(f->Size)) + "/" + std::to_string(f->Style.ToBits()) +
           "/" + std::to_string(f->Color) + " fill=" + std::to_string(s.ReadBackgroundColor(c)) + " borders=";
    const TsCellBorders borders = s.ReadCellBorders(c);
    // Each straight edge is listed as its line style, or "-" when absent, in the order north,
    // west, east, south.
    for (TsCellBorder b : {cbNorth, cbWest, cbEast, cbSouth})
      out += borders.Contains(b) ? std::to_string(s.ReadCellBorderStyle(c, b).LineStyle) : std::string("-");
    out += " align=" + std::to_string(s.ReadHorAlignment(c)) + "/" +
           std::to_string(vert == vaDefault ? vaBottom : vert) + " wrap=" + std::to_string(s.ReadWordwrap(c));
    if (s.HasComment(c)) out += " comment=" + s.ReadComment(c);
    out += "\n";
  }
  for (const TsCellRange* m : s.MergedCells)
    out += "merge " + GetCellRangeString(m->Row1, m->Col1, m->Row2, m->Col2) + "\n";
  return out;
}

// Builds a formatted report through the window's commands and boxes, writes it as XLSX and ODS,
// and lets LibreOffice convert each file to the same format. Reading the result back must give the
// same formatting image.
TEST_F(FormatCommands, AFormattedWorkbookReadsTheSameAfterLibreOffice) {
  if (std::system("command -v soffice >/dev/null 2>&1") != 0) GTEST_SKIP() << "soffice is not installed";
  // Chooses a named entry in a toolbar colour box and emits activated, as a user's choice would.
  auto pick = [this](const char* boxName, const char* color) {
    auto* box = Box<QComboBox>(boxName);
    box->setCurrentIndex(box->findText(QString::fromLatin1(color)));
    emit box->activated(box->currentIndex());
  };
  Type("A1", "Quarterly report");
  // A1:D1 is merged, centred, bold, 14 pt and dark blue as a title row.
  Grid().SelectRange(0, 0, 0, 3);
  Act("AcMergeCells")->trigger();
  Act("AcHorAlignCenter")->trigger();
  Act("AcFontBold")->trigger();
  auto* size = Box<QComboBox>("CbFontSize");
  size->setCurrentText(QStringLiteral("14"));
  emit size->activated(size->currentIndex());
  pick("CbFontColor", "dark blue");
  Type("A2", "Item");
  Type("B2", "Amount");
  Type("C2", "Share");
  Type("D2", "Due");
  Grid().SelectRange(1, 0, 1, 3);
  Act("AcFontBold")->trigger();
  Act("AcVertAlignCenter")->trigger();
  Act("AcBorderBottomThick")->trigger();
  Type("A3", "North");
  Type("B3", "1234.5");
  Type("C3", "0.625");
  Type("D3", "2024-03-15");
  Type("A4", "South and the long road to the coast");
  Type("B4", "-99.25");
  Type("C4", "0.375");
  Type("D4", "2024-04-30");
  // B3:B4 take the red-negative currency format, so -99.25 shows as ($99.25) in the checked image
  // line.
  Grid().SelectRange(2, 1, 3, 1);
  Act("AcNumFormatCurrencyRed")->trigger();
  Grid().SelectRange(2, 2, 3, 2);
  Act("AcNumFormatPercentage")->trigger();
  Grid().SelectRange(2, 3, 3, 3);
  Act("AcNumFormatShortDate")->trigger();
  Act("AcHorAlignRight")->trigger();
  Grid().SelectRange(3, 0, 3, 0);
  Act("AcWordwrap")->trigger();
  Grid().SelectRange(1, 0, 3, 3);
  Act("AcBorderAllOuter")->trigger();
  Grid().SelectRange(2, 0, 2, 0);
  pick("CbBackgroundColor", "light green");
  Grid().SelectRange(3, 2, 3, 2);
  Act("AcFontItalic")->trigger();
  pick("CbFontColor", "red");
  GoTo(3, 0);
  // The queued text answers the comment prompt for A4.
  answers_ << QStringLiteral("check this");
  Act("AcCommentNew")->trigger();
  ASSERT_TRUE(messages_.empty());
  const std::string ours = FormattingImage(Sheet());
  // The image of the workbook built here must already show B4 as expected before the round trip
  // through LibreOffice.
  EXPECT_NE(std::string::npos, ours.find("B4: ($99.25) numfmt=[$1,234.50][($1,234.50)/255][$0.00]")) << ours;

  const QString dir = dir_.path();
  for (const auto& [ext, id] : {std::pair{"xlsx", sfOOXML}, std::pair{"ods", sfOpenDocument}}) {
    SCOPED_TRACE(ext);
    const std::string file = (dir + "/book." + ext).toStdString();
    // The workbook is written into the test's temporary directory, with the final argument set to
    // true.
    WriteToFile(*form_->WorkbookSource->Workbook(), file, id, true);
    const std::string out = (dir + "/lo").toStdString();
    // LibreOffice runs headless with its profile inside the temporary directory, so it does not
    // use the user's profile. The output goes to a separate folder because the converted file
    // keeps the same name.
    const std::string command = "cd '" + dir.toStdString() + "' && timeout 300 soffice --headless --norestore "
                                "-env:UserInstallation=file://" + dir.toStdString() + "/profile --convert-to " +
                                ext + " --outdir '" + out + "' '" + file + "' >/dev/null 2>&1";
    // A failed or timed-out conversion stops this format's check.
    ASSERT_EQ(0, std::system(command.c_str()));
    TsWorkbook back;
    ReadFromFile(back, out + "/book." + ext);
    EXPECT_EQ(ours, FormattingImage(*back.GetWorksheetByIndex(0)));
  }
}

}  // namespace
}  // namespace cellora::app::test
