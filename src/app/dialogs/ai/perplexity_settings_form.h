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
  // fallback: MaxInputLen 3000, ApiDelayMs 1200, MaxRetries 5.
  void ReadSettings(TPerplexitySettings& settings) const;

  QLineEdit* edtAPIKey;
  QLineEdit* edtAPIURL;
  QLineEdit* edtAPIModel;
  QLineEdit* edtMaxInputLen;
  QLineEdit* edtAPIDelay;
  QLineEdit* edtMaxRetries;
  QPushButton* btnOK;
  QPushButton* btnCancel;
};

}  // namespace cellora::app
