// The Cell menu's and lower toolbar's formatting commands: font style, font name, size and
// colour, alignment, wrapping and rotation, number formats and decimals, background colour,
// borders, merging, cell protection, clearing formats, and comments. Each works on every range
// of the grid's selection as one undo step; the update handler checks the commands and fills
// the combo boxes from the active cell.
#include <QAction>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QFontComboBox>
#include <QFontDialog>
#include <QIcon>
#include <QKeySequence>
#include <QPixmap>
#include <QSignalBlocker>
#include <QToolBar>
#include <cmath>

#include "configuration.h"
#include "controls/workbook_source.h"
#include "controls/worksheet_grid.h"
#include "dialogs/numformat/currency_form.h"
#include "dialogs/numformat/format_settings_form.h"
#include "dialogs/numformat/num_format_form.h"
#include "edit/cell_commands.h"
#include "edit/format_commands.h"
#include "main_form.h"
#include "locale_settings.h"
#include "main_form_commands.h"
#include "message_box.h"
#include "model/worksheet.h"
#include "numformat/number_format_parser.h"

namespace cellora::app {

namespace {

// TsColor keeps red in the low byte, green in the next and blue in the third, so a TsColor of
// 0x0000FF becomes QColor(255, 0, 0); FromQColor packs the same way and drops the alpha channel.
QColor ToQColor(TsColor c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
TsColor FromQColor(const QColor& c) {
  return static_cast<TsColor>(c.red() | (c.green() << 8) | (c.blue() << 16));
}

// The three fraction entries share nfFraction and differ only in FormatString, which is how the
// update handler tells which of them to check.
struct TNumFormatAction {
  const char* Name;
  TsNumberFormat Kind;
  const char* FormatString;  // nullptr: the kind's text from the workbook's settings
};

const TNumFormatAction kNumFormatActions[] = {
    {"AcNumFormatGeneral", nfGeneral, nullptr},      {"AcNumFormatFixed", nfFixed, nullptr},
    {"AcNumFormatFixedTh", nfFixedTh, nullptr},      {"AcNumFormatPercentage", nfPercentage, nullptr},
    {"AcNumFormatCurrency", nfCurrency, nullptr},    {"AcNumFormatCurrencyRed", nfCurrencyRed, nullptr},
    {"AcNumFormatExp", nfExp, nullptr},              {"AcNumFormatFraction1", nfFraction, "# ?/?"},
    {"AcNumFormatFraction2", nfFraction, "# ?\?/??"}, {"AcNumFormatFraction3", nfFraction, "# ?\?\?/???"},
    {"AcNumFormatDateTime", nfShortDateTime, nullptr}, {"AcNumFormatLongDate", nfLongDate, nullptr},
    {"AcNumFormatShortDate", nfShortDate, nullptr},  {"AcNumFormatDayMonth", nfDayMonth, nullptr},
    {"AcNumFormatMonthYear", nfMonthYear, nullptr},  {"AcNumFormatLongTime", nfLongTime, nullptr},
    {"AcNumFormatShortTime", nfShortTime, nullptr},  {"AcNumFormatLongTimeAM", nfLongTimeAM, nullptr},
    {"AcNumFormatShortTimeAM", nfShortTimeAM, nullptr}, {"AcNumFormatTimeInterval", nfTimeInterval, nullptr},
    {"AcNumFormatText", nfText, nullptr},
};

// Each entry's handler applies its preset to every selected range; the update handler only enables
// these actions and never sets a checked state for them.
struct TBorderAction {
  const char* Name;
  TsBorderPreset Preset;
};

const TBorderAction kBorderActions[] = {
    {"AcBorderNone", bpsNone},           {"AcBorderTop", bpsTop},
    {"AcBorderHCenter", bpsInnerHor},    {"AcBorderBottom", bpsBottom},
    {"AcBorderBottomThick", bpsBottomThick}, {"AcBorderBottomDbl", bpsBottomDouble},
    {"AcBorderTopBottomThick", bpsTopBottomThick}, {"AcBorderTopBottomDbl", bpsTopDoubleBottom},
    {"AcBorderAllHor", bpsAllHor},       {"AcBorderLeft", bpsLeft},
    {"AcBorderRight", bpsRight},         {"AcBorderVCenter", bpsInnerVert},
    {"AcBorderAllVert", bpsAllVert},     {"AcBorderDiagUp", bpsDiagUp},
    {"AcBorderDiagDown", bpsDiagDown},   {"AcBorderAllOuter", bpsOuter},
    {"AcBorderAllOuterThick", bpsOuterThick}, {"AcBorderAll", bpsAll},
};

// The handler passes the action's checked state along with the style, so the same action both sets
// and clears the style.
const std::pair<const char*, TsFontStyle> kStyleActions[] = {
    {"AcFontBold", fssBold}, {"AcFontItalic", fssItalic}, {"AcFontUnderline", fssUnderline},
    {"AcFontStrikeout", fssStrikeOut}};

// A checked action sets its alignment, and an unchecked one sets haDefault; the vertical actions
// below work the same way with vaDefault.
const std::pair<const char*, TsHorAlignment> kHorActions[] = {
    {"AcHorAlignLeft", haLeft}, {"AcHorAlignCenter", haCenter}, {"AcHorAlignRight", haRight}};
const std::pair<const char*, TsVertAlignment> kVertActions[] = {
    {"AcVertAlignTop", vaTop}, {"AcVertAlignCenter", vaCenter}, {"AcVertAlignBottom", vaBottom}};
// Unlike the alignment actions, the rotation handlers do not read the checked state: triggering
// any of them always sets its rotation.
const std::pair<const char*, TsTextRotation> kRotationActions[] = {
    {"AcTextRotHor", trHorizontal}, {"AcTextRot90CW", rt90DegreeClockwiseRotation},
    {"AcTextRot90CCW", rt90DegreeCounterClockwiseRotation}, {"AcTextRotStacked", rtStacked}};

}  // namespace

// Falls back to the active cell when the grid reports no selected range, for example row 4 and
// column 2 give the single range {4, 2, 4, 2}. The result is empty only when there is no selection
// and the cursor has a negative row or column, and ExecuteFormat then does nothing.
std::vector<TsCellRange> TMainForm::FormatRanges() const {
  std::vector<TsCellRange> ranges = WorksheetGrid->SelectedRanges();
  const int64_t row = CurrentSheetRow(), col = CurrentSheetCol();
  if (ranges.empty() && row >= 0 && col >= 0) {
    const auto r = static_cast<uint32_t>(row), c = static_cast<uint32_t>(col);
    ranges.push_back({r, c, r, c});
  }
  return ranges;
}

// Returns null without a worksheet or for a negative row or column, and also passes on a null
// result from FindCell, so callers must check it before use.
const TCell* TMainForm::ActiveCell() const {
  TsWorksheet* sheet = WorkbookSource->Worksheet();
  const int64_t row = CurrentSheetRow(), col = CurrentSheetCol();
  if (!sheet || row < 0 || col < 0) return nullptr;
  return sheet->FindCell(static_cast<uint32_t>(row), static_cast<uint32_t>(col));
}

// A command that cannot run is dropped here, and its unique_ptr frees it. Any open in-cell edit is
// committed before the command runs, so the typed value is stored before the format change and its
// undo step.
void TMainForm::ExecuteFormat(std::unique_ptr<TsEditCommand> command) {
  if (!WorkbookSource->Worksheet() || FormatRanges().empty()) return;
  if (WorksheetGrid->IsEditing()) WorksheetGrid->CommitEdit(emNone);
  WorkbookSource->Execute(std::move(command));
}

// The sheet lambda reads WorksheetIndex each time a command fires, so a handler always targets the
// sheet that is active at that moment and not the one active at setup. For checkable actions, Qt
// toggles the checked state before it emits triggered, so isChecked() inside a handler already
// gives the new state.
void TMainForm::CreateFormatCommands() {
  auto sheet = [this] { return WorkbookSource->WorksheetIndex(); };
  for (const auto& [name, style] : kStyleActions) {
    const QString n = QString::fromLatin1(name);
    // Under C++17, structured bindings cannot be captured by a lambda, so style is copied into the
    // lambda with an init-capture.
    OnTriggered(name, [this, n, sheet, style = style] {
      ExecuteFormat(MakeFontStyleCommand(sheet(), FormatRanges(), style, Action(n)->isChecked()));
    });
  }
  // These shortcuts are attached after the handlers are set up and apply however the actions are
  // shown.
  Action(QStringLiteral("AcFontBold"))->setShortcut(QKeySequence(QStringLiteral("Ctrl+B")));
  Action(QStringLiteral("AcFontItalic"))->setShortcut(QKeySequence(QStringLiteral("Ctrl+I")));
  Action(QStringLiteral("AcFontUnderline"))->setShortcut(QKeySequence(QStringLiteral("Ctrl+U")));
  Action(QStringLiteral("AcNumFormatCustom"))->setShortcut(QKeySequence(QStringLiteral("Ctrl+1")));
  for (const auto& [name, value] : kHorActions) {
    const QString n = QString::fromLatin1(name);
    OnTriggered(name, [this, n, sheet, value = value] {
      ExecuteFormat(MakeHorAlignmentCommand(sheet(), FormatRanges(), Action(n)->isChecked() ? value : haDefault));
    });
  }
  for (const auto& [name, value] : kVertActions) {
    const QString n = QString::fromLatin1(name);
    OnTriggered(name, [this, n, sheet, value = value] {
      ExecuteFormat(MakeVertAlignmentCommand(sheet(), FormatRanges(), Action(n)->isChecked() ? value : vaDefault));
    });
  }
  // No action name is captured here because the handler never reads the action's state.
  for (const auto& [name, value] : kRotationActions)
    OnTriggered(name, [this, sheet, value = value] {
      ExecuteFormat(MakeTextRotationCommand(sheet(), FormatRanges(), value));
    });
  OnTriggered("AcWordwrap", [this, sheet] {
    ExecuteFormat(MakeWordwrapCommand(sheet(), FormatRanges(), Action(QStringLiteral("AcWordwrap"))->isChecked()));
  });
  for (const TNumFormatAction& a : kNumFormatActions)
    OnTriggered(a.Name, [this, sheet, a] {
      // A null FormatString is passed as an empty string, which leaves the text to the command and
      // the kind.
      ExecuteFormat(MakeNumberFormatCommand(sheet(), FormatRanges(), a.Kind, a.FormatString ? a.FormatString : ""));
    });
  OnTriggered("AcNumFormatCustom", [this] { AcNumFormatCustomExecute(); });
  // The step is +1 decimal for increase and -1 for decrease, applied to every selected range.
  OnTriggered("AcDecimalsInc", [this, sheet] { ExecuteFormat(MakeDecimalsCommand(sheet(), FormatRanges(), 1)); });
  OnTriggered("AcDecimalsDec", [this, sheet] { ExecuteFormat(MakeDecimalsCommand(sheet(), FormatRanges(), -1)); });
  for (const TBorderAction& a : kBorderActions)
    OnTriggered(a.Name, [this, sheet, a] { ExecuteFormat(MakeBordersCommand(sheet(), FormatRanges(), a.Preset)); });
  OnTriggered("AcMergeCells", [this] { AcMergeCellsExecute(); });
  // The lock flag and the hide-formulas flag below are separate cpXxx values, each set from its
  // own action's checked state.
  OnTriggered("AcCellProtection", [this, sheet] {
    ExecuteFormat(MakeCellProtectionCommand(sheet(), FormatRanges(), cpLockCell,
                                            Action(QStringLiteral("AcCellProtection"))->isChecked()));
  });
  OnTriggered("AcCellHideFormulas", [this, sheet] {
    ExecuteFormat(MakeCellProtectionCommand(sheet(), FormatRanges(), cpHideFormulas,
                                            Action(QStringLiteral("AcCellHideFormulas"))->isChecked()));
  });
  // This command is built directly rather than by a Make function, but it still runs through
  // ExecuteFormat, so it is one undo step over every range.
  OnTriggered("AcClearFormat", [this, sheet] {
    ExecuteFormat(std::make_unique<TsClearCellsCommand>(sheet(), FormatRanges(), clFormats));
  });
  OnTriggered("AcFontDialog", [this] { AcFontDialogExecute(); });
  OnTriggered("AcBackgroundColorDialog", [this] { AcBackgroundColorDialogExecute(); });
  OnTriggered("AcCommentNew", [this] { AcCommentExecute(false); });
  OnTriggered("AcCommentEdit", [this] { AcCommentExecute(true); });
  // The comment is cleared only at the active cell, not over the ranges. ExecuteFormat's range
  // check still passes, because a non-negative row and column always make FormatRanges non-empty.
  OnTriggered("AcCommentDelete", [this] {
    const int64_t row = CurrentSheetRow(), col = CurrentSheetCol();
    if (!WorkbookSource->Worksheet() || row < 0 || col < 0) return;
    ExecuteFormat(std::make_unique<TsSetCommentCommand>(WorkbookSource->WorksheetIndex(), static_cast<uint32_t>(row),
                                                        static_cast<uint32_t>(col), std::string()));
  });
  OnTriggered("AcSettingsFormatSettings", [this] { AcSettingsFormatSettingsExecute(); });
  // The form's result is not read here; ExecDialog's return value is discarded.
  OnTriggered("AcSettingsCurrency", [this] {
    TCurrencyForm form(this);
    ExecDialog(form);
  });

  // The combo boxes of the lower toolbar: a choice formats the selection.
  if (auto* name = ToolBar1->findChild<QFontComboBox*>(QStringLiteral("CbFontName")))
    connect(name, &QComboBox::activated, this, [this, name, sheet] {
      // The change sets only Name, so the other fields of TsFontChange keep their defaults and the
      // command is labelled "Font".
      RunGuarded(this, [&] {
        TsFontChange change;
        change.Name = name->currentFont().family().toStdString();
        ExecuteFormat(MakeFontCommand(sheet(), FormatRanges(), change, "Font"));
      });
    });
  // The text is parsed as a float and used only when it lies between 1 and 409 points: "12.5"
  // applies 12.5, while "0.5", "500" or "abc" leave the selection unchanged.
  if (auto* size = ToolBar1->findChild<QComboBox*>(QStringLiteral("CbFontSize"))) {
    auto apply = [this, size, sheet] {
      bool ok = false;
      const float points = size->currentText().toFloat(&ok);
      if (!ok || points < 1 || points > 409) return;
      RunGuarded(this, [&] {
        TsFontChange change;
        change.Size = points;
        ExecuteFormat(MakeFontCommand(sheet(), FormatRanges(), change, "Font size"));
      });
    };
    connect(size, &QComboBox::activated, this, apply);
  }
  // One loop wires both colour boxes; font records which box this is, and so whether the choice
  // changes the font colour or the background.
  for (const char* boxName : {"CbFontColor", "CbBackgroundColor"}) {
    auto* box = ToolBar1->findChild<QComboBox*>(QString::fromLatin1(boxName));
    if (!box) continue;
    const bool font = std::string_view(boxName) == "CbFontColor";
    connect(box, &QComboBox::activated, this, [this, box, font, sheet] {
      // Every item's data is expected to hold a QColor, including the extra entry that showColor
      // appends for colours outside the list.
      const TsColor color = FromQColor(box->currentData().value<QColor>());
      RunGuarded(this, [&] {
        if (font) {
          TsFontChange change;
          change.Color = color;
          ExecuteFormat(MakeFontCommand(sheet(), FormatRanges(), change, "Font color"));
        } else {
          ExecuteFormat(MakeBackgroundColorCommand(sheet(), FormatRanges(), color));
        }
      });
    });
  }
  // Called once here so the actions and boxes match the active cell before the first update.
  UpdateFormatActions();
}

// Formatting is allowed when a worksheet exists, unless the sheet is protected and its Protection
// contains spFormatCells. Nearly every action and box here is enabled from that single flag.
void TMainForm::UpdateFormatActions() {
  TsWorksheet* sheet = WorkbookSource->Worksheet();
  const bool formatting = sheet && !(sheet->IsProtected() && sheet->Protection.Contains(spFormatCells));
  const TCell* cell = ActiveCell();
  const TsCellFormat* format = nullptr;
  // The effective format comes from the row and column, so it can exist even where FindCell has no
  // cell.
  if (sheet && CurrentSheetRow() >= 0 && CurrentSheetCol() >= 0)
    format = sheet->GetPointerToEffectiveCellFormat(static_cast<uint32_t>(CurrentSheetRow()),
                                                    static_cast<uint32_t>(CurrentSheetCol()));
  const TsWorkbook* book = WorkbookSource->Workbook();
  // Starts from the workbook's default font and switches to the format's font only when uffFont is
  // used and that index resolves to a font.
  const TsFont* font = book ? book->GetDefaultFont() : nullptr;
  if (book && format && format->UsedFormattingFields.Contains(uffFont) && book->GetFont(format->FontIndex))
    font = book->GetFont(format->FontIndex);
  auto used = [&](TsUsedFormattingField f) { return format && format->UsedFormattingFields.Contains(f); };
  // A checked value of -1 leaves the check state alone, while 0 or 1 sets it; non-checkable
  // actions are only enabled or disabled.
  auto set = [this](const char* name, bool enabled, int checked = -1) {
    QAction* a = Action(QString::fromLatin1(name));
    if (!a) return;
    a->setEnabled(enabled);
    if (checked >= 0 && a->isCheckable()) a->setChecked(checked == 1);
  };
  for (const auto& [name, style] : kStyleActions) set(name, formatting, font && font->Style.Contains(style));
  for (const auto& [name, value] : kHorActions)
    set(name, formatting, used(uffHorAlign) && format->HorAlignment == value);
  for (const auto& [name, value] : kVertActions)
    set(name, formatting, used(uffVertAlign) && format->VertAlignment == value);
  // An unformatted cell counts as horizontal, so AcTextRotHor is checked for it.
  const TsTextRotation rotation = used(uffTextRotation) ? format->TextRotation : trHorizontal;
  for (const auto& [name, value] : kRotationActions) set(name, formatting, rotation == value);
  set("AcWordwrap", formatting, used(uffWordWrap));
  // The number format command of the active cell's format is checked.
  std::string formatString;
  // Without a number format, the kind stays nfGeneral and AcNumFormatGeneral is checked.
  TsNumberFormat kind = nfGeneral;
  if (used(uffNumberFormat)) {
    kind = format->NumberFormat;
    formatString = format->NumberFormatStr;
  }
  // Worked cases: kind nfFraction with "# ?/?" checks only Fraction1; a fraction with any other
  // string checks no entry; nfFixed checks AcNumFormatFixed whatever its string, because that
  // entry has no FormatString.
  for (const TNumFormatAction& a : kNumFormatActions) {
    bool on = a.Kind == kind;
    if (on && a.FormatString) on = formatString == a.FormatString;
    if (on && kind == nfFraction && !a.FormatString) on = false;
    set(a.Name, formatting, on);
  }
  for (const char* name : {"AcNumFormatCustom", "AcDecimalsInc", "AcDecimalsDec", "AcFontDialog",
                           "AcBackgroundColorDialog", "AcClearFormat"})
    set(name, formatting);
  for (const TBorderAction& a : kBorderActions) set(a.Name, formatting);
  set("AcMergeCells", formatting, cell && sheet->IsMerged(cell));
  // Without a format, the protection is taken as cpLockCell alone: AcCellProtection is checked and
  // AcCellHideFormulas is not.
  const TsCellProtections protection = format ? format->Protection : TsCellProtections(cpLockCell);
  set("AcCellProtection", formatting, protection.Contains(cpLockCell));
  set("AcCellHideFormulas", formatting, protection.Contains(cpHideFormulas));
  // Comments are gated by spObjects, and hyperlinks below by spInsertHyperlinks, each also
  // requiring a non-negative row and column.
  const bool comments = sheet && !(sheet->IsProtected() && sheet->Protection.Contains(spObjects)) &&
                        CurrentSheetRow() >= 0 && CurrentSheetCol() >= 0;
  const bool hasComment = cell && sheet->HasComment(cell);
  set("AcCommentNew", comments && !hasComment);
  set("AcCommentEdit", comments && hasComment);
  set("AcCommentDelete", comments && hasComment);
  const bool links = sheet && !(sheet->IsProtected() && sheet->Protection.Contains(spInsertHyperlinks)) &&
                     CurrentSheetRow() >= 0 && CurrentSheetCol() >= 0;
  const bool hasLink = cell && sheet->HasHyperlink(cell);
  set("AcHyperlinkNew", links && !hasLink);
  set("AcHyperlinkEdit", links && hasLink);
  set("AcHyperlinkDelete", links && hasLink);
  set("AcSettingsFormatSettings", book != nullptr);
  set("AcSettingsCurrency", true);

  // The boxes show the active cell's font and colours.
  if (auto* name = ToolBar1->findChild<QFontComboBox*>(QStringLiteral("CbFontName"))) {
    // Signals are blocked while the boxes are set from the model, so showing the cell's values
    // sends nothing to connected slots.
    const QSignalBlocker blocker(name);
    name->setEnabled(formatting);
    if (font) name->setCurrentFont(QFont(QString::fromStdString(font->FontName)));
  }
  if (auto* size = ToolBar1->findChild<QComboBox*>(QStringLiteral("CbFontSize"))) {
    const QSignalBlocker blocker(size);
    size->setEnabled(formatting);
    // QString::number drops trailing zeros, so a size of 11 shows as "11" and 10.5 as "10.5".
    if (font) size->setCurrentText(QString::number(static_cast<double>(font->Size)));
  }
  // Sets a box's current entry to the item whose data equals the colour, or to the shared extra
  // entry when no item matches.
  auto showColor = [&](const char* boxName, TsColor color) {
    auto* box = ToolBar1->findChild<QComboBox*>(QString::fromLatin1(boxName));
    if (!box) return;
    const QSignalBlocker blocker(box);
    box->setEnabled(formatting);
    int index = box->findData(ToQColor(color));
    if (index < 0) {
      // A colour outside the list is shown by an entry of its own after the list, reused for
      // the next such colour.
      constexpr int kCustomRole = Qt::UserRole + 1;
      // The last item is reused only when it carries the custom mark; otherwise, or when the box
      // is empty (index -1), a new marked item is appended. So at most one such entry is ever
      // added.
      index = box->count() - 1;
      if (index < 0 || !box->itemData(index, kCustomRole).toBool()) {
        box->addItem(QString());
        index = box->count() - 1;
        box->setItemData(index, true, kCustomRole);
      }
      QPixmap swatch(12, 12);
      swatch.fill(ToQColor(color));
      box->setItemIcon(index, QIcon(swatch));
      // The entry's text is the colour's "#RRGGBB" name in upper case, and its data is set to the
      // colour so findData can match it next time.
      box->setItemText(index, ToQColor(color).name().toUpper());
      box->setItemData(index, ToQColor(color));
    }
    box->setCurrentIndex(index);
  };
  // With no font, the font box shows scBlack.
  showColor("CbFontColor", font ? font->Color : scBlack);
  // A solid fill shows its FgColor, and any other fill style shows its BgColor; no fill, or no
  // background field in use, shows scWhite.
  const bool filled = used(uffBackground) && format->Background.Style != fsNoFill;
  showColor("CbBackgroundColor", filled ? (format->Background.Style == fsSolidFill ? format->Background.FgColor
                                                                                  : format->Background.BgColor)
                                        : scWhite);
}

// --- Dialogs ----------------------------------------------------------------------------------------

void TMainForm::AcNumFormatCustomExecute() {
  TsWorksheet* sheet = WorkbookSource->Worksheet();
  if (!sheet || FormatRanges().empty()) return;
  const TCell* cell = ActiveCell();
  std::string formatString;
  // The row and column are clamped to 0 for this lookup only, so with no active cell the dialog
  // starts from the format at row 0, column 0.
  if (const TsCellFormat* f = sheet->GetPointerToEffectiveCellFormat(static_cast<uint32_t>(std::max<int64_t>(CurrentSheetRow(), 0)),
                                                                      static_cast<uint32_t>(std::max<int64_t>(CurrentSheetCol(), 0))))
    if (f->UsedFormattingFields.Contains(uffNumberFormat)) formatString = f->NumberFormatStr;
  QString chosen = QString::fromStdString(formatString);
  // The active cell's value, read as a number, is passed as the dialog's sample; without a cell
  // the sample is an empty QVariant.
  if (!AcNumFormatCustomGetNumberFormatString(chosen, cell ? QVariant(sheet->ReadAsNumber(cell)) : QVariant()))
    return;
  // An empty choice, or "General" in any letter case, maps to nfGeneral with an empty string;
  // anything else, for example "0.00%", becomes nfCustom with that exact text.
  const bool general = chosen.isEmpty() || chosen.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0;
  ExecuteFormat(MakeNumberFormatCommand(WorkbookSource->WorksheetIndex(), FormatRanges(),
                                        general ? nfGeneral : nfCustom, general ? "" : chosen.toStdString()));
}

// Returns false without a workbook or when the dialog is cancelled, and in both cases leaves
// numFormatString untouched; it is replaced only on acceptance.
bool TMainForm::AcNumFormatCustomGetNumberFormatString(QString& numFormatString, const QVariant& sample) {
  TsWorkbook* book = WorkbookSource->Workbook();
  if (!book) return false;
  TNumFormatForm form(this);
  form.SetData(numFormatString, *book, sample);
  if (ExecDialog(form) != QDialog::Accepted) return false;
  numFormatString = form.GetNumFormatStr();
  return true;
}

void TMainForm::AcFontDialogExecute() {
  TsWorksheet* sheet = WorkbookSource->Worksheet();
  if (!sheet) return;
  const TCell* cell = ActiveCell();
  // The dialog starts from the active cell's font, and a size of 0 or less starts it at 10 points.
  const TsFont current = *sheet->ReadCellFont(cell);
  QFont initial(QString::fromStdString(current.FontName));
  initial.setPointSizeF(current.Size > 0 ? current.Size : 10);
  initial.setBold(current.Style.Contains(fssBold));
  initial.setItalic(current.Style.Contains(fssItalic));
  initial.setUnderline(current.Style.Contains(fssUnderline));
  initial.setStrikeOut(current.Style.Contains(fssStrikeOut));
  QFontDialog dialog(initial, this);
  dialog.setObjectName(QStringLiteral("FontDialog"));
  dialog.setWindowTitle(QStringLiteral("Cell font"));
  if (ExecDialog(dialog) != QDialog::Accepted) return;
  // The current font is the selected one once the dialog is accepted, however it was run.
  const QFont f = dialog.currentFont();
  TsFontStyles style;
  if (f.bold()) style.Include(fssBold);
  if (f.italic()) style.Include(fssItalic);
  if (f.underline()) style.Include(fssUnderline);
  if (f.strikeOut()) style.Include(fssStrikeOut);
  // QFontDialog offers no colour or position, so the active cell's colour and position are kept,
  // and the resulting whole font is set on every selected range.
  ExecuteFormat(MakeSetFontCommand(WorkbookSource->WorksheetIndex(), FormatRanges(),
                                   TsFont(f.family().toStdString(), static_cast<float>(f.pointSizeF()), style,
                                          current.Color, current.Position)));
}

void TMainForm::AcBackgroundColorDialogExecute() {
  TsWorksheet* sheet = WorkbookSource->Worksheet();
  if (!sheet) return;
  // These values are read as QRgb, whose alpha byte QColor::fromRgb ignores; the custom colour
  // slots are shared by every QColorDialog, and at most customCount() of them are filled.
  static const unsigned kCustomColors[] = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000,
                                           0x808080, 0xC0C0C0, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF,
                                           0xFFFF00, 0xFFFFFF, 0xC0DCC0, 0xF0CAA6, 0xF0FBFF, 0xA4A0A0};
  for (int i = 0; i < 20 && i < QColorDialog::customCount(); ++i)
    QColorDialog::setCustomColor(i, QColor::fromRgb(kCustomColors[i]));
  const TsColor current = sheet->ReadBackgroundColor(ActiveCell());
  // A transparent background opens the dialog on white.
  QColorDialog dialog(current == scTransparent ? QColor(Qt::white) : ToQColor(current), this);
  dialog.setObjectName(QStringLiteral("BackgroundColorDialog"));
  dialog.setWindowTitle(QStringLiteral("Background color"));
  if (ExecDialog(dialog) != QDialog::Accepted) return;
  ExecuteFormat(MakeBackgroundColorCommand(WorkbookSource->WorksheetIndex(), FormatRanges(),
                                           FromQColor(dialog.currentColor())));
}

void TMainForm::AcMergeCellsExecute() {
  TsWorksheet* sheet = WorkbookSource->Worksheet();
  if (!sheet) return;
  // On a merged cell the command unmerges; elsewhere it merges each selected range.
  const TCell* cell = ActiveCell();
  const bool merged = cell && sheet->IsMerged(cell);
  // Only the active cell decides between merging and unmerging for all the ranges.
  ExecuteFormat(MakeMergeCommand(WorkbookSource->WorksheetIndex(), FormatRanges(), !merged));
}

void TMainForm::AcCommentExecute(bool edit) {
  TsWorksheet* sheet = WorkbookSource->Worksheet();
  const int64_t row = CurrentSheetRow(), col = CurrentSheetCol();
  if (!sheet || row < 0 || col < 0) return;
  const TCell* cell = ActiveCell();
  // Only the edit command prefills the existing comment; a new comment starts empty.
  QString text = edit && cell ? QString::fromStdString(sheet->ReadComment(cell)) : QString();
  if (!AskText(edit ? QStringLiteral("Edit comment") : QStringLiteral("New comment"), QStringLiteral("Comment:"),
               text, this))
    return;
  // An edit that leaves the text unchanged adds no undo step. A new comment with empty text is
  // still executed.
  if (edit && text.toStdString() == (cell ? sheet->ReadComment(cell) : std::string())) return;
  ExecuteFormat(std::make_unique<TsSetCommentCommand>(WorkbookSource->WorksheetIndex(), static_cast<uint32_t>(row),
                                                      static_cast<uint32_t>(col), text.toStdString()));
}

void TMainForm::AcSettingsFormatSettingsExecute() {
  TsWorkbook* book = WorkbookSource->Workbook();
  if (!book) return;
  TFormatSettingsForm form(this);
  form.SetFormatSettings(book->FormatSettings);
  if (ExecDialog(form) != QDialog::Accepted) return;
  const TFormatSettings chosen = form.FormatSettings();
  // The chosen settings go to the workbook as an undoable command, become the user's defaults, and
  // are written to the configuration file; the grid is then redrawn so values show in the new
  // format.
  WorkbookSource->Execute(MakeFormatSettingsCommand(chosen));
  // The choice also holds for new workbooks and the next runs.
  SetUserFormatSettings(chosen);
  TConfigFile file;
  WriteFormatSettings(file, chosen);
  WorksheetGrid->Redraw();
}

}  // namespace cellora::app
