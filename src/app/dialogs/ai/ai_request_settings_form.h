// The dialog that edits how the AI requests run in the background: how many go to each
// service at once, and from how many requests "Recalculate Formulas" always asks first.
#pragma once

#include <QDialog>

#include "ai/ai_settings.h"

class QLineEdit;
class QPushButton;

namespace cellora::app {

class TAIRequestSettingsForm : public QDialog {
  Q_OBJECT
 public:
  explicit TAIRequestSettingsForm(QWidget* parent = nullptr);

  void LoadSettings(const TAIRequestSettings& settings);
  // A field without a decimal integer gives its default; values are brought into their ranges
  // (limits 1 to 64, a threshold of at least 1).
  void ReadSettings(TAIRequestSettings& settings) const;

  QLineEdit* edtPerplexityParallel;
  QLineEdit* edtAskLocalParallel;
  QLineEdit* edtAskRemoteParallel;
  QLineEdit* edtRecalcQuestionThreshold;
  QPushButton* btnOK;
  QPushButton* btnCancel;
};

}  // namespace cellora::app
