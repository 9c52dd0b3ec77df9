/*
 * Keeps a QTabBar, with one tab per worksheet, below an optional grid and in step with a
 * TsWorkbookSource. Choosing a tab asks the source to select the sheet at the same index. The
 * source's WorkbookChanged and WorksheetListChanged signals rebuild all tabs, WorksheetSelected
 * moves the current tab, and WorksheetChanged repaints the colour swatches. The rebuilding_ flag
 * suppresses the tab bar's currentChanged feedback while the control itself removes or adds tabs
 * or sets the current index.
 */
#include "controls/workbook_tab_control.h"

#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QTabBar>
#include <QVBoxLayout>

#include "controls/workbook_source.h"
#include "controls/worksheet_grid.h"
#include "model/worksheet.h"

namespace cellora::app {

TsWorkbookTabControl::TsWorkbookTabControl(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  tabs_ = new QTabBar(this);
  tabs_->setShape(QTabBar::RoundedSouth);
  tabs_->setExpanding(false);
  tabs_->setDocumentMode(true);
  // This placeholder tab shows until a source is bound; RebuildTabs then replaces it.
  tabs_->addTab(QStringLiteral("Sheet1"));
  layout->addWidget(tabs_);
  connect(tabs_, &QTabBar::currentChanged, this, [this](int index) {
    // While tabs are being removed, the index can be -1.
    if (rebuilding_ || !source_ || !source_->Workbook() || index < 0) return;
    // A tab's index equals its sheet's index, because RebuildTabs adds the tabs in sheet order.
    source_->SelectWorksheet(source_->Workbook()->GetWorksheetByIndex(index));
  });
  tabs_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(tabs_, &QTabBar::customContextMenuRequested, this, [this](const QPoint& pos) {
    const int index = tabs_->tabAt(pos);
    // Setting the tab fires currentChanged, which selects the sheet before the menu opens, so the
    // actions work on the clicked sheet.
    if (index >= 0) tabs_->setCurrentIndex(index);
    if (contextActions_.isEmpty()) return;
    QMenu menu(this);
    for (QAction* a : contextActions_) {
      if (a) menu.addAction(a);
      else menu.addSeparator();
    }
    menu.exec(tabs_->mapToGlobal(pos));
  });
  connect(tabs_, &QTabBar::tabBarDoubleClicked, this, [this](int index) {
    if (index >= 0 && OnTabDoubleClicked) OnTabDoubleClicked();
  });
}

void TsWorkbookTabControl::SetGrid(TsWorksheetGrid* grid) {
  auto* box = static_cast<QVBoxLayout*>(layout());
  // Index 0 puts the grid above the tab bar, and stretch 1 gives it all the spare height. The cast
  // holds because the constructor installed a QVBoxLayout.
  box->insertWidget(0, grid, 1);
}

void TsWorkbookTabControl::SetWorkbookSource(TsWorkbookSource* source) {
  // Drops every connection from the old source to this control, so an old workbook no longer
  // drives the tabs.
  if (source_) disconnect(source_, nullptr, this, nullptr);
  source_ = source;
  if (source_) {
    connect(source_, &TsWorkbookSource::WorkbookChanged, this, &TsWorkbookTabControl::RebuildTabs);
    connect(source_, &TsWorkbookSource::WorksheetListChanged, this, &TsWorkbookTabControl::RebuildTabs);
    connect(source_, &TsWorkbookSource::WorksheetSelected, this, &TsWorkbookTabControl::SelectActiveTab);
    // A tab colour is a sheet setting.
    connect(source_, &TsWorkbookSource::WorksheetChanged, this, &TsWorkbookTabControl::ShowTabColors);
  }
  // The tabs are rebuilt even for nullptr, which leaves the bar empty.
  RebuildTabs();
}

void TsWorkbookTabControl::RebuildTabs() {
  rebuilding_ = true;
  while (tabs_->count() > 0) tabs_->removeTab(0);
  if (TsWorkbook* book = source_ ? source_->Workbook() : nullptr) {
    for (int32_t i = 0; i < book->GetWorksheetCount(); ++i)
      tabs_->addTab(QString::fromStdString(book->GetWorksheetByIndex(i)->Name()));
  }
  rebuilding_ = false;
  // Colours come first because ShowTabColors needs the tab count to match the sheet count, which
  // holds only now.
  ShowTabColors();
  SelectActiveTab();
}

void TsWorkbookTabControl::ShowTabColors() {
  TsWorkbook* book = source_ ? source_->Workbook() : nullptr;
  // On a count mismatch nothing is painted; the next rebuild paints the swatches.
  if (!book || tabs_->count() != book->GetWorksheetCount()) return;
  for (int32_t i = 0; i < book->GetWorksheetCount(); ++i) {
    const TsColor color = book->GetWorksheetByIndex(i)->TabColor();
    // Only a directly given RGB colour gets a swatch; an undefined, transparent or palette-index
    // colour clears the icon.
    if ((color & (scNotDefined | scTransparent | scPaletteIndexMask)) != 0) {
      tabs_->setTabIcon(i, QIcon());
      continue;
    }
    QPixmap swatch(12, 12);
    // The low byte is red, the next green and the third blue.
    swatch.fill(QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF));
    tabs_->setTabIcon(i, QIcon(swatch));
  }
}

void TsWorkbookTabControl::SelectActiveTab() {
  TsWorkbook* book = source_ ? source_->Workbook() : nullptr;
  if (!book || !book->ActiveWorksheet()) return;
  // The flag keeps the programmatic index change from calling SelectWorksheet back into the
  // source.
  rebuilding_ = true;
  tabs_->setCurrentIndex(book->GetWorksheetIndex(book->ActiveWorksheet()));
  rebuilding_ = false;
}

}  // namespace cellora::app
