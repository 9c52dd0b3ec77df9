/*
 * Creates editable combo boxes whose typed text only enters the list through AddToHistory, which
 * puts it on top once.
 */
#include "history_combo.h"

#include <QComboBox>
#include <QSignalBlocker>

namespace cellora::app {

QComboBox* NewHistoryCombo(QWidget* parent) {
  auto* box = new QComboBox(parent);
  box->setEditable(true);
  box->setInsertPolicy(QComboBox::NoInsert);
  return box;
}

void AddToHistory(QComboBox& box, const QString& text, int maxEntries) {
  // The match is exact and case-sensitive, so "Data" and "data" become two separate entries.
  if (text.isEmpty() || box.findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0) return;
  const QSignalBlocker blocker(box);
  box.insertItem(0, text);
  while (maxEntries > 0 && box.count() > maxEntries) box.removeItem(box.count() - 1);
  box.setCurrentIndex(0);
}

}  // namespace cellora::app
