/*
 * Routes every message, yes/no question and text prompt either to a std::function sink installed
 * by tests or, when that sink is empty, to the matching Qt dialog. Each sink lives in a
 * function-local static, created on its first use. ShowException rethrows the exception currently
 * being handled and turns it into one error box. TBusyCursor pairs an override cursor with its
 * restore.
 */
#include "message_box.h"

#include <QApplication>
#include <QCursor>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

#include "app_messages.h"

namespace cellora::app {

namespace {

TMessageSink& Sink() {
  static TMessageSink sink;
  return sink;
}

void Show(TMessageKind kind, const QString& text, QWidget* parent) {
  if (Sink()) {
    Sink()(kind, text);
    return;
  }
  const QString title = QString::fromUtf8(msg::kApplicationTitle);
  // Only mkError uses the critical box; every other kind gets the information box.
  if (kind == mkError)
    QMessageBox::critical(parent, title, text);
  else
    QMessageBox::information(parent, title, text);
}

}  // namespace

void SetMessageSink(TMessageSink sink) { Sink() = std::move(sink); }

namespace {

TQuestionSink& QuestionSink() {
  static TQuestionSink sink;
  return sink;
}

}  // namespace

void SetQuestionSink(TQuestionSink sink) { QuestionSink() = std::move(sink); }

bool AskYesNo(const QString& text, QWidget* parent) {
  if (QuestionSink()) return QuestionSink()(text);
  return QMessageBox::question(parent, QString::fromUtf8(msg::kApplicationTitle), text,
                               QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::No) == QMessageBox::Yes;
}

namespace {

TTextSink& TextSink() {
  static TTextSink sink;
  return sink;
}

}  // namespace

void SetTextSink(TTextSink sink) { TextSink() = std::move(sink); }

bool AskText(const QString& caption, const QString& label, QString& text, QWidget* parent,
             bool password) {
  // The text sink receives only the label and the text; the caption and the password flag are not
  // passed to it.
  if (TextSink()) return TextSink()(label, text);
  bool ok = false;
  // In password mode the proposal is not shown in the field. text is changed only when the dialog
  // is accepted.
  const QString answer = QInputDialog::getText(parent, caption, label,
                                               password ? QLineEdit::Password : QLineEdit::Normal,
                                               password ? QString() : text, &ok);
  if (ok) text = answer;
  return ok;
}

void ShowMessage(const QString& text, QWidget* parent) { Show(mkInformation, text, parent); }

void ShowErrorMessage(const QString& text, QWidget* parent) { Show(mkError, text, parent); }

QString FormatMessage(const char* mask, const QString& arg) {
  QString result = QString::fromUtf8(mask);
  // Only the first "%s" is filled. For example, the mask "Cannot open %s" with "a.xlsx" gives
  // "Cannot open a.xlsx".
  const int at = result.indexOf(QStringLiteral("%s"));
  if (at >= 0) result.replace(at, 2, arg);
  return result;
}

void ShowException(QWidget* parent) {
  try {
    // This must be called inside a catch handler, because the bare throw rethrows the exception
    // being handled; outside one, it calls std::terminate.
    throw;
  } catch (const std::exception& e) {
    ShowErrorMessage(QString::fromUtf8(e.what()), parent);
  } catch (...) {
    ShowErrorMessage(QStringLiteral("Unknown error"), parent);
  }
}

TBusyCursor::TBusyCursor() {
  QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  // Excluding user input lets the cursor paint without running clicks or keys queued while the
  // command is busy.
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

TBusyCursor::~TBusyCursor() {
  QApplication::restoreOverrideCursor();
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace cellora::app
