#include "file_dialogs.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>

#include "app_messages.h"

namespace cellora::app {

QStringList QtNameFilters(const QString& filter) {
  const QStringList items = filter.split(QLatin1Char('|'));
  QStringList result;
  for (qsizetype i = 0; i + 1 < items.size(); i += 2) {
    QString name = items[i];
    // The entry's name may carry its masks in parentheses already; Qt takes the patterns from
    // the last parenthesised group, separated by blanks.
    const qsizetype paren = name.lastIndexOf(QStringLiteral(" ("));
    if (paren > 0 && name.endsWith(QLatin1Char(')'))) name.truncate(paren);
    QString masks = items[i + 1];
    masks.replace(QLatin1Char(';'), QLatin1Char(' '));
    result << name + QStringLiteral(" (") + masks + QLatin1Char(')');
  }
  return result;
}

namespace {

// Without a screen (the offscreen platform of automated runs) nobody can answer a modal box,
// which would wait forever: dialogs count as cancelled and work is not held up by a question.
bool Headless() { return QGuiApplication::platformName() == QLatin1String("offscreen"); }

TFileDialogResult RunQtDialog(QWidget* parent, const TFileDialogRequest& request) {
  if (Headless()) return {};
  QFileDialog dialog(parent, request.Title, request.Folder);
  dialog.setAcceptMode(request.Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(request.Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog.setViewMode(QFileDialog::Detail);
  // The commands ask about replacing a file themselves, the same way with every dialog.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  const QStringList filters = QtNameFilters(request.Filter);
  dialog.setNameFilters(filters);
  if (request.FilterIndex >= 1 && request.FilterIndex <= filters.size())
    dialog.selectNameFilter(filters[request.FilterIndex - 1]);
  if (!request.DefaultSuffix.isEmpty()) dialog.setDefaultSuffix(request.DefaultSuffix);
  if (!request.FileName.isEmpty()) dialog.selectFile(request.FileName);
  if (request.Save && request.TypeChange) {
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString& chosen) {
      const int entry = static_cast<int>(filters.indexOf(chosen)) + 1;
      const QStringList selected = dialog.selectedFiles();
      const QString current = selected.isEmpty() ? QString() : QFileInfo(selected.first()).fileName();
      if (entry >= 1 && !current.isEmpty()) dialog.selectFile(request.TypeChange(current, entry));
    });
  }
  TFileDialogResult result;
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return result;
  result.Accepted = true;
  result.FileName = dialog.selectedFiles().first();
  result.FilterIndex = static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1;
  if (result.FilterIndex < 1) result.FilterIndex = 1;
  return result;
}

TSaveChangesAnswer AskQtSaveChanges(QWidget* parent, const QString& text) {
  if (Headless()) return scaDiscard;
  const auto answer = QMessageBox::question(parent, QString::fromUtf8(msg::kApplicationTitle), text,
                                            QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel,
                                            QMessageBox::Save);
  if (answer == QMessageBox::Save) return scaSave;
  if (answer == QMessageBox::Discard) return scaDiscard;
  return scaCancel;
}

bool AskQtYesNo(QWidget* parent, const QString& text) {
  if (Headless()) return false;
  return QMessageBox::question(parent, QString::fromUtf8(msg::kApplicationTitle), text,
                               QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

}  // namespace

TFileDialogs TFileDialogs::Standard() { return {RunQtDialog, AskQtSaveChanges, AskQtYesNo}; }

}  // namespace cellora::app
