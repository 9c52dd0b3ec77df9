#include "dialogs/nested_dialogs.h"

#include <QDialog>
#include <QGuiApplication>

namespace cellora::app {

namespace {
TNestedDialogRunner& Runner() {
  static TNestedDialogRunner runner;
  return runner;
}
}  // namespace

void SetNestedDialogRunner(TNestedDialogRunner runner) { Runner() = std::move(runner); }

int RunNestedDialog(QDialog& dialog) {
  if (Runner()) return Runner()(dialog);
  // Nobody could answer a modal dialog without a screen.
  if (QGuiApplication::platformName() == QLatin1String("offscreen")) return QDialog::Rejected;
  return dialog.exec();
}

}  // namespace cellora::app
