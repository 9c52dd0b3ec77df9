// The in-place cell editor of the worksheet grid: multi-line text; Enter, Tab and their Shift
// variants finish the edit and say where the cursor goes, Alt+Enter or Ctrl+Enter break the
// line, Escape cancels.
#pragma once

#include <QPlainTextEdit>

namespace cellora::app {

// Where the grid cursor goes after an edit was taken.
enum TEditMove { emNone, emDown, emUp, emRight, emLeft };

class TsCellEditor : public QPlainTextEdit {
  Q_OBJECT
 public:
  explicit TsCellEditor(QWidget* parent = nullptr);

  QString Text() const { return toPlainText(); }
  void SetText(const QString& text);

 signals:
  void Finished(cellora::app::TEditMove move);
  void Cancelled();
  // Focus went elsewhere while editing.
  void Left();

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
};

}  // namespace cellora::app
