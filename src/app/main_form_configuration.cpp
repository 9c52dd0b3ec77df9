// Reading and writing the main window's part of the configuration file, in the file's order.
#include <QAction>
#include <QGuiApplication>
#include <QScreen>
#include <QTabBar>
#include <cstdlib>

#include "ai/ai_configuration.h"
#include "ai_functions_hook.h"
#include "app_messages.h"
#include "configuration.h"
#include "controls/workbook_source.h"
#include "controls/worksheet_grid.h"
#include "locale_settings.h"
#include "model/workbook.h"
#include "main_form.h"
#include "message_box.h"

namespace cellora::app {

namespace {

// The whole virtual desktop, spanning every screen, that the restored rectangle is fitted into;
// without a primary screen it falls back to a 1920 by 1080 rectangle at the origin.
QRect DesktopRect() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->virtualGeometry() : QRect(0, 0, 1920, 1080);
}

// A first start: four fifths of the screen's free area, centred on it.
QRect FirstStartRect(const QRect& fallback) {
  // With no primary screen the caller's rectangle is returned unchanged. For a 1600 by 900 free
  // area at the origin, the result is 1280 by 720, moved so its centre matches the area's centre,
  // which puts it at left 160 and top 90.
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return fallback;
  const QRect area = screen->availableGeometry();
  QRect rect(0, 0, area.width() * 4 / 5, area.height() * 4 / 5);
  rect.moveCenter(area.center());
  return rect;
}

}  // namespace

void TMainForm::ReadConfiguration() {
  TConfigFile file;
  // The Width key marks an earlier run. When it is present, any of Left, Top or Height that is
  // missing falls back to the current geometry. When it is absent, all four keys fall back to the
  // first-start rectangle.
  const QRect current = file.HasKey(kSectionMainForm, "Width") ? geometry() : FirstStartRect(geometry());
  QRect rect(file.ReadInteger(kSectionMainForm, "Left", current.left()),
             file.ReadInteger(kSectionMainForm, "Top", current.top()),
             file.ReadInteger(kSectionMainForm, "Width", current.width()),
             file.ReadInteger(kSectionMainForm, "Height", current.height()));
  setGeometry(FitIntoDesktop(rect, DesktopRect()));
  // The default is the window's current maximized state. The false branch also clears the
  // minimized flag, so the configuration never starts the window minimized.
  if (file.ReadBool(kSectionMainForm, "Maximized", isMaximized()))
    setWindowState(windowState() | Qt::WindowMaximized);
  else
    setWindowState(windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized));

  SetInspectorWidth(file.ReadInteger(kSectionInspector, "Width", InspectorWidth()));
  const QString page = file.ReadString(kSectionInspector, "Page", QString());
  // The saved page is matched by tab caption, not by index. An empty or unknown caption leaves the
  // current page as it is, and if several tabs share the caption, the last one wins.
  if (!page.isEmpty()) {
    for (int i = 0; i < InspectorTabs->count(); ++i)
      if (InspectorTabs->tabText(i) == page) InspectorTabs->setCurrentIndex(i);
  }
  // setChecked does not emit QAction's triggered signal, so the execute handler is called directly
  // to show or hide the inspector according to the restored check.
  AcViewInspector->setChecked(file.ReadBool(kSectionInspector, "Visible", false));
  AcViewInspectorExecute();

  AcSettingsReadFormulas->setChecked(file.ReadBool(kSectionSettings, "ReadFormulas", true));
  AcSettingsReadFormulasExecute();
  AcSettingsAutoUpdateRowheights->setChecked(file.ReadBool(kSectionSettings, "AutoUpdateRowHeights", false));
  // The action is looked up by name and may be missing. In that case neither its check nor the
  // workbook source's flag is touched.
  if (QAction* detect = Action(QStringLiteral("AcSettingsAutoDetectCellType"))) {
    detect->setChecked(file.ReadBool(kSectionSettings, "AutoDetectCellType", true));
    WorkbookSource->AutoDetectCellType = detect->isChecked();
  }
  CSVPreviewOnOpen = file.ReadBool(kSectionSettings, "CSVPreview", true);

  bool keySettled = false;
  // SettledPerplexityKey holds the key last treated as stored. WriteConfiguration compares the
  // current key with it to decide whether the credential store must be written on close.
  PerplexitySettings = ReadPerplexitySettings(file, &keySettled);
  SettledPerplexityKey.reset();
  if (keySettled) SettledPerplexityKey = PerplexitySettings.ApiKey;
  // As in cellora-cli; a key from the environment is never written anywhere.
  if (std::getenv(kPerplexityKeyVariable) != nullptr && *std::getenv(kPerplexityKeyVariable) != '\0') {
    // A key taken from the environment is also recorded as settled. It therefore counts as
    // unchanged at close, and keyChanged stays false for it.
    ApplyApiKeyFromEnvironment(PerplexitySettings);
    SettledPerplexityKey = PerplexitySettings.ApiKey;
  }
  AskLocalSettings = ReadAskLocalSettings(file);
  AIRequestSettings = ReadAIRequestSettings(file);
  ApplyAIRequestSettings(*this);

  // The DeferCalculation field, not the action's check, is what WriteConfiguration stores later.
  DeferCalculation = file.ReadBool(kSectionSettings, "DeferFormulaCalculation", true);
  AcSettingsDeferCalculation->setChecked(DeferCalculation);

  // The user's format settings, else the system locale's (the program) or the fixed defaults.
  const TFormatSettings base = UseSystemLocale ? SystemFormatSettings() : DefaultFormatSettings();
  TFormatSettings chosen;
  // The chosen settings are used only when ReadFormatSettings returns true; otherwise the base
  // settings are used whole.
  SetUserFormatSettings(ReadFormatSettings(file, base, chosen) ? chosen : base);
}

void TMainForm::SetUserFormatSettings(const TFormatSettings& settings) {
  WorkbookSource->FormatSettings = settings;
  // The empty workbook of the start takes them too, as nothing was typed into it yet.
  TsWorkbook* book = WorkbookSource->Workbook();
  // Only an untouched workbook (no file name, not modified, nothing to undo) takes the new
  // settings. A workbook that was opened or edited keeps its own settings, and only the source's
  // settings change.
  if (book && book->FileName.empty() && !WorkbookSource->Modified() && !WorkbookSource->CanUndo()) {
    book->FormatSettings = settings;
    WorksheetGrid->Redraw();
  }
}

// These are the source's settings, which can differ from the current workbook's own settings after
// SetUserFormatSettings skipped it.
const TFormatSettings& TMainForm::UserFormatSettings() const { return WorkbookSource->FormatSettings; }

void TMainForm::WriteConfiguration() {
  TConfigFile file;
  file.WriteBool(kSectionMainForm, "Maximized", isMaximized());
  // The rectangle is written only in the normal state, so the last normal geometry stays in the
  // file while the window is maximized or minimized. Maximized itself is written every time.
  if (!isMaximized() && !isMinimized()) {
    const QRect rect = geometry();
    file.WriteInteger(kSectionMainForm, "Left", rect.left());
    file.WriteInteger(kSectionMainForm, "Top", rect.top());
    file.WriteInteger(kSectionMainForm, "Width", rect.width());
    file.WriteInteger(kSectionMainForm, "Height", rect.height());
  }
  file.WriteInteger(kSectionInspector, "Width", InspectorWidth());
  const int tab = InspectorTabs->currentIndex();
  // currentIndex is -1 when no tab is current. An empty Page is then written, which
  // ReadConfiguration ignores.
  file.WriteString(kSectionInspector, "Page", tab >= 0 ? InspectorTabs->tabText(tab) : QString());
  file.WriteBool(kSectionInspector, "Visible", InspectorVisible());
  file.WriteBool(kSectionSettings, "ReadFormulas", AcSettingsReadFormulas->isChecked());
  file.WriteBool(kSectionSettings, "AutoUpdateRowHeights", AcSettingsAutoUpdateRowheights->isChecked());
  // This value comes from the workbook source's flag, not from the action's check.
  file.WriteBool(kSectionSettings, "AutoDetectCellType", WorkbookSource->AutoDetectCellType);
  file.WriteBool(kSectionSettings, "CSVPreview", CSVPreviewOnOpen);
  // An unchanged key leaves the credential store alone: closing never waits on it.
  const bool keyChanged = SettledPerplexityKey != PerplexitySettings.ApiKey;
  QString error;
  // The outcome of storing the key is reported only after every other setting has been written, so
  // a notice box cannot interrupt the rest of the save.
  const bool keyStored = WritePerplexitySettings(file, PerplexitySettings, error, keyChanged);
  WriteAskLocalSettings(file, AskLocalSettings);
  WriteAIRequestSettings(file, AIRequestSettings);
  file.WriteBool(kSectionSettings, "DeferFormulaCalculation", DeferCalculation);
  NoteKeyStored(keyStored, error);
}

void TMainForm::SavePerplexitySettings() {
  TConfigFile file;
  QString error;
  // Saves only the Perplexity settings at once, through its own file object, and reports the
  // outcome through the same notice path as closing.
  NoteKeyStored(WritePerplexitySettings(file, PerplexitySettings, error), error);
}

// Without a credential store the key lives for this session only; the user is told once.
void TMainForm::NoteKeyStored(bool stored, const QString& error) {
  if (stored) {
    SettledPerplexityKey = PerplexitySettings.ApiKey;
    return;
  }
  // Marking the current key as settled even on failure makes the next WriteConfiguration see it as
  // unchanged, so the store is not tried again.
  SettledPerplexityKey = PerplexitySettings.ApiKey;  // asking the store again would fail again
  // keySessionNoticeShown_ keeps the notice to at most one box per form instance.
  if (keySessionNoticeShown_) return;
  keySessionNoticeShown_ = true;
  ShowErrorMessage(FormatMessage(msg::kKeyNotStored, error) + QStringLiteral("\n\n") +
                       QString::fromUtf8(msg::kKeyKeptForSession),
                   this);
}

void TMainForm::SaveAskLocalSettings() {
  // Each of these savers opens its own TConfigFile and writes only its own group of settings.
  TConfigFile file;
  WriteAskLocalSettings(file, AskLocalSettings);
}

void TMainForm::SaveAIRequestSettings() {
  TConfigFile file;
  WriteAIRequestSettings(file, AIRequestSettings);
}

}  // namespace cellora::app
