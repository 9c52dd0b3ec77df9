/*
 * Builds the main window and routes its events: a widget tree bound to one workbook source,
 * actions, menus and toolbars made from command definition tables, and handlers for the inspector,
 * the grid, showing and closing. The constructor runs in a fixed order: controls first, then
 * actions, which are stored by object name in actions_. Menus and toolbars then look those actions
 * up by name, and FormCreate wires the command groups and starts a one-shot timer that registers
 * the AI functions. Closing goes through closeEvent: an open cell edit is committed or cancelled,
 * unsaved changes are asked about, the configuration and recent files are written, and the timer
 * is deleted. The inspector panel starts hidden, and its width is remembered in inspectorWidth_
 * while it is not shown.
 */
#include "main_form.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QIcon>
#include <QFontComboBox>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "ai_functions_hook.h"
#include "app_messages.h"
#include "controls/cell_edit.h"
#include "controls/cell_indicator.h"
#include "controls/spreadsheet_inspector.h"
#include "controls/workbook_source.h"
#include "controls/workbook_tab_control.h"
#include "controls/worksheet_grid.h"
#include "main_form_commands.h"
#include "message_box.h"

namespace cellora::app {

namespace {

// Delay of the one-shot timer that registers the AI functions; RegisterAIFunctionsNow may run the
// registration earlier, and timerFired_ then turns the timer's run into a no-op.
constexpr int kRegistrationDelayMs = 100;

// The desktop's icon theme, or the one the program installs with it when the desktop has none.
void ChooseIconTheme() {
  // Function-local static, so the search paths and theme are set once per process, however many
  // icons or windows ask; every ThemeIcon call passes through here.
  static bool chosen = false;
  if (chosen) return;
  chosen = true;
  // Platforms without a desktop theme (offscreen, bare X servers) search no icon folders.
  QStringList paths = QIcon::themeSearchPaths();
  // Adds the "icons" folder of each generic data location, skipping ones already listed, so that a
  // theme installed under a data folder can be found on platforms with no search paths.
  for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
    const QString icons = data + QStringLiteral("/icons");
    if (!paths.contains(icons)) paths << icons;
  }
  QIcon::setThemeSearchPaths(paths);
  const QString theme = QIcon::themeName();
  // An empty theme name or the base "hicolor" theme counts as no desktop theme, and breeze
  // replaces it; breeze is also the fallback, so icons a desktop theme lacks are looked up there.
  if (theme.isEmpty() || theme == QLatin1String("hicolor")) QIcon::setThemeName(QStringLiteral("breeze"));
  QIcon::setFallbackThemeName(QStringLiteral("breeze"));
}

// The icon may be null when no theme holds the name; the drop-down buttons check isNull before
// using it, while actions just get an empty icon.
QIcon ThemeIcon(const char* name) {
  ChooseIconTheme();
  return QIcon::fromTheme(QString::fromLatin1(name));
}
constexpr double kWheelZoomStep = 1.05;

// Captions in the order of the inspector modes; InspectorTabControlChange casts a tab index
// straight to a TsInspectorMode, so this order must match imWorkbook through imCol.
const char* const kInspectorTabs[] = {"Workbook", "Worksheet", "Cell values", "Cell properties",
                                      "Row", "Column"};

}  // namespace

// The steps depend on one another: menus and toolbars find actions by name, so CreateActions comes
// before them, and FormCreate reads the cell indicator's size hint, so the controls exist first.
TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("MainForm"));
  setWindowTitle(QString::fromUtf8(msg::kApplicationTitle));
  setAcceptDrops(true);
  resize(1120, 709);
  // Default URL opener; tests may overwrite this member after construction.
  OpenUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
  CreateControls();
  CreateActions();
  CreateMenus();
  CreateToolBars();
  // Creates the status bar, so the actions' status tips have somewhere to appear.
  statusBar();
  FormCreate();
}

TMainForm::~TMainForm() {
  // Timer1 is created without a parent, so nothing else deletes it; FormClose sets it to nullptr
  // after deleting, so this delete does nothing for a window that was closed.
  delete Timer1;  // when the window is destroyed without having been closed
  // The controls go before the workbook source they are bound to.
  delete takeCentralWidget();
}

QAction* TMainForm::Action(const QString& name) const {
  auto it = actions_.find(name);
  // Callers skip entries whose name yields nullptr, so an unknown name in a menu or toolbar table
  // silently leaves no item.
  return it == actions_.end() ? nullptr : it->second;
}

// --- Controls ------------------------------------------------------------------------------------

void TMainForm::CreateControls() {
  // Parented to the window rather than to the central widget, so the destructor can delete the
  // controls while the source is still alive.
  WorkbookSource = new TsWorkbookSource(this);

  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  AddressPanel = new QWidget(central);
  auto* addressLayout = new QVBoxLayout(AddressPanel);
  addressLayout->setContentsMargins(0, 1, 0, 1);
  AddressSplitter = new QSplitter(Qt::Horizontal, AddressPanel);
  CellIndicator = new TsCellIndicator(AddressSplitter);
  CellIndicator->setObjectName(QStringLiteral("CellIndicator"));
  CellEdit = new TsCellEdit(AddressSplitter);
  CellEdit->setObjectName(QStringLiteral("CellEdit"));
  AddressSplitter->addWidget(CellIndicator);
  AddressSplitter->addWidget(CellEdit);
  // Extra width goes to the cell editor; the sizes 100 and 1000 only set the starting proportion
  // between indicator and editor.
  AddressSplitter->setStretchFactor(1, 1);
  AddressSplitter->setSizes({100, 1000});
  addressLayout->addWidget(AddressSplitter);
  layout->addWidget(AddressPanel);

  InspectorSplitter = new QSplitter(Qt::Horizontal, central);
  InspectorSplitter->setObjectName(QStringLiteral("InspectorSplitter"));
  WorkbookTabControl = new TsWorkbookTabControl(InspectorSplitter);
  WorkbookTabControl->setObjectName(QStringLiteral("WorkbookTabControl"));
  // The grid is a child of the tab control, which holds it through SetGrid and shows it under the
  // sheet tabs.
  WorksheetGrid = new TsWorksheetGrid(WorkbookTabControl);
  WorksheetGrid->setObjectName(QStringLiteral("WorksheetGrid"));
  WorkbookTabControl->SetGrid(WorksheetGrid);

  InspectorTabControl = new QWidget(InspectorSplitter);
  InspectorTabControl->setObjectName(QStringLiteral("InspectorTabControl"));
  auto* inspectorLayout = new QVBoxLayout(InspectorTabControl);
  inspectorLayout->setContentsMargins(0, 0, 0, 0);
  inspectorLayout->setSpacing(0);
  InspectorTabs = new QTabBar(InspectorTabControl);
  InspectorTabs->setExpanding(false);
  InspectorTabs->setUsesScrollButtons(false);
  for (const char* caption : kInspectorTabs) InspectorTabs->addTab(QString::fromUtf8(caption));
  Inspector = new TsSpreadsheetInspector(InspectorTabControl);
  Inspector->setObjectName(QStringLiteral("Inspector"));
  inspectorLayout->addWidget(InspectorTabs);
  inspectorLayout->addWidget(Inspector, 1);
  InspectorSplitter->addWidget(WorkbookTabControl);
  InspectorSplitter->addWidget(InspectorTabControl);
  // The grid side takes all resizing and cannot be collapsed, so dragging the splitter can hide
  // only the inspector.
  InspectorSplitter->setStretchFactor(0, 1);
  InspectorSplitter->setStretchFactor(1, 0);
  InspectorSplitter->setCollapsible(0, false);
  // Hidden until AcViewInspectorExecute shows it.
  InspectorTabControl->hide();
  layout->addWidget(InspectorSplitter, 1);
  setCentralWidget(central);

  WorksheetGrid->SetDefaultColWidth(64);
  WorksheetGrid->SetDefaultRowHeight(22);
  WorksheetGrid->SetGridFont(QStringLiteral("Arial"), 13);
  WorksheetGrid->SetTextOverflow(true);
  // All controls share this one source; the indicator and the cell editor are also tied to the
  // grid, for its current cell.
  WorksheetGrid->SetWorkbookSource(WorkbookSource);
  WorkbookTabControl->SetWorkbookSource(WorkbookSource);
  CellIndicator->SetWorkbookSource(WorkbookSource);
  CellIndicator->SetGrid(WorksheetGrid);
  CellEdit->SetWorkbookSource(WorkbookSource);
  CellEdit->SetGrid(WorksheetGrid);
  Inspector->SetWorkbookSource(WorkbookSource);

  // The grid calls these std::function members; both lambdas capture the window and forward to its
  // handlers.
  WorksheetGrid->OnClickHyperlink = [this](const TsHyperlink& link) { WorksheetGridClickHyperlink(link); };
  WorksheetGrid->OnMouseWheel = [this](Qt::KeyboardModifiers mods, int delta) {
    return WorksheetGridMouseWheel(mods, delta);
  };
  connect(InspectorTabs, &QTabBar::currentChanged, this, &TMainForm::InspectorTabControlChange);
  // Focus changes of the inspector reach eventFilter, which switches ShowFocusedAsSelected.
  Inspector->installEventFilter(this);
}

// --- Actions, menus and toolbars -----------------------------------------------------------------

QAction* TMainForm::MakeAction(const TCommandDef& def) {
  auto* action = new QAction(QString::fromUtf8(def.Caption), this);
  action->setObjectName(QString::fromLatin1(def.Name));
  if (def.Hint && *def.Hint) {
    action->setToolTip(QString::fromUtf8(def.Hint));
    // The tooltip shows the whole hint, the status tip only its first line: "Save\nWrites the
    // file" gives "Save".
    action->setStatusTip(QString::fromUtf8(def.Hint).section(QLatin1Char('\n'), 0, 0));
  }
  if (def.Shortcut && *def.Shortcut) action->setShortcut(QKeySequence(QString::fromLatin1(def.Shortcut)));
  if (const char* icon = CommandIconName(def.Name)) action->setIcon(ThemeIcon(icon));
  // Check below 0 means not checkable; 0 gives an unchecked and 1 a checked toggle.
  if (def.Check >= 0) {
    action->setCheckable(true);
    action->setChecked(def.Check == 1);
  }
  // Keyed by object name; a second definition with the same name replaces the first in the map,
  // though both actions stay children of the window.
  actions_[action->objectName()] = action;
  return action;
}

void TMainForm::CreateActions() {
  for (const TCommandDef& def : MainFormActionDefs()) {
    QAction* action = MakeAction(def);
    // Commands whose behaviour is not built yet are shown, but cannot be chosen.
    action->setEnabled(def.Available);
  }
  AcRecalculateFormulas = Action(QStringLiteral("AcRecalculateFormulas"));
  AcRecalculateSelectedCell = Action(QStringLiteral("AcRecalculateSelectedCell"));
  AcRecalculateSelectedRange = Action(QStringLiteral("AcRecalculateSelectedRange"));
  AcRecalculateStaleAICells = Action(QStringLiteral("AcRecalculateStaleAICells"));
  AcSettingsDeferCalculation = Action(QStringLiteral("AcSettingsDeferCalculation"));
  AcPerplexitySettings = Action(QStringLiteral("AcPerplexitySettings"));
  AcAskLocalSettings = Action(QStringLiteral("AcAskLocalSettings"));
  AcAIRequestSettings = Action(QStringLiteral("AcAIRequestSettings"));
  AcViewInspector = Action(QStringLiteral("AcViewInspector"));
  AcSettingsReadFormulas = Action(QStringLiteral("AcSettingsReadFormulas"));
  AcSettingsAutoUpdateRowheights = Action(QStringLiteral("AcSettingsAutoUpdateRowheights"));
  AcFileExit = Action(QStringLiteral("AcFileExit"));

  // Wraps a member handler so that every triggered command runs inside RunGuarded with this
  // window.
  auto guarded = [this](void (TMainForm::*handler)()) {
    return [this, handler] { RunGuarded(this, [&] { (this->*handler)(); }); };
  };
  connect(AcRecalculateFormulas, &QAction::triggered, this, guarded(&TMainForm::AcRecalculateFormulasExecute));
  connect(AcRecalculateSelectedCell, &QAction::triggered, this, guarded(&TMainForm::AcRecalculateSelectedCellExecute));
  connect(AcRecalculateSelectedRange, &QAction::triggered, this, guarded(&TMainForm::AcRecalculateSelectedRangeExecute));
  connect(AcRecalculateStaleAICells, &QAction::triggered, this, guarded(&TMainForm::AcRecalculateStaleAICellsExecute));
  connect(AcSettingsDeferCalculation, &QAction::triggered, this, guarded(&TMainForm::AcSettingsDeferCalculationExecute));
  connect(AcPerplexitySettings, &QAction::triggered, this, guarded(&TMainForm::AcPerplexitySettingsExecute));
  connect(AcAskLocalSettings, &QAction::triggered, this, guarded(&TMainForm::AcAskLocalSettingsExecute));
  connect(AcAIRequestSettings, &QAction::triggered, this, guarded(&TMainForm::AcAIRequestSettingsExecute));
  connect(AcViewInspector, &QAction::triggered, this, guarded(&TMainForm::AcViewInspectorExecute));
  connect(AcSettingsReadFormulas, &QAction::triggered, this, guarded(&TMainForm::AcSettingsReadFormulasExecute));
  connect(AcSettingsAutoUpdateRowheights, &QAction::triggered, this,
          guarded(&TMainForm::AcSettingsAutoUpdateRowheightsExecute));
  // Exit only closes the window, so it passes through closeEvent and its question about unsaved
  // changes.
  connect(AcFileExit, &QAction::triggered, this, &QWidget::close);
}

void TMainForm::CreateMenus() {
  for (const TMenuDef& def : MainMenuDefs()) {
    QMenu* menu = menuBar()->addMenu(QString::fromUtf8(def.Caption));
    menu->setObjectName(QString::fromLatin1(def.Name));
    // Innermost open menu last: miSubmenu pushes and miEndSubmenu pops, so [submenu A, action x,
    // end, action y] puts x into A and y into the top menu.
    std::vector<QMenu*> stack{menu};
    for (const TMenuItemDef& item : def.Items) {
      QMenu* current = stack.back();
      switch (item.Kind) {
        case miSeparator: current->addSeparator(); break;
        case miAction:
          if (QAction* action = Action(QString::fromLatin1(item.Name))) {
            if (item.Caption) {
              // A menu entry with a caption of its own stands for the command.
              QAction* alias = current->addAction(QString::fromUtf8(item.Caption));
              alias->setEnabled(action->isEnabled());
              connect(action, &QAction::changed, alias, [alias, action] { alias->setEnabled(action->isEnabled()); });
              if (item.Hint) alias->setToolTip(QString::fromUtf8(item.Hint));
              connect(alias, &QAction::triggered, action, &QAction::trigger);
            } else {
              current->addAction(action);
            }
          }
          break;
        case miSubmenu: {
          QMenu* sub = current->addMenu(QString::fromUtf8(item.Caption));
          sub->setObjectName(QString::fromLatin1(item.Name));
          stack.push_back(sub);
          break;
        }
        case miEndSubmenu: stack.pop_back(); break;
      }
    }
  }
}

void TMainForm::CreateToolBars() {
  ToolBar2 = addToolBar(QStringLiteral("ToolBar2"));
  ToolBar2->setObjectName(QStringLiteral("ToolBar2"));
  // ToolBar2 is added before the break, so it forms the upper row and ToolBar1 the row below; they
  // are filled from the upper and lower definitions to match.
  addToolBarBreak();
  ToolBar1 = addToolBar(QStringLiteral("ToolBar1"));
  ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
  for (QToolBar* bar : {ToolBar2, ToolBar1}) {
    // Icons keep both bars within a window of 1280 pixels; commands without one show their text.
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    bar->setIconSize(QSize(20, 20));
    bar->setMovable(false);
  }
  auto fill = [this](QToolBar* bar, const std::vector<TToolItemDef>& items) {
    for (const TToolItemDef& item : items) {
      // An entry without a name stands for a separator.
      if (!item.Name) {
        bar->addSeparator();
        continue;
      }
      switch (item.Kind) {
        case tiAction:
          if (QAction* action = Action(QString::fromLatin1(item.Name))) bar->addAction(action);
          break;
        case tiDropDown: {
          // A button whose menu lists the commands named after it.
          auto* button = new QToolButton(bar);
          button->setObjectName(QString::fromLatin1(item.Name));
          button->setText(QString::fromUtf8(item.Caption));
          button->setToolTip(QString::fromUtf8(item.Caption));
          if (const char* icon = CommandIconName(item.Name)) {
            const QIcon themed = ThemeIcon(icon);
            if (!themed.isNull()) {
              button->setIcon(themed);
              button->setToolButtonStyle(Qt::ToolButtonIconOnly);
            }
          }
          button->setPopupMode(QToolButton::InstantPopup);
          auto* menu = new QMenu(button);
          std::vector<QAction*> members;
          for (const char* name : item.Members) {
            if (QAction* action = Action(QString::fromLatin1(name))) {
              menu->addAction(action);
              members.push_back(action);
            }
          }
          button->setMenu(menu);
          // Usable while any of its commands is.
          auto follow = [button, members] {
            bool any = false;
            for (QAction* a : members) any = any || a->isEnabled();
            button->setEnabled(any);
          };
          follow();
          for (QAction* a : members) connect(a, &QAction::changed, button, follow);
          bar->addWidget(button);
          break;
        }
        case tiFontName: {
          auto* box = new QFontComboBox(bar);
          box->setObjectName(QString::fromLatin1(item.Name));
          box->setToolTip(QStringLiteral("Cell font name"));
          box->setMaximumWidth(170);
          box->setMaxVisibleItems(24);
          // The font, size and colour boxes all start disabled.
          box->setEnabled(false);
          bar->addWidget(box);
          break;
        }
        case tiFontSize: {
          auto* box = new QComboBox(bar);
          box->setObjectName(QString::fromLatin1(item.Name));
          box->setToolTip(QStringLiteral("Cell font size"));
          // Editable, so sizes not listed can be typed.
          box->setEditable(true);
          for (int size : {8, 9, 10, 11, 12, 14, 16, 18, 20, 24, 28, 36, 48, 72}) box->addItem(QString::number(size));
          box->setCurrentText(QStringLiteral("10"));
          box->setMaxVisibleItems(24);
          box->setEnabled(false);
          bar->addWidget(box);
          break;
        }
        case tiColor: {
          auto* box = new QComboBox(bar);
          box->setObjectName(QString::fromLatin1(item.Name));
          box->setToolTip(QString::fromUtf8(item.Caption));
          box->setMaxVisibleItems(24);
          ColorComboboxAddColors(box);
          box->setMaximumWidth(110);
          box->setEnabled(false);
          bar->addWidget(box);
          break;
        }
      }
    }
  };
  fill(ToolBar2, UpperToolBarDefs());
  fill(ToolBar1, LowerToolBarDefs());
}

// --- Window lifecycle ----------------------------------------------------------------------------

void TMainForm::FormCreate() {
  // Recent files, the file-dialog filters and the file commands. The command line is handled by
  // the caller right after creation (HandleCommandLine), before the configuration is read.
  CreateFileCommands();
  CreateWorksheetCommands();
  CreateClipboardCommands();
  CreateSortCommands();
  CreateSearchCommands();
  CreateHyperlinkCommands();
  CreateCSVCommands();
  CreateFormatCommands();
  // Fixed height of the address row: the indicator's preferred height plus 2 for the one-pixel top
  // and bottom margins set in CreateControls.
  const int height = CellIndicator->sizeHint().height() + 2;
  AddressPanel->setMinimumHeight(height);
  AddressPanel->setMaximumHeight(height);
  // The native header theme needs no switch here: the grid and the inspector draw plain headers.
  Timer1 = new QTimer();
  Timer1->setSingleShot(true);
  Timer1->setInterval(kRegistrationDelayMs);
  connect(Timer1, &QTimer::timeout, this, &TMainForm::Timer1Timer);
  Timer1->start();
}

void TMainForm::Timer1Timer() {
  // Whichever runs first, the timer or RegisterAIFunctionsNow, registers the functions; the other
  // returns here.
  if (timerFired_) return;
  timerFired_ = true;
  RunGuarded(this, [this] { RegisterAIFunctions(*this); });
}

void TMainForm::FormShow() { UpdateInspector(); }

void TMainForm::FormCloseQuery(bool& canClose) {
  // A false canClose on entry is kept and no question is asked; the configuration and recent files
  // are written only when closing goes on.
  if (canClose) canClose = QuerySaveChanges();
  if (!canClose) return;
  WriteConfiguration();
  // Saved here rather than on destruction, where a failure could not be reported.
  SaveRecentFiles();
}

void TMainForm::FormClose() {
  delete Timer1;
  Timer1 = nullptr;
}

void TMainForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // FormShow runs on the first show only; showing the window again after hiding skips it.
  if (!shown_) {
    shown_ = true;
    FormShow();
  }
}

void TMainForm::closeEvent(QCloseEvent* event) {
  // A pending cell edit is committed, or cancelled when the commit fails, so the editor cannot
  // hold the close back.
  if (WorksheetGrid->IsEditing() && !WorksheetGrid->CommitEdit(emNone)) WorksheetGrid->CancelEdit();
  bool canClose = true;
  RunGuarded(this, [&] { FormCloseQuery(canClose); });
  // Ignoring the event keeps the window open, and FormClose is not run.
  if (!canClose) {
    event->ignore();
    return;
  }
  FormClose();
  event->accept();
}

// --- Inspector -----------------------------------------------------------------------------------

void TMainForm::UpdateInspector() {
  const bool option = Inspector->ShowFocusedAsSelected();
  // Flipping and then restoring the option leaves its value unchanged but makes the inspector
  // apply it twice before Refresh.
  Inspector->SetShowFocusedAsSelected(!option);
  Inspector->SetShowFocusedAsSelected(option);
  Inspector->Refresh();
}

void TMainForm::InspectorTabControlChange(int index) {
  // Indices outside the mode range are ignored, for example -1, which QTabBar reports when it has
  // no current tab.
  if (index < imWorkbook || index > imCol) return;
  Inspector->SetMode(static_cast<TsInspectorMode>(index));
  UpdateInspector();
}

void TMainForm::InspectorEnter() { Inspector->SetShowFocusedAsSelected(true); }

void TMainForm::InspectorExit() { Inspector->SetShowFocusedAsSelected(false); }

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Inspector) {
    if (event->type() == QEvent::FocusIn) InspectorEnter();
    else if (event->type() == QEvent::FocusOut) InspectorExit();
  }
  return QMainWindow::eventFilter(watched, event);
}

int TMainForm::InspectorWidth() const {
  // While shown and laid out, the live width; when hidden or still zero wide, the remembered
  // value.
  if (!InspectorTabControl->isHidden() && InspectorTabControl->width() > 0) return InspectorTabControl->width();
  return inspectorWidth_;
}

void TMainForm::SetInspectorWidth(int width) {
  // Negative widths become 0. With the splitter 1000 wide and width 300 the sizes are {700, 300};
  // with width 1200 they are {1, 1200}. While hidden, the value is only stored.
  inspectorWidth_ = std::max(width, 0);
  if (!InspectorTabControl->isHidden()) {
    const int total = InspectorSplitter->width();
    InspectorSplitter->setSizes({std::max(total - inspectorWidth_, 1), inspectorWidth_});
  }
}

bool TMainForm::InspectorVisible() const { return !InspectorTabControl->isHidden(); }

void TMainForm::AcViewInspectorExecute() {
  const bool show = AcViewInspector->isChecked();
  // The width is saved before hiding, because a hidden panel no longer follows the splitter;
  // showing it again restores this width.
  if (!show && !InspectorTabControl->isHidden()) inspectorWidth_ = InspectorTabControl->width();
  InspectorTabControl->setVisible(show);
  if (show) SetInspectorWidth(inspectorWidth_);
  UpdateInspector();
}

// --- Grid events ---------------------------------------------------------------------------------

void TMainForm::WorksheetGridClickHyperlink(const TsHyperlink& hyperlink) {
  const QString target = QString::fromStdString(hyperlink.Target);
  // A cell of this workbook: go there.
  if (TsWorkbook* book = WorkbookSource->Workbook(); book && !hyperlink.Target.empty() && hyperlink.Target[0] == '#') {
    const std::string_view address = std::string_view(hyperlink.Target).substr(1);
    TsWorksheet* sheet = nullptr;
    TsCellRange range{};
    if (!book->TryStrToCellRange(address, sheet, range)) {
      ShowErrorMessage(FormatMessage("Sheet not found in hyperlink \"%s\"", target), this);
      return;
    }
    // A sheet is selected only when the address names one with '!'; otherwise the cursor moves on
    // the current sheet, to the range's top-left cell.
    if (address.find('!') != std::string_view::npos && sheet) WorkbookSource->SelectWorksheet(sheet);
    WorkbookSource->SelectCell(range.Row1, range.Col1);
    return;
  }
  const QUrl url(target);
  const QString scheme = url.scheme().toLower();
  // Only these schemes go to the system's handler; any other target is shown as a message.
  static const QStringList kOpened = {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("ftp"),
                                      QStringLiteral("file"), QStringLiteral("mailto")};
  if (kOpened.contains(scheme)) {
    // A local target may start a program: the user sees exactly what will be opened first.
    if (scheme == QStringLiteral("file") &&
        !AskYesNo(FormatMessage(msg::kConfirmOpenFileLink, target), this))
      return;
    OpenUrl(url);
    return;
  }
  ShowMessage(FormatMessage(msg::kHyperlinkClicked, target), this);
}

bool TMainForm::WorksheetGridMouseWheel(Qt::KeyboardModifiers shift, int wheelDelta) {
  // Both Shift and Ctrl must be held; otherwise false lets the grid scroll as usual.
  if (!(shift & Qt::ShiftModifier) || !(shift & Qt::ControlModifier)) return false;
  double zoom = WorksheetGrid->ZoomFactor();
  // Only the sign counts: a delta of 120 or 240 is one step, and a delta of 0 zooms out.
  zoom = wheelDelta > 0 ? zoom * kWheelZoomStep : zoom / kWheelZoomStep;
  WorksheetGrid->SetZoomFactor(zoom);
  return true;
}

// --- Settings switches ---------------------------------------------------------------------------

void TMainForm::AcSettingsReadFormulasExecute() {
  // The read-formulas option of the source follows the action's checked state.
  WorkbookSource->Options.Set(boReadFormulas, AcSettingsReadFormulas->isChecked());
}

void TMainForm::AcSettingsAutoUpdateRowheightsExecute() {
  // Only checking the option recomputes the row heights; unchecking it leaves the current heights
  // as they are.
  if (AcSettingsAutoUpdateRowheights->isChecked()) WorksheetGrid->UpdateRowHeights(0);
}

}  // namespace cellora::app
