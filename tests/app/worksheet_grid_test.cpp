#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>

#include "app_test_support.h"
#include "controls/cell_edit.h"
#include "controls/cell_indicator.h"
#include "controls/workbook_source.h"
#include "controls/worksheet_grid.h"
#include "model/worksheet.h"

namespace cellora::app::test {
namespace {

class WorksheetGridTest : public TAppTest {
 protected:
  void SetUp() override {
    // The base class runs first; messages_ used by the formula test comes from it.
    TAppTest::SetUp();
    grid_.SetWorkbookSource(&source_);
    // A fixed size keeps cell rectangles and page moves the same in every run.
    grid_.resize(800, 500);
    grid_.show();
  }
  // The source's current worksheet is dereferenced without a check.
  TsWorksheet& Sheet() { return *source_.Worksheet(); }

  void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {}) {
    // While a cell is being edited, keys go to the editor, as keyboard focus would send them;
    // otherwise to the grid.
    QWidget* target = grid_.IsEditing() ? static_cast<QWidget*>(grid_.Editor()) : &grid_;
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(target, &press);
  }
  void Type(const QString& text) {
    // Key code 0 with the character as text, so the grid reacts to the text alone.
    for (const QChar ch : text) Key(0, Qt::NoModifier, QString(ch));
  }
  void Mouse(QEvent::Type type, const QPoint& pos, Qt::MouseButtons buttons = Qt::LeftButton) {
    // The event's own button is NoButton for a move and LeftButton for a press or release; buttons
    // is what stays held afterwards, so a release passes NoButton. Events go to the viewport,
    // where the cells are drawn.
    QMouseEvent event(type, pos, grid_.viewport()->mapToGlobal(pos),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(grid_.viewport(), &event);
  }

  TsWorkbookSource source_;
  TsWorksheetGrid grid_;
};

TEST_F(WorksheetGridTest, TypingIntoACellWritesTheModelAndMovesDown) {
  // Typing on a cell that is not being edited opens the editor at A1.
  Type(QStringLiteral("123"));
  EXPECT_TRUE(grid_.IsEditing());
  Key(Qt::Key_Return);
  EXPECT_FALSE(grid_.IsEditing());
  const TCell* cell = Sheet().FindCell(0, 0);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->ContentType, cctNumber);
  EXPECT_EQ(cell->NumberValue, 123.0);
  // Return commits the number and moves one row down, which the sheet's active cell mirrors as row
  // 1.
  EXPECT_EQ(grid_.Row(), 2) << "grid row 2 is sheet row 1 while headers show";
  EXPECT_EQ(grid_.Col(), 1);
  EXPECT_EQ(Sheet().ActiveCellRow, 1u);
}

// Escape belongs to the cell being edited, before any window shortcut (Escape also stops a run
// of AI requests, whose answers may arrive while the user types).
TEST_F(WorksheetGridTest, EscapeWhileEditingCancelsTheEditBeforeAnyShortcut) {
  Type(QStringLiteral("abc"));
  ASSERT_TRUE(grid_.IsEditing());
  // A ShortcutOverride starts ignored; the editor accepting it is what keeps a window shortcut
  // from taking the Escape.
  QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_Escape, Qt::NoModifier);
  override.ignore();
  QApplication::sendEvent(grid_.Editor(), &override);
  EXPECT_TRUE(override.isAccepted());
  Key(Qt::Key_Escape);
  EXPECT_FALSE(grid_.IsEditing());
  // The cancelled edit never created the cell.
  EXPECT_EQ(Sheet().FindCell(0, 0), nullptr);
}

TEST_F(WorksheetGridTest, TextBeginningWithEqualsIsAFormula) {
  Sheet().WriteNumber(0, 0, 21);
  // B1 in sheet coordinates.
  grid_.MoveCurrentCell(grid_.SheetToGrid(0), grid_.SheetToGrid(1));
  Type(QStringLiteral("=A1*2"));
  Key(Qt::Key_Return);
  const TCell* cell = Sheet().FindCell(0, 1);
  ASSERT_NE(cell, nullptr);
  EXPECT_TRUE(Sheet().HasFormula(cell));
  // The cell holds the computed value 21 * 2 = 42, while EditText gives back the formula for
  // editing.
  EXPECT_EQ(Sheet().ReadAsText(cell), "42");
  EXPECT_EQ(TsWorksheetGrid::EditText(Sheet(), 0, 1), QStringLiteral("=A1*2"));
}

TEST_F(WorksheetGridTest, ARefusedFormulaShowsOneErrorAndKeepsTheText) {
  Type(QStringLiteral("=1+"));
  Key(Qt::Key_Return);
  // The bad formula is refused with exactly one error message, and the editor stays open with the
  // text untouched.
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].Kind, mkError);
  EXPECT_TRUE(grid_.IsEditing());
  EXPECT_EQ(grid_.Editor()->Text(), QStringLiteral("=1+"));
  Key(Qt::Key_Escape);
  EXPECT_FALSE(grid_.IsEditing());
  // The sheet is still usable.
  Type(QStringLiteral("ok"));
  // Tab commits and moves right, to grid column 2, which is sheet column B.
  Key(Qt::Key_Tab);
  EXPECT_EQ(Sheet().ReadAsText(0, 0), "ok");
  EXPECT_EQ(grid_.Col(), 2);
}

TEST_F(WorksheetGridTest, EditorBarWritesTheActiveCell) {
  // TsWorksheetGrid is driven here as a user drives it, through key and mouse events sent to the
  // grid, its viewport or its cell editor. Each result is checked in the worksheet held by the
  // TsWorkbookSource, or in pixels grabbed from the viewport. The fixture binds the grid to the
  // source and shows it at a fixed 800 by 500 before each test. With headers shown, grid
  // coordinates are sheet coordinates plus one, so the tests convert with SheetToGrid and
  // GridToSheet. CellRect takes sheet coordinates. Paint tests sort pixels into dark or red by
  // colour thresholds and draw conclusions from where they fall.
  TsCellEdit bar;
  bar.SetWorkbookSource(&source_);
  bar.SetGrid(&grid_);
  bar.setText(QStringLiteral("hello"));
  // The bar writes to the grid's active cell, A1, and reports success.
  ASSERT_TRUE(bar.Apply());
  EXPECT_EQ(Sheet().ReadAsText(0, 0), "hello");
  // Grid 3,3 is sheet C3, an empty cell, so the bar clears; back at grid 1,1, A1, it shows the
  // stored text.
  grid_.MoveCurrentCell(3, 3);  // C3
  EXPECT_TRUE(bar.text().isEmpty());
  grid_.MoveCurrentCell(1, 1);
  EXPECT_EQ(bar.text(), QStringLiteral("hello"));
}

TEST_F(WorksheetGridTest, IndicatorFollowsAndMovesTheCursor) {
  TsCellIndicator indicator;
  indicator.SetWorkbookSource(&source_);
  indicator.SetGrid(&grid_);
  EXPECT_EQ(indicator.text(), QStringLiteral("A1"));
  // Grid row 5, column 3 is sheet row 4, column 2, named C5.
  grid_.MoveCurrentCell(5, 3);
  EXPECT_EQ(indicator.text(), QStringLiteral("C5"));
  indicator.setText(QStringLiteral("b2:d4"));
  // Emitting the signal stands for pressing Enter. The lowercase range is accepted, selected in
  // grid coordinates (sheet B2:D4 shifted by the header) and rewritten in capitals.
  emit indicator.returnPressed();
  EXPECT_EQ(grid_.Selection(), (TGridRect{2, 2, 4, 4}));
  EXPECT_EQ(indicator.text(), QStringLiteral("B2:D4"));
}

TEST_F(WorksheetGridTest, KeyboardNavigation) {
  // A block of filled cells B2:E2 and a lone cell H2.
  for (uint32_t c = 1; c <= 4; ++c) Sheet().WriteNumber(1, c, c);
  Sheet().WriteNumber(1, 7, 7);
  struct TStep {
    const char* Name;
    int Key;
    Qt::KeyboardModifiers Mods;
    uint32_t Row, Col;  // sheet cell afterwards
  };
  // The steps run in order from A1, each starting where the previous one ended. Ctrl+Right stops
  // at the block's end E2, then jumps to the next filled cell H2, and with no data beyond H2 it
  // stays.
  const TStep steps[] = {
      {"down", Qt::Key_Down, Qt::NoModifier, 1, 0},
      {"right", Qt::Key_Right, Qt::NoModifier, 1, 1},
      {"ctrl+right to the block's end", Qt::Key_Right, Qt::ControlModifier, 1, 4},
      {"ctrl+right to the next filled cell", Qt::Key_Right, Qt::ControlModifier, 1, 7},
      {"ctrl+right past the data stays", Qt::Key_Right, Qt::ControlModifier, 1, 7},
      {"ctrl+left back to the block", Qt::Key_Left, Qt::ControlModifier, 1, 4},
      {"home", Qt::Key_Home, Qt::NoModifier, 1, 0},
      {"up at the top stays at row 0", Qt::Key_Up, Qt::NoModifier, 0, 0},
      {"up again stays", Qt::Key_Up, Qt::NoModifier, 0, 0},
      {"left at column 0 stays", Qt::Key_Left, Qt::NoModifier, 0, 0},
      {"tab", Qt::Key_Tab, Qt::NoModifier, 0, 1},
      {"enter", Qt::Key_Return, Qt::NoModifier, 1, 1},
      {"shift+tab", Qt::Key_Backtab, Qt::ShiftModifier, 1, 0},
      {"ctrl+end to the last used cell", Qt::Key_End, Qt::ControlModifier, 1, 7},
      {"ctrl+home", Qt::Key_Home, Qt::ControlModifier, 0, 0},
  };
  for (const TStep& s : steps) {
    SCOPED_TRACE(s.Name);
    Key(s.Key, s.Mods);
    EXPECT_EQ(grid_.GridToSheet(grid_.Row()), s.Row);
    EXPECT_EQ(grid_.GridToSheet(grid_.Col()), s.Col);
  }
  Key(Qt::Key_PageDown);
  // Page Down moves by more than five rows at this window height; Page Up returns to the top.
  EXPECT_GT(grid_.GridToSheet(grid_.Row()), 5);
  Key(Qt::Key_PageUp);
  EXPECT_EQ(grid_.GridToSheet(grid_.Row()), 0);
}

TEST_F(WorksheetGridTest, ShiftExtendsTheSelection) {
  Key(Qt::Key_Right, Qt::ShiftModifier);
  Key(Qt::Key_Down, Qt::ShiftModifier);
  // Shift plus arrows extends from the anchor at A1. The grid rectangle is offset by the header
  // from the sheet's single range A1:B2.
  EXPECT_EQ(grid_.Selection(), (TGridRect{1, 1, 2, 2}));
  ASSERT_EQ(Sheet().GetSelectionCount(), 1);
  EXPECT_EQ(Sheet().GetSelection()[0], (TsCellRange{0, 0, 1, 1}));
}

TEST_F(WorksheetGridTest, DeleteClearsTheSelectedCells) {
  Sheet().WriteNumber(0, 0, 1);
  Sheet().WriteText(1, 1, "x");
  Sheet().WriteText(5, 5, "stays");
  Key(Qt::Key_Down, Qt::ShiftModifier);
  Key(Qt::Key_Right, Qt::ShiftModifier);
  // Delete empties every cell of the selection A1:B2; F6 lies outside it.
  Key(Qt::Key_Delete);
  EXPECT_EQ(Sheet().ReadAsText(0, 0), "");
  EXPECT_EQ(Sheet().ReadAsText(1, 1), "");
  EXPECT_EQ(Sheet().ReadAsText(5, 5), "stays");
}

TEST_F(WorksheetGridTest, CoordinatesFollowTheHeaderCount) {
  // Grid 3,2 is sheet B3 while headers show.
  grid_.MoveCurrentCell(3, 2);  // B3 with headers
  EXPECT_EQ(grid_.GridToSheet(grid_.Row()), 2);
  EXPECT_EQ(grid_.GridToSheet(0), -1) << "the header row has no sheet row";
  grid_.SetShowHeaders(false);
  EXPECT_EQ(grid_.HeaderCount(), 0);
  // Hiding the headers keeps the same sheet cell current, so its grid row drops from 3 to 2.
  EXPECT_EQ(grid_.Row(), 2) << "without headers grid and sheet coordinates agree";
  EXPECT_EQ(grid_.GridToSheet(0), 0);
}

TEST_F(WorksheetGridTest, MouseSelectsAndDragsARange) {
  const QRect b2 = grid_.CellRect(1, 1);
  const QRect d4 = grid_.CellRect(3, 3);
  ASSERT_FALSE(b2.isEmpty());
  Mouse(QEvent::MouseButtonPress, b2.center());
  Mouse(QEvent::MouseMove, d4.center());
  Mouse(QEvent::MouseButtonRelease, d4.center(), Qt::NoButton);
  // Press on B2 and release on D4 select B2:D4, reported in grid coordinates.
  EXPECT_EQ(grid_.Selection(), (TGridRect{2, 2, 4, 4}));
}

// Bounding box of the dark pixels inside a painted cell (empty when there are none).
QRect DarkBox(const QImage& image, const QRect& r) {
  // The outer pixel lines of the rectangle are skipped, so grid lines and borders never count as
  // text.
  QRect box;
  for (int x = r.left() + 1; x < r.right(); ++x)
    for (int y = r.top() + 1; y < r.bottom(); ++y)
      if (qGray(image.pixel(x, y)) < 128) box |= QRect(x, y, 1, 1);
  return box;
}

TEST_F(WorksheetGridTest, RotatedAndStackedTextRunsAlongTheCellsHeight) {
  // A 30 mm row leaves room for text running down the cell.
  Sheet().WriteRowHeight(1, 30.0f, suMillimeters);
  const char* texts[] = {"upwards", "downwards", "stack"};
  const TsTextRotation rotations[] = {rt90DegreeCounterClockwiseRotation,
                                      rt90DegreeClockwiseRotation, rtStacked};
  for (uint32_t i = 0; i < 3; ++i) {
    PCell cell = Sheet().WriteText(1, i + 1, texts[i]);
    Sheet().WriteTextRotation(cell, rotations[i]);
  }
  Sheet().WriteText(1, 5, "abc");
  Sheet().WriteBiDiMode(Sheet().FindCell(1, 5), bdRTL);
  // The viewport is rendered into an image, and every check below reads its pixels.
  const QImage image = grid_.viewport()->grab().toImage();
  for (uint32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(texts[i]);
    const QRect r = grid_.CellRect(1, i + 1);
    const QRect box = DarkBox(image, r);
    ASSERT_FALSE(box.isEmpty());
    // Text running down its cell gives a dark box more than twice as tall as it is wide.
    EXPECT_GT(box.height(), 2 * box.width()) << "the text runs down the cell, not across";
    EXPECT_GT(box.bottom(), r.center().y()) << "bottom-aligned by default";
  }
  // Turned text never spills into the empty neighbour.
  EXPECT_TRUE(DarkBox(image, grid_.CellRect(1, 4)).isEmpty());
  // Right-to-left text starts at the right edge of its cell.
  const QRect f2 = grid_.CellRect(1, 5);
  const QRect rtl = DarkBox(image, f2);
  ASSERT_FALSE(rtl.isEmpty());
  EXPECT_GT(rtl.left() - f2.left(), f2.right() - rtl.right());
}

TEST_F(WorksheetGridTest, RightToLeftSheetsAreMirroredButTheirTextIsNot) {
  Sheet().WriteText(0, 0, "abc");
  Sheet().WriteNumber(0, 1, 7);
  // The current cell is moved to F6 so its frame adds no dark pixels around A1 or B1.
  grid_.MoveCurrentCell(grid_.SheetToGrid(5), grid_.SheetToGrid(5));  // the frame stays out of the way
  const QRect ltrA1 = grid_.CellRect(0, 0);
  const QImage ltr = grid_.viewport()->grab().toImage();
  const QRect ltrText = DarkBox(ltr, ltrA1);
  ASSERT_FALSE(ltrText.isEmpty());

  Sheet().SetBiDiMode(bdRTL);
  EXPECT_EQ(grid_.layoutDirection(), Qt::RightToLeft) << "scroll bars follow the sheet";
  const QRect a1 = grid_.CellRect(0, 0), b1 = grid_.CellRect(0, 1);
  EXPECT_GT(a1.left(), grid_.viewport()->width() / 2) << "column A stands at the right";
  // B1 lies directly left of A1, without a gap.
  EXPECT_EQ(b1.right() + 1, a1.left());
  const QImage rtl = grid_.viewport()->grab().toImage();
  // Text reads from the right edge of its cell, numbers stand at the left, and glyphs are drawn
  // the right way round: the same pixels as in the unmirrored sheet.
  const QRect text = DarkBox(rtl, a1);
  ASSERT_FALSE(text.isEmpty());
  EXPECT_GT(text.left() - a1.left(), a1.right() - text.right());
  // Pixel for pixel, the text matches the left-to-right rendering, so glyphs are not mirrored
  // along with the layout.
  EXPECT_EQ(rtl.copy(text), ltr.copy(ltrText));
  const QRect number = DarkBox(rtl, b1);
  ASSERT_FALSE(number.isEmpty());
  EXPECT_LT(number.left() - b1.left(), b1.right() - number.right());

  // The mouse and the arrow keys act on what the user sees.
  Mouse(QEvent::MouseButtonPress, b1.center());
  Mouse(QEvent::MouseButtonRelease, b1.center());
  EXPECT_EQ(grid_.GridToSheet(grid_.Col()), 1);
  Key(Qt::Key_Right);
  // Right on the screen moves from B to A, and Left twice from A to C.
  EXPECT_EQ(grid_.GridToSheet(grid_.Col()), 0) << "right on the screen is towards column A";
  Key(Qt::Key_Left);
  Key(Qt::Key_Left);
  EXPECT_EQ(grid_.GridToSheet(grid_.Col()), 2);
}

TEST_F(WorksheetGridTest, RunsOfATextShowInTheirOwnFonts) {
  // A 60 mm column keeps the whole text inside B2.
  Sheet().WriteColWidth(1, 60.0f, suMillimeters);
  const int32_t red = Sheet().Book().AddFont("DejaVu Sans", 10.0f, TsFontStyles{fssBold}, 0x0000FF);
  // The run starts at index 11, the R after "plain then ", and uses the added font.
  Sheet().WriteText(1, 1, "plain then RED", {{11, red, -1}});
  grid_.MoveCurrentCell(grid_.SheetToGrid(5), grid_.SheetToGrid(5));
  const QRect r = grid_.CellRect(1, 1);
  const QImage image = grid_.viewport()->grab().toImage();
  int firstRed = -1, lastDark = -1;
  // Columns are scanned left to right. firstRed takes the leftmost column holding a red pixel, and
  // lastDark the rightmost holding a dark one.
  for (int x = r.left() + 1; x < r.right(); ++x)
    for (int y = r.top() + 1; y < r.bottom(); ++y) {
      const QColor c = image.pixelColor(x, y);
      if (c.red() > 150 && c.green() < 100 && c.blue() < 100 && firstRed < 0) firstRed = x;
      if (c.red() < 100 && c.green() < 100 && c.blue() < 100) lastDark = x;
    }
  ASSERT_GT(firstRed, 0) << "the run is painted in its colour";
  EXPECT_LT(lastDark, firstRed) << "the text before the run keeps the cell's font";
}

TEST_F(WorksheetGridTest, ANegativeInARedSectionIsPaintedRedAndACommentGetsARedCorner) {
  Sheet().WriteColWidth(1, 40.0f, suMillimeters);
  // The second section of the format, with [Red], applies to negatives only; the positive in the
  // row below uses the first section.
  Sheet().WriteNumber(1, 1, -1234.5, nfCustom, "#,##0.00;[Red]-#,##0.00");
  Sheet().WriteNumber(2, 1, 1234.5, nfCustom, "#,##0.00;[Red]-#,##0.00");
  Sheet().WriteText(3, 1, "noted");
  Sheet().WriteComment(Sheet().FindCell(3, 1), "check this");
  // The current cell is moved away so its frame does not count as dark pixels.
  grid_.MoveCurrentCell(grid_.SheetToGrid(8), grid_.SheetToGrid(5));
  const QImage image = grid_.viewport()->grab().toImage();
  // Counts the pixels in a rectangle, outer lines excluded, that pass the colour test.
  auto count = [&](const QRect& r, auto&& test) {
    int n = 0;
    for (int x = r.left() + 1; x < r.right(); ++x)
      for (int y = r.top() + 1; y < r.bottom(); ++y) n += test(image.pixelColor(x, y)) ? 1 : 0;
    return n;
  };
  auto red = [](const QColor& c) { return c.red() > 150 && c.green() < 100 && c.blue() < 100; };
  auto dark = [](const QColor& c) { return c.red() < 100 && c.green() < 100 && c.blue() < 100; };
  EXPECT_GT(count(grid_.CellRect(1, 1), red), 10) << "the negative is painted in its section's colour";
  EXPECT_EQ(0, count(grid_.CellRect(1, 1), dark));
  EXPECT_EQ(0, count(grid_.CellRect(2, 1), red)) << "the positive keeps the font colour";
  EXPECT_GT(count(grid_.CellRect(2, 1), dark), 10);
  // The comment mark sits in the top right corner only.
  const QRect noted = grid_.CellRect(3, 1);
  // A 7 by 5 pixel patch at the top right corner holds red pixels, and the left half of the cell
  // holds none.
  EXPECT_GT(count(QRect(noted.right() - 6, noted.top(), 7, 5), red), 3);
  EXPECT_EQ(0, count(QRect(noted.left(), noted.top(), noted.width() / 2, noted.height()), red));
}

TEST_F(WorksheetGridTest, HintsShowCommentsAndHyperlinks) {
  Sheet().WriteText(1, 1, "noted");
  Sheet().WriteComment(Sheet().FindCell(1, 1), "check this");
  Sheet().WriteText(2, 1, "link");
  Sheet().WriteHyperlink(Sheet().FindCell(2, 1), "https://example.test/", "Example");
  Sheet().WriteText(3, 1, "plain");
  // A comment's hint is its text, and a hyperlink's is its second argument, "Example".
  EXPECT_EQ(grid_.CellHint(grid_.CellRect(1, 1).center()), QStringLiteral("check this"));
  EXPECT_EQ(grid_.CellHint(grid_.CellRect(2, 1).center()), QStringLiteral("Example"));
  EXPECT_TRUE(grid_.CellHint(grid_.CellRect(3, 1).center()).isEmpty());
  // A point at 2,2 falls in the header area.
  EXPECT_TRUE(grid_.CellHint(QPoint(2, 2)).isEmpty()) << "headers have no hint";
}

TEST_F(WorksheetGridTest, DraggingAColumnBorderResizesTheColumn) {
  const QRect a1 = grid_.CellRect(0, 0);
  // The border is the first pixel right of A1's rectangle; the press lands on it near the top of
  // the viewport.
  const int border = a1.right() + 1;
  const int before = grid_.ColWidthPx(0);
  Mouse(QEvent::MouseButtonPress, QPoint(border, 5));
  Mouse(QEvent::MouseMove, QPoint(border + 40, 5), Qt::LeftButton);
  Mouse(QEvent::MouseButtonRelease, QPoint(border + 40, 5), Qt::NoButton);
  // A 40 pixel drag widens column A by 40, within a pixel of rounding, and marks its width as
  // custom.
  EXPECT_NEAR(grid_.ColWidthPx(0), before + 40, 1);
  EXPECT_EQ(Sheet().GetColWidthType(0), cwtCustom);
  EXPECT_NEAR(grid_.ColWidthPx(1), before, 1) << "only the dragged column changes";
}

TEST_F(WorksheetGridTest, HiddenRowsAndColumnsTakeNoSpace) {
  const int bTop = grid_.CellRect(1, 1).top();
  Sheet().HideRow(0);
  Sheet().HideCol(0);
  // Hidden row 1 and column A leave A1 with an empty rectangle, and B2 moves up into the freed
  // space.
  EXPECT_TRUE(grid_.CellRect(0, 0).isEmpty());
  EXPECT_LT(grid_.CellRect(1, 1).top(), bTop);
}

TEST_F(WorksheetGridTest, ZoomIsClampedAndStoredInTheSheet) {
  grid_.SetZoomFactor(2.0);
  EXPECT_DOUBLE_EQ(Sheet().ZoomFactor(), 2.0);
  // At zoom 2 column A is 128 pixels wide.
  EXPECT_EQ(grid_.ColWidthPx(0), 128);
  grid_.SetZoomFactor(1e9);
  // Factors are clamped to the range 0.01 to 100: 1e9 becomes 100, and 0 becomes 0.01.
  EXPECT_DOUBLE_EQ(grid_.ZoomFactor(), 100.0);
  grid_.SetZoomFactor(0.0);
  EXPECT_DOUBLE_EQ(grid_.ZoomFactor(), 0.01);
}

TEST_F(WorksheetGridTest, PaintsFillsAndText) {
  PCell cell = Sheet().WriteText(1, 1, "a text much longer than its column");
  Sheet().WriteBackgroundColor(Sheet().GetCell(3, 3), scRed);
  Sheet().MergeCells(5, 1, 6, 3);
  Sheet().WriteNumber(5, 1, 3.25);
  Sheet().WriteBorders(Sheet().GetCell(3, 1), TsCellBorders{cbNorth, cbSouth});
  (void)cell;
  const QImage image = grid_.viewport()->grab().toImage();
  ASSERT_FALSE(image.isNull());
  const QRect red = grid_.CellRect(3, 3);
  // The centre of D4 is the pure fill colour, untouched by text or grid lines.
  EXPECT_EQ(QColor(image.pixel(red.center())), QColor(255, 0, 0));
  // The long text overflows into the empty neighbour C2: some dark pixels there.
  const QRect c2 = grid_.CellRect(1, 2);
  int dark = 0;
  // Unlike DarkBox, this scan includes the left and top edge lines of C2.
  for (int x = c2.left(); x < c2.right(); ++x)
    for (int y = c2.top(); y < c2.bottom(); ++y) dark += qGray(image.pixel(x, y)) < 128;
  EXPECT_GT(dark, 0);
}

}  // namespace
}  // namespace cellora::app::test
