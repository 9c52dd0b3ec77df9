#include "controls/cell_editor.h"

#include <QKeyEvent>
#include <QTextCursor>

namespace cellora::app {

TsCellEditor::TsCellEditor(QWidget* parent) : QPlainTextEdit(parent) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setTabChangesFocus(false);
  document()->setDocumentMargin(1);
  hide();
}

void TsCellEditor::SetText(const QString& text) {
  setPlainText(text);
  moveCursor(QTextCursor::End);
}

// Escape cancels the edit before any window shortcut sees it (Escape also stops a run of AI
// requests, but not while the user is typing into a cell).
bool TsCellEditor::event(QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    event->accept();
    return true;
  }
  return QPlainTextEdit::event(event);
}

void TsCellEditor::keyPressEvent(QKeyEvent* event) {
  const auto mods = event->modifiers();
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (mods & (Qt::AltModifier | Qt::ControlModifier)) {
        insertPlainText(QStringLiteral("\n"));
      } else {
        emit Finished((mods & Qt::ShiftModifier) ? emUp : emDown);
      }
      return;
    case Qt::Key_Tab:
      emit Finished(emRight);
      return;
    case Qt::Key_Backtab:
      emit Finished(emLeft);
      return;
    case Qt::Key_Escape:
      emit Cancelled();
      return;
    default:
      QPlainTextEdit::keyPressEvent(event);
  }
}

void TsCellEditor::focusOutEvent(QFocusEvent* event) {
  QPlainTextEdit::focusOutEvent(event);
  // A pop-up (context menu, completer) is not leaving the edit.
  if (event->reason() != Qt::PopupFocusReason && isVisible()) emit Left();
}

}  // namespace cellora::app
