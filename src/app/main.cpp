#include <QApplication>

#include "app_messages.h"
#include "formula/formula_engine.h"
#include "main_form.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  // The title also names the configuration folder and file, so it comes before anything reads
  // or writes the configuration.
  const QString title = QString::fromUtf8(cellora::app::msg::kApplicationTitle);
  QApplication::setApplicationName(title);
  QApplication::setApplicationVersion(QStringLiteral(CELLORA_VERSION));
  cellora::InstallFormulaEngine();
  cellora::app::TMainForm form;
  form.ReadConfiguration();
  form.show();
  return app.exec();
}
