#include "main_form.h"

namespace cellora::app {

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
  setWindowTitle(QStringLiteral("Quorvant Cellora"));
  resize(1000, 700);
}

}  // namespace cellora::app
