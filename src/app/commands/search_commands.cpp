// "Search..." (Ctrl+F) and "Replace..." (Ctrl+H): one search dialog per run, beside the grid
// while the user works on, placed where it was last closed.
#include <QStatusBar>

#include "controls/workbook_source.h"
#include "dialogs/search/search_form.h"
#include "main_form.h"
#include "message_box.h"

namespace cellora::app {

void TMainForm::CreateSearchCommands() {
  OnTriggered("AcSearch", [this] { AcSearchExecute(false); });
  OnTriggered("AcReplace", [this] { AcSearchExecute(true); });
}

// Creates the dialog only on the first call and keeps it in SearchForm, so its callbacks and the
// close handler are connected once; each later call only switches the page and shows the dialog or
// brings it to the front.
void TMainForm::AcSearchExecute(bool replacePage) {
  if (!SearchForm) {
    SearchForm = new TSearchForm(this);
    SearchForm->SetWorkbookSource(WorkbookSource);
    // OnFound reports only a miss; the message box is parented to the dialog so that it opens over
    // it rather than over the grid.
    SearchForm->OnFound = [this](bool found, const QString& text) {
      if (!found) ShowMessage(FormatMessage("The search text \"%s\" could not be found.", text), SearchForm);
    };
    SearchForm->OnReplaced = [this](size_t changed, const std::vector<std::string>& problems) {
      statusBar()->showMessage(changed == 1 ? QStringLiteral("1 cell replaced")
                                            : QStringLiteral("%1 cells replaced").arg(changed),
                               5000);
      if (problems.empty()) return;
      QString text = QStringLiteral("These formulas would no longer be valid and were left as they were:");
      // At most ten problem formulas are listed; with 13 problems the text shows ten lines and
      // then "... and 3 more".
      const size_t shown = std::min<size_t>(problems.size(), 10);
      for (size_t i = 0; i < shown; ++i) text += QLatin1Char('\n') + QString::fromStdString(problems[i]);
      if (shown < problems.size()) text += QStringLiteral("\n... and %1 more").arg(problems.size() - shown);
      ShowErrorMessage(text, SearchForm);
    };
    // Every close stores the position, and searchFormPlaced_ makes each later show move the dialog
    // back there.
    connect(SearchForm, &QDialog::finished, this, [this] {
      searchFormPos_ = SearchForm->pos();
      searchFormPlaced_ = true;
    });
  }
  SearchForm->SetPage(replacePage ? TSearchForm::pgReplace : TSearchForm::pgSearch);
  // A dialog that is already open keeps what the user typed: its parameters are not reloaded, only
  // its page switched.
  if (SearchForm->isVisible()) {
    SearchForm->raise();
    SearchForm->activateWindow();
    return;
  }
  SearchForm->LoadParams(TSearchForm::LastSearchParams(), TSearchForm::LastReplaceParams());
  if (searchFormPlaced_) SearchForm->move(searchFormPos_);
  SearchForm->show();
  SearchForm->raise();
  SearchForm->activateWindow();
}

}  // namespace cellora::app
