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
  // New workbooks and typed input follow the user's locale (tests keep the fixed defaults).
  form.UseSystemLocale = true;
  // The settings are read and the AI functions registered before a file named on the command
  // line opens: otherwise its AI formulas would not parse and would be dropped.
  form.ReadConfiguration();
  form.RegisterAIFunctionsNow();
  form.HandleCommandLine(QCoreApplication::arguments().mid(1));
  form.show();
  return app.exec();
}
