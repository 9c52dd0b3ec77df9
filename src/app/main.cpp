#include <QApplication>

#include "main_form.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Cellora"));
  QApplication::setApplicationDisplayName(QStringLiteral("Quorvant Cellora"));
  QApplication::setApplicationVersion(QStringLiteral(CELLORA_VERSION));
  cellora::app::TMainForm form;
  form.show();
  return app.exec();
}
