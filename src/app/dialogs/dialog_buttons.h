// OK and Cancel at the bottom of the program's dialogs.
#pragma once

class QBoxLayout;
class QDialog;
class QPushButton;

namespace cellora::app {

// OK (the default button) runs the dialog's accept(), Cancel its reject().
void AddOkCancel(QDialog& dialog, QBoxLayout& layout, QPushButton*& ok, QPushButton*& cancel);

}  // namespace cellora::app
