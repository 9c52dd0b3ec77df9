// The dialog that edits the Perplexity service settings.
#pragma once

#include <QDialog>

#include "ai/ai_settings.h"

class QLineEdit;
class QPushButton;

namespace cellora::app {

class TPerplexitySettingsForm : public QDialog {
  Q_OBJECT
 public:
  explicit TPerplexitySettingsForm(QWidget* parent = nullptr);

  // Strings as they are, numbers in decimal.
  void LoadSettings(const TPerplexitySettings& settings);
  // Strings as typed (not trimmed); a number field that holds no decimal integer gives its
  // fallback: MaxInputLen 3000, MaxRetries 5. ApiDelayMs is no field: nothing waits for it, so
  // the dialog leaves the value the configuration holds as it is.
  void ReadSettings(TPerplexitySettings& settings) const;

  QLineEdit* edtAPIKey;
  QLineEdit* edtAPIURL;
  QLineEdit* edtAPIModel;
  QLineEdit* edtMaxInputLen;
  QLineEdit* edtMaxRetries;
  QPushButton* btnOK;
  QPushButton* btnCancel;
};

}  // namespace cellora::app
