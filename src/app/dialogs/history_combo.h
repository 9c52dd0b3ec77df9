// Editable drop-downs that remember what was entered: the newest entry on top, each text once.
#pragma once

class QComboBox;
class QString;
class QWidget;

namespace cellora::app {

// An editable drop-down whose typed text is not added by itself (AddToHistory does it).
QComboBox* NewHistoryCombo(QWidget* parent);

// Puts `text` on top of the list unless it is empty or already listed, keeping at most
// `maxEntries` (the oldest go; 0: no limit), and shows it. Raises no signals.
void AddToHistory(QComboBox& box, const QString& text, int maxEntries = 0);

}  // namespace cellora::app
