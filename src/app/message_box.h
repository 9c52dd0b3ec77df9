// Modal messages to the user, the guard that turns a failed command into one error box, and the
// busy cursor of long commands. Tests divert the boxes into a recorder.
#pragma once

#include <QString>
#include <exception>
#include <functional>
#include <utility>

class QWidget;

namespace cellora::app {

enum TMessageKind { mkInformation, mkError };

using TMessageSink = std::function<void(TMessageKind kind, const QString& text)>;

// An empty sink restores the message boxes.
void SetMessageSink(TMessageSink sink);

using TQuestionSink = std::function<bool(const QString& text)>;

// Tests answer yes/no questions through this; an empty sink restores the question box.
void SetQuestionSink(TQuestionSink sink);

// A Yes/No question (No is the default button); true for Yes.
bool AskYesNo(const QString& text, QWidget* parent = nullptr);

// Asks for a line of text (a sheet name, a password); `text` holds the proposal and receives the
// answer. False when cancelled.
bool AskText(const QString& caption, const QString& label, QString& text, QWidget* parent = nullptr,
             bool password = false);
// Tests answer text questions through this (the label and the proposal in, the answer out; false
// cancels); an empty sink restores the input box.
using TTextSink = std::function<bool(const QString& label, QString& text)>;
void SetTextSink(TTextSink sink);

void ShowMessage(const QString& text, QWidget* parent = nullptr);
void ShowErrorMessage(const QString& text, QWidget* parent = nullptr);

// "%s"/"%d" placeholders filled in order; texts are UTF-8.
QString FormatMessage(const char* mask, const QString& arg);

// The general error box for a failure that escaped a command.
void ShowException(QWidget* parent);

// Runs a command; a failure shows the general error box instead of leaving the event loop.
// Returns false when the command failed.
template <class F>
bool RunGuarded(QWidget* parent, F&& command) {
  try {
    std::forward<F>(command)();
    return true;
  } catch (...) {
    ShowException(parent);
    return false;
  }
}

// Busy cursor for the lifetime of the object; pending window messages are processed once when
// it appears (so that it shows) and once when it goes.
class TBusyCursor {
 public:
  TBusyCursor();
  ~TBusyCursor();
  TBusyCursor(const TBusyCursor&) = delete;
  TBusyCursor& operator=(const TBusyCursor&) = delete;
};

}  // namespace cellora::app
