// The sheet tab control: the worksheet grid above a tab per worksheet; choosing a tab makes its
// sheet the active one.
#pragma once

#include <QList>
#include <QWidget>
#include <functional>

class QAction;
class QTabBar;

namespace cellora::app {

class TsWorkbookSource;
class TsWorksheetGrid;

class TsWorkbookTabControl : public QWidget {
  Q_OBJECT
 public:
  explicit TsWorkbookTabControl(QWidget* parent = nullptr);
  void SetWorkbookSource(TsWorkbookSource* source);
  // The control shows this grid above its tabs (it becomes a child of the control).
  void SetGrid(TsWorksheetGrid* grid);
  QTabBar* TabBar() const { return tabs_; }
  // The context menu of the tabs (nullptr: a separator). A right click first selects the tab.
  void SetContextActions(const QList<QAction*>& actions) { contextActions_ = actions; }
  std::function<void()> OnTabDoubleClicked;

 private:
  void RebuildTabs();
  void SelectActiveTab();
  // A small swatch of each sheet's tab colour before its name.
  void ShowTabColors();
  TsWorkbookSource* source_ = nullptr;
  QTabBar* tabs_;
  bool rebuilding_ = false;
  QList<QAction*> contextActions_;
};

}  // namespace cellora::app
