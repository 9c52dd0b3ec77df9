// The search dialog ("Search"): a window beside the grid, not modal, with a "Search" and a
// "Replace" page. It searches cell values, formula texts or comments of the active cell's
// worksheet, its column or row, the selection or the whole workbook; "Search" (then "Next") and
// "Previous" step through the matches and make each the active cell. On the "Replace" page the
// same button replaces, one cell at a time or all at once, as one undo step per click.
#pragma once

#include <QDialog>
#include <QPoint>
#include <functional>
#include <memory>

#include "model/search_engine.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTabBar;

namespace cellora::app {

class TsWorkbookSource;

class TSearchForm : public QDialog {
  Q_OBJECT
 public:
  enum TPage { pgSearch, pgReplace };

  explicit TSearchForm(QWidget* parent = nullptr);
  ~TSearchForm() override;

  // The workbook the dialog works on; searching starts afresh whenever it changes.
  void SetWorkbookSource(TsWorkbookSource* source);
  void SetPage(TPage page);
  TPage Page() const;

  // The last used parameters, kept for the whole run (they survive closing the dialog).
  static TsSearchParams& LastSearchParams();
  static TsReplaceParams& LastReplaceParams();
  // Shows the parameters in the controls / reads them from the controls.
  void LoadParams(const TsSearchParams& search, const TsReplaceParams& replace);
  void ReadParams(TsSearchParams& search, TsReplaceParams& replace) const;

  // The buttons' work: searches on ("Search"/"Next", or "Previous" with `backward`), or
  // replaces on the "Replace" page. Returns whether a cell was found (or replaced).
  bool Execute(bool backward);
  // Forgets the running search: the next click starts it anew.
  void Restart();

  // Raised after every search: whether something was found, and the search text.
  std::function<void(bool found, const QString& searchText)> OnFound;
  // Raised after a replace with the number of cells changed and the formula texts that did
  // not parse (those cells were left as they were).
  std::function<void(size_t changed, const std::vector<std::string>& problems)> OnReplaced;
  // Answers "Replace?" for one cell; the default asks with a Yes/No/Cancel box.
  std::function<TsConfirmReplacementResult(TsWorksheet& sheet, uint32_t row, uint32_t col)>
      OnConfirm;

  QTabBar* tabs;
  QComboBox* cbSearchText;
  QComboBox* cbReplaceText;
  QComboBox* cbSearchIn;  // values, formulas, comments
  QCheckBox* cbEntireCell;
  QCheckBox* cbMatchCase;
  QCheckBox* cbRegularExpression;
  QCheckBox* cbAlongRows;
  QCheckBox* cbContinueAtEnd;
  QCheckBox* cbReplaceEntireCell;
  QCheckBox* cbReplaceAll;
  QCheckBox* cbConfirmReplacement;
  QRadioButton* rbWithin[5];  // workbook, worksheet, column, row, selection
  QRadioButton* rbStartActiveCell;
  QRadioButton* rbStartBoundary;
  QPushButton* btnPrevious;
  QPushButton* btnSearch;
  QPushButton* btnClose;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void TabChanged();
  void UpdatePage();
  TsConfirmReplacementResult Confirm(TsWorksheet& sheet, uint32_t row, uint32_t col);

  TsWorkbookSource* source_ = nullptr;
  std::unique_ptr<TsSearchEngine> engine_;
  TsCellRangeArray selection_;  // searched with "selection", as it was when the search began
  QLabel* replaceLabel_ = nullptr;
  QWidget* replaceOptions_ = nullptr;
  QPoint confirmPos_;
  bool confirmPlaced_ = false;
};

}  // namespace cellora::app
