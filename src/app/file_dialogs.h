// The modal file dialogs and questions of the file commands, behind one replaceable record so
// that the commands run without a user (tests install their own answers).
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace cellora::app {

struct TFileDialogRequest {
  bool Save = false;         // save dialog (else open dialog, which requires an existing file)
  QString Title;
  QString Folder;            // initial folder; empty: the dialog's own choice
  QString FileName;          // initial file name without folder
  QString Filter;            // "name|mask|name|mask..." with masks like "*.xlsx;*.xlsm"
  int FilterIndex = 1;       // selected entry, from 1
  QString DefaultSuffix;     // without dot
  // Save dialogs: the file name to show after the user picked another entry (from 1).
  std::function<QString(const QString& fileName, int entry)> TypeChange;
};

struct TFileDialogResult {
  bool Accepted = false;
  QString FileName;          // full name
  int FilterIndex = 1;       // chosen entry, from 1
};

enum TSaveChangesAnswer { scaSave, scaDiscard, scaCancel };

struct TFileDialogs {
  std::function<TFileDialogResult(QWidget* parent, const TFileDialogRequest& request)> Run;
  std::function<TSaveChangesAnswer(QWidget* parent, const QString& text)> AskSaveChanges;
  // A yes/no question; true for yes.
  std::function<bool(QWidget* parent, const QString& text)> AskYesNo;

  // The platform's dialogs and message boxes.
  static TFileDialogs Standard();
};

// "name|mask|..." as the name filters of a Qt file dialog, one per entry.
QStringList QtNameFilters(const QString& filter);

}  // namespace cellora::app
