// The worksheet dialogs on their own: column width, row height, zoom and worksheet protection.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <gtest/gtest.h>

#include <vector>

#include "dialogs/worksheet/col_width_form.h"
#include "dialogs/worksheet/row_height_form.h"
#include "dialogs/worksheet/worksheet_protection_form.h"
#include "dialogs/worksheet/zoom_form.h"
#include "model/workbook.h"

namespace cellora::app::test {
namespace {

// Collects every item caption of the combo box in order, so one comparison checks both the entries
// and their order; an empty box gives an empty list.
QStringList Entries(const QComboBox& box) {
  QStringList list;
  for (int i = 0; i < box.count(); ++i) list << box.itemText(i);
  return list;
}

// Units are chosen by their exact caption. A missing caption fails the test with the caption in
// the message; being a void helper, the ASSERT only returns from here. Changing the current index
// is the step the conversion tests rely on.
void SelectUnits(TSizeForm& form, const char* caption) {
  int index = form.cbUnits->findText(QString::fromUtf8(caption));
  ASSERT_GE(index, 0) << caption;
  form.cbUnits->setCurrentIndex(index);
}

// Keys typed into a widget, as a user types them.
void Type(QWidget& widget, const QString& text) {
  // Each character goes out as its own KeyPress with key code 0 and the character as text,
  // delivered synchronously. No KeyRelease is sent.
  for (QChar ch : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(&widget, &press);
  }
}

// --- Column width and row height ------------------------------------------------------------

TEST(WorksheetSizeDialogs, CaptionsAndEntries) {
  TColWidthForm col;
  EXPECT_EQ(col.rbDefault->text(), QStringLiteral("Default"));
  EXPECT_EQ(col.rbCustom->text(), QStringLiteral("Custom"));
  // A new form starts with Custom checked, so the size controls start enabled.
  EXPECT_TRUE(col.rbCustom->isChecked());
  EXPECT_EQ(col.lblSize->text(), QStringLiteral("Column width"));
  EXPECT_EQ(Entries(*col.cbUnits), QStringList({"Characters", "mm", "cm", "Points", "Inches"}));
  EXPECT_EQ(col.btnOK->text(), QStringLiteral("OK"));
  EXPECT_EQ(col.btnCancel->text(), QStringLiteral("Cancel"));
  // The size field shows two decimals, steps by 1 and runs from 0 to 100 before any SetData.
  EXPECT_EQ(col.edtSize->decimals(), 2);
  EXPECT_DOUBLE_EQ(col.edtSize->singleStep(), 1);
  EXPECT_DOUBLE_EQ(col.edtSize->minimum(), 0);
  EXPECT_DOUBLE_EQ(col.edtSize->maximum(), 100);

  TRowHeightForm row;
  EXPECT_EQ(row.rbDefault->text(), QStringLiteral("Reset to default"));
  EXPECT_EQ(row.rbAuto->text(), QStringLiteral("Automatic"));
  EXPECT_EQ(row.rbCustom->text(), QStringLiteral("Custom"));
  EXPECT_TRUE(row.rbCustom->isChecked());
  EXPECT_EQ(row.lblSize->text(), QStringLiteral("Row height"));
  EXPECT_EQ(Entries(*row.cbUnits), QStringList({"Lines", "mm", "cm", "Points", "Inches"}));
}

TEST(WorksheetSizeDialogs, SizeIsEditableOnlyWhileCustomIsSelected) {
  TColWidthForm col;
  TRowHeightForm row;
  struct TCase {
    const char* Name;
    TSizeForm* Form;
    QRadioButton* Radio;
    bool Enabled;
  };
  // The cases share the two forms and run in order, so each click starts from the previous case's
  // state; "row default again" proves the controls are disabled again after Custom, not only at
  // the start.
  const TCase cases[] = {
      {"column default", &col, col.rbDefault, false}, {"column custom", &col, col.rbCustom, true},
      {"row default", &row, row.rbDefault, false},    {"row automatic", &row, row.rbAuto, false},
      {"row custom", &row, row.rbCustom, true},       {"row default again", &row, row.rbDefault, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    c.Radio->click();
    EXPECT_EQ(c.Form->edtSize->isEnabled(), c.Enabled);
    EXPECT_EQ(c.Form->lblSize->isEnabled(), c.Enabled);
    EXPECT_EQ(c.Form->cbUnits->isEnabled(), c.Enabled);
  }
}

TEST(WorksheetSizeDialogs, TypesGoInAndComeBack) {
  TsWorkbook book;
  TColWidthForm col;
  // Loading the default type checks the Default radio, which disables the size field.
  col.SetData(book, 20, cwtDefault);
  EXPECT_TRUE(col.rbDefault->isChecked());
  EXPECT_FALSE(col.edtSize->isEnabled());
  float size = 0;
  TsSizeUnits units = suChars;
  TsColWidthtype colType = cwtCustom;
  // colType starts as cwtCustom, so reading back cwtDefault proves GetData wrote it from the
  // radio.
  col.GetData(size, units, colType);
  EXPECT_EQ(colType, cwtDefault);
  col.rbCustom->click();
  col.GetData(size, units, colType);
  EXPECT_EQ(colType, cwtCustom);

  struct TRowCase {
    TsRowHeightType In;
    // A pointer to member picks the expected radio on each fresh form. A fresh form per case keeps
    // the constructor's Custom check from hiding a SetData that checks nothing.
    QRadioButton* TRowHeightForm::*Radio;
  };
  const TRowCase rows[] = {{rhtDefault, &TRowHeightForm::rbDefault},
                           {rhtAuto, &TRowHeightForm::rbAuto},
                           {rhtCustom, &TRowHeightForm::rbCustom}};
  for (const TRowCase& c : rows) {
    SCOPED_TRACE(static_cast<int>(c.In));
    TRowHeightForm row;
    row.SetData(book, 5, c.In);
    EXPECT_TRUE((row.*c.Radio)->isChecked());
    TsRowHeightType rowType = rhtCustom;
    row.GetData(size, units, rowType);
    EXPECT_EQ(rowType, c.In);
  }
}

TEST(WorksheetSizeDialogs, ChangingTheUnitsConvertsTheShownValue) {
  TsWorkbook book;  // sizes in millimetres
  TColWidthForm form;
  form.SetData(book, 25.4f, cwtCustom);
  EXPECT_EQ(form.cbUnits->currentText(), QStringLiteral("mm")) << "the workbook's own units first";
  EXPECT_NEAR(form.edtSize->value(), 25.4, 1e-9);
  struct TStep {
    const char* Units;
    double Shown;
  };
  // Each step converts from the previous step's units: 25.4 mm = 2.54 cm = 1 inch = 72 points. In
  // characters 72 / 5.484375 gives about 13.13, and back in mm it is 25.4 again, so nothing drifts
  // over the round trip.
  const TStep steps[] = {{"cm", 2.54}, {"Inches", 1}, {"Points", 72},
                         {"Characters", 72 / (0.5484375 * 10)}, {"mm", 25.4}};
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.Units);
    SelectUnits(form, step.Units);
    // The field rounds to two decimals, hence 0.005. GetData below must return the unrounded
    // value, hence 1e-4.
    EXPECT_NEAR(form.edtSize->value(), step.Shown, 0.005);
    float width = 0;
    TsSizeUnits units = suChars;
    TsColWidthtype type = cwtDefault;
    form.GetData(width, units, type);
    EXPECT_NEAR(width, step.Shown, 1e-4) << "the exact value, not the field's rounding";
    // The unit GetData reports matches the item data of the current entry, which holds the unit as
    // an int.
    EXPECT_EQ(static_cast<int>(units), form.cbUnits->currentData().toInt());
  }
}

TEST(WorksheetSizeDialogs, TypedValueIsConvertedAndNoEntryMeansWorkbookUnits) {
  TsWorkbook book;
  book.Units = suPoints;
  TRowHeightForm form;
  form.SetData(book, 15, rhtCustom);
  EXPECT_EQ(form.cbUnits->currentText(), QStringLiteral("Points"));
  // Selecting all first makes the typed "36" replace the 15 rather than add to it.
  form.edtSize->selectAll();
  Type(*form.edtSize, QStringLiteral("36"));
  SelectUnits(form, "Inches");
  // The typed value is what gets converted: 36 points is 0.5 inch.
  EXPECT_DOUBLE_EQ(form.edtSize->value(), 0.5);
  SelectUnits(form, "Lines");
  // From 0.5 inch, Lines shows 36 / 10 - 0.3 = 3.3.
  EXPECT_NEAR(form.edtSize->value(), 36.0 / 10 - 0.3, 1e-9);
  // With no entry selected, GetData falls back to the workbook's units and converts the size back
  // into them: 36 points, type unchanged.
  form.cbUnits->setCurrentIndex(-1);
  float height = 0;
  TsSizeUnits units = suLines;
  TsRowHeightType type = rhtDefault;
  form.GetData(height, units, type);
  EXPECT_EQ(units, suPoints);
  EXPECT_NEAR(height, 36, 1e-4);
  EXPECT_EQ(type, rhtCustom);
}

TEST(WorksheetSizeDialogs, WorkbookUnitsMissingFromTheListShowTheFirstEntry) {
  TsWorkbook book;
  book.Units = suLines;
  TColWidthForm col;
  col.SetData(book, 2, cwtCustom);
  // The column list has no Lines entry, so the first entry, Characters, is shown, with 2 lines
  // converted to characters.
  EXPECT_EQ(col.cbUnits->currentText(), QStringLiteral("Characters"));
  EXPECT_NEAR(col.edtSize->value(), book.ConvertUnits(2, suLines, suChars), 0.005);
  book.Units = suChars;
  TRowHeightForm row;
  row.SetData(book, 3, rhtCustom);
  // Likewise the row list has no Characters entry, so Lines is shown, with 3 characters converted
  // to lines.
  EXPECT_EQ(row.cbUnits->currentText(), QStringLiteral("Lines"));
  EXPECT_NEAR(row.edtSize->value(), book.ConvertUnits(3, suChars, suLines), 0.005);
}

// The limit of 100 holds in characters (lines); in other units it is the same length, so that
// switching the units never cuts a width that OK would then store.
TEST(WorksheetSizeDialogs, LimitIsALengthNotANumber) {
  TsWorkbook book;
  TColWidthForm form;
  // Twenty characters expressed in the workbook's millimetres, the form SetData expects.
  const double twentyChars = book.ConvertUnits(20, suChars, suMillimeters);
  form.SetData(book, static_cast<float>(twentyChars), cwtCustom);
  SelectUnits(form, "Points");
  // One character is 5.484375 points here: 20 characters show as 109.6875, about 109.69. The
  // maximum follows the limit: 100 characters are 548.4375, about 548.44.
  EXPECT_NEAR(form.edtSize->value(), 109.69, 0.005);
  EXPECT_NEAR(form.edtSize->maximum(), 548.44, 0.005);
  float width = 0;
  TsSizeUnits units = suChars;
  TsColWidthtype type = cwtDefault;
  form.GetData(width, units, type);
  // Converted back, the width GetData returns is still 20 characters, so the points field's
  // rounding did not leak into the stored value.
  EXPECT_NEAR(book.ConvertUnits(width, units, suChars), 20, 1e-4);
  SelectUnits(form, "Characters");
  // Back in characters the maximum is exactly 100 again, and the value is exactly 20, not a
  // rounded 109.69 converted back.
  EXPECT_DOUBLE_EQ(form.edtSize->maximum(), 100);
  EXPECT_NEAR(form.edtSize->value(), 20, 1e-9);

  TColWidthForm wide;  // a wider column from a file keeps its width
  wide.SetData(book, static_cast<float>(book.ConvertUnits(150, suChars, suMillimeters)), cwtCustom);
  SelectUnits(wide, "Characters");
  // 150 characters lies above the 100 limit, yet the field shows 150, so a loaded value is not cut
  // down to the limit.
  EXPECT_NEAR(wide.edtSize->value(), 150, 0.005);
}

// --- Zoom -------------------------------------------------------------------------------------

class ZoomDialog : public ::testing::Test {
 protected:
  ZoomDialog() {
    // Every factor the form applies is recorded. The callback is installed before SetZoom, so a
    // SetZoom that applied would show up in the record.
    form.OnApplyZoom = [this](double factor) { applied.push_back(factor); };
    // Each test starts at 75 %.
    form.SetZoom(0.75);
  }
  TZoomForm form;
  std::vector<double> applied;
};

TEST_F(ZoomDialog, CaptionsAndRanges) {
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Worksheet zoom factor"));
  EXPECT_EQ(form.lblZoom->text(), QStringLiteral("Zoom level:"));
  EXPECT_EQ(form.lblPercent->text(), QStringLiteral("%"));
  // The number field holds whole percentages from 1 to 10000; the slider has 27 steps, 0 to 26.
  EXPECT_EQ(form.edtZoom->minimum(), 1);
  EXPECT_EQ(form.edtZoom->maximum(), 10000);
  EXPECT_EQ(form.tbZoom->minimum(), 0);
  EXPECT_EQ(form.tbZoom->maximum(), 26);
}

TEST_F(ZoomDialog, SetZoomShowsTheRoundedPercentageWithoutApplying) {
  EXPECT_EQ(form.edtZoom->value(), 75);
  // 75 % sits at slider step 8.
  EXPECT_EQ(form.tbZoom->value(), 8);
  // 1.234 rounds to 123 %.
  form.SetZoom(1.234);
  EXPECT_EQ(form.edtZoom->value(), 123);
  EXPECT_EQ(form.tbZoom->value(), 8) << "no step of 123 %";
  // 400 % is the slider's top step, 26.
  form.SetZoom(4);
  EXPECT_EQ(form.tbZoom->value(), 26);
  // SetZoom only shows a factor; nothing is applied.
  EXPECT_TRUE(applied.empty());
}

TEST_F(ZoomDialog, NumberMovesTheSliderToAnEqualStepAndAppliesOnce) {
  struct TCase {
    int Percent;
    int Slider;
  };
  // The cases run in order on one form. A percentage with no equal step leaves the slider where
  // the previous case put it: 66 keeps 65's step 6, 9999 keeps 10's step 0, and 251 keeps 250's
  // step 24.
  const TCase cases[] = {{65, 6}, {66, 6}, {10, 0}, {9999, 0}, {400, 26}, {250, 24}, {251, 24}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Percent);
    applied.clear();
    form.edtZoom->setValue(c.Percent);
    EXPECT_EQ(form.tbZoom->value(), c.Slider);
    // Exactly one apply per change: the slider moving because of the number does not apply a
    // second time.
    EXPECT_EQ(applied, std::vector<double>{c.Percent / 100.0});
  }
}

TEST_F(ZoomDialog, TypedNumberApplies) {
  form.edtZoom->selectAll();
  // Typing goes through 6 % and then 66 %; neither has a step, so the slider keeps the fixture's
  // step 8.
  Type(*form.edtZoom, QStringLiteral("66"));
  EXPECT_EQ(form.edtZoom->value(), 66);
  EXPECT_EQ(form.tbZoom->value(), 8) << "no step of 6 % or 66 %";
  // Only the last applied factor is checked; the intermediate 6 % may be applied along the way.
  ASSERT_FALSE(applied.empty());
  EXPECT_DOUBLE_EQ(applied.back(), 0.66);
}

TEST_F(ZoomDialog, SliderSetsTheNumberAndAppliesOnce) {
  // Step 19 shows 140 %, and step 0 shows 10 %.
  form.tbZoom->setValue(19);
  EXPECT_EQ(form.edtZoom->value(), 140);
  EXPECT_EQ(applied, std::vector<double>{1.4});
  form.tbZoom->setValue(0);
  EXPECT_EQ(form.edtZoom->value(), 10);
  // Each slider move applies once, not again through the number field it updates.
  EXPECT_EQ(applied, (std::vector<double>{1.4, 0.1}));
}

TEST_F(ZoomDialog, ClosingWithoutOkAppliesTheRememberedFactor) {
  struct TCase {
    const char* Name;
    void (*Close)(TZoomForm&);
  };
  // Captureless lambdas convert to the plain function pointer in TCase.
  const TCase cases[] = {
      {"Cancel", [](TZoomForm& f) { f.btnCancel->click(); }},
      {"Escape",
       [](TZoomForm& f) {
         QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
         QApplication::sendEvent(&f, &escape);
       }},
      {"window closed", [](TZoomForm& f) { f.close(); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case reloads 75 % as the remembered factor, then changes to 200 %, which applies 2.0
    // before the record is cleared.
    form.SetZoom(0.75);
    form.show();
    form.edtZoom->setValue(200);
    applied.clear();
    c.Close(form);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Rejected);
    // Every way of closing except OK rejects the dialog and applies the remembered 0.75 exactly
    // once, undoing the live preview.
    EXPECT_EQ(applied, std::vector<double>{0.75});
  }
}

TEST_F(ZoomDialog, OkKeepsTheChosenFactor) {
  form.show();
  form.edtZoom->setValue(130);
  applied.clear();
  form.btnOK->click();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  // OK applies nothing more, since 1.3 was already applied while the number changed; Zoom()
  // returns the chosen factor.
  EXPECT_TRUE(applied.empty());
  EXPECT_DOUBLE_EQ(form.Zoom(), 1.3);
}

// --- Worksheet protection -----------------------------------------------------------------------

TEST(WorksheetProtectionDialog, Captions) {
  TWorksheetProtectionForm form;
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Worksheet protection"));
  EXPECT_EQ(form.cbProtect->text(), QStringLiteral("Protect worksheet and locked cells"));
  EXPECT_EQ(form.lblAllowed->text(), QStringLiteral("All users of this worksheet are allowed to"));
  EXPECT_EQ(form.cbSelectLockedCells->text(), QStringLiteral("select locked cells"));
  EXPECT_EQ(form.cbSelectUnlockedCells->text(), QStringLiteral("select unlocked cells"));
  // Both selections are allowed on a new form.
  EXPECT_TRUE(form.cbSelectLockedCells->isChecked());
  EXPECT_TRUE(form.cbSelectUnlockedCells->isChecked());
}

// The protect box shows the current state: OK without a change keeps a protected sheet
// protected and an unprotected one unprotected.
TEST(WorksheetProtectionDialog, OkWithoutChangesKeepsTheState) {
  // The default set serves as "every action protected"; the cases then add selection flags to it.
  const TsWorksheetProtections everything = kDefaultSheetProtection;
  struct TCase {
    const char* Name;
    bool Protected;
    TsWorksheetProtections Current;
    bool LockedBox, UnlockedBox;
  };
  // A selection flag in the set means that selection is protected, so its box shows unchecked, as
  // the last two cases show.
  const TCase cases[] = {
      {"protected", true, everything, true, true},
      {"unprotected", false, everything, true, true},
      {"protected, locked cells not selectable", true, everything | spSelectLockedCells, false, true},
      {"unprotected, no selection", false, everything | spSelectLockedCells | spSelectUnlockedCells, false, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TWorksheetProtectionForm form;
    form.Load(c.Protected, c.Current);
    EXPECT_EQ(form.cbProtect->isChecked(), c.Protected);
    EXPECT_EQ(form.cbSelectLockedCells->isChecked(), c.LockedBox);
    EXPECT_EQ(form.cbSelectUnlockedCells->isChecked(), c.UnlockedBox);
    form.btnOK->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    TSheetProtectionChoice choice = form.Result();
    EXPECT_EQ(choice.Protect, c.Protected);
    // OK without changes returns the loaded protect state and the exact loaded set.
    EXPECT_EQ(choice.Protection, c.Current);
  }
}

TEST(WorksheetProtectionDialog, ResultProtectsEveryActionAndTheUncheckedSelections) {
  struct TCase {
    bool Locked, Unlocked;
    TsWorksheetProtections Extra;
  };
  // Each unchecked box adds its selection flag; both checked adds nothing.
  const TCase cases[] = {{true, true, {}},
                         {false, true, spSelectLockedCells},
                         {true, false, spSelectUnlockedCells},
                         {false, false, {spSelectLockedCells, spSelectUnlockedCells}}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.Locked << c.Unlocked);
    TWorksheetProtectionForm form;
    // Loading a non-empty set such as spSort shows that Result discards it: Result is read from
    // the boxes, and no OK click is needed.
    form.Load(false, {spSort});  // whatever was protected before, all eleven actions are now
    form.cbProtect->click();
    form.cbSelectLockedCells->setChecked(c.Locked);
    form.cbSelectUnlockedCells->setChecked(c.Unlocked);
    TSheetProtectionChoice choice = form.Result();
    EXPECT_TRUE(choice.Protect);
    // The eleven low bits are always set; only the selection flags vary with the boxes.
    EXPECT_EQ(choice.Protection, TsWorksheetProtections::FromBits(0x7FF) | c.Extra);
  }
}

}  // namespace
}  // namespace cellora::app::test
