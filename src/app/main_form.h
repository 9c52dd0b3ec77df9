// The main window of the desktop app.
#pragma once

#include <QMainWindow>

namespace cellora::app {

class TMainForm : public QMainWindow {
  Q_OBJECT
 public:
  explicit TMainForm(QWidget* parent = nullptr);
};

}  // namespace cellora::app
