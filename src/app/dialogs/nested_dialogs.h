// Dialogs opened from within other dialogs (the currency symbols behind a "..." button, the
// month and day names editor): they run through one hook that tests replace to answer them.
#pragma once

#include <functional>

class QDialog;

namespace cellora::app {

using TNestedDialogRunner = std::function<int(QDialog& dialog)>;
// An empty runner restores the default: exec(), or Rejected without a screen.
void SetNestedDialogRunner(TNestedDialogRunner runner);
int RunNestedDialog(QDialog& dialog);

}  // namespace cellora::app
