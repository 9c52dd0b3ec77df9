/*
 * Builds the dialog for the local Ollama service as a titled form of two text fields and two
 * digit-only fields with OK and Cancel, and copies a TAskLocalSettings into and out of them.
 * accept() checks the URL field before the dialog may close, so once OK has closed it the URL
 * field holds non-blank text.
 */
#include "dialogs/ai/ask_local_settings_form.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app_messages.h"
#include "dialogs/ai/settings_form_fields.h"
#include "dialogs/dialog_buttons.h"
#include "message_box.h"

namespace cellora::app {

namespace {
// These sit in an unnamed namespace, so they do not clash with the same-named constants of the
// Perplexity form.
constexpr int32_t kFallbackMaxInputLen = 3000;
constexpr int32_t kFallbackMaxRetries = 1;
}  // namespace

TAskLocalSettingsForm::TAskLocalSettingsForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("AskLocalSettingsForm"));
  setWindowTitle(QStringLiteral(
      "Ask Local API Settings (settings for a model locally installed by using Ollama platform)"));
  resize(578, 400);
  QVBoxLayout* outer = nullptr;
  QFormLayout* form = BuildSettingsFrame(*this, QStringLiteral("Local AI (Ollama)"), outer);
  edtAPIURL = AddTextField(*form, "edtAPIURL", "API URL:");
  edtAPIModel = AddTextField(*form, "edtAPIModel", "API Model:");
  edtMaxInputLen = AddDigitsField(*form, "edtMaxInputLen", "Max. Input Length:");
  edtMaxRetries = AddDigitsField(*form, "edtMaxRetries", "Max. Retries:");
  AddOkCancel(*this, *outer, btnOK, btnCancel);
}

void TAskLocalSettingsForm::LoadSettings(const TAskLocalSettings& settings) {
  SetField(*edtAPIURL, settings.ApiUrl);
  SetField(*edtAPIModel, settings.ApiModel);
  SetField(*edtMaxInputLen, settings.MaxInputLen);
  SetField(*edtMaxRetries, settings.MaxRetries);
}

void TAskLocalSettingsForm::ReadSettings(TAskLocalSettings& settings) const {
  settings.ApiUrl = FieldText(*edtAPIURL);
  settings.ApiModel = FieldText(*edtAPIModel);
  settings.MaxInputLen = FieldInteger(*edtMaxInputLen, kFallbackMaxInputLen);
  settings.MaxRetries = FieldInteger(*edtMaxRetries, kFallbackMaxRetries);
}

void TAskLocalSettingsForm::accept() {
  // Only the URL is checked, and the trimmed copy serves the test alone. ReadSettings still stores
  // the URL with any surrounding spaces.
  if (edtAPIURL->text().trimmed().isEmpty()) {
    ShowMessage(QString::fromUtf8(msg::kApiUrlEmpty), this);
    return;
  }
  QDialog::accept();
}

}  // namespace cellora::app
