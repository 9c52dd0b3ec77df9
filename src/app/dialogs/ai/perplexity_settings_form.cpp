/*
 * Builds the dialog for the Perplexity service as a titled form of three text fields and two
 * digit-only fields with OK and Cancel, and copies a TPerplexitySettings into and out of them.
 * Unlike the local form, it has no accept() override of its own, so no field is checked before
 * closing.
 */
#include "dialogs/ai/perplexity_settings_form.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "dialogs/ai/settings_form_fields.h"
#include "dialogs/dialog_buttons.h"

namespace cellora::app {

namespace {
// Read-back values of number fields left empty; not the configuration defaults.
constexpr int32_t kFallbackMaxInputLen = 3000;
// This differs from the local form's retry fallback of 1; each form keeps its own constants.
constexpr int32_t kFallbackMaxRetries = 5;
}  // namespace

TPerplexitySettingsForm::TPerplexitySettingsForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("PerplexitySettingsForm"));
  setWindowTitle(QStringLiteral("Perplexity API Settings"));
  resize(578, 451);
  QVBoxLayout* outer = nullptr;
  QFormLayout* form = BuildSettingsFrame(*this, QStringLiteral("Perplexity AI"), outer);
  edtAPIKey = AddTextField(*form, "edtAPIKey", "API Key:");
  // Password echo only masks the shown characters; FieldText still reads the key as typed.
  edtAPIKey->setEchoMode(QLineEdit::Password);
  edtAPIURL = AddTextField(*form, "edtAPIURL", "API URL:");
  edtAPIModel = AddTextField(*form, "edtAPIModel", "API Model:");
  edtMaxInputLen = AddDigitsField(*form, "edtMaxInputLen", "Max. Input Length:");
  edtMaxRetries = AddDigitsField(*form, "edtMaxRetries", "Max. Retries:");
  AddOkCancel(*this, *outer, btnOK, btnCancel);
}

void TPerplexitySettingsForm::LoadSettings(const TPerplexitySettings& settings) {
  SetField(*edtAPIKey, settings.ApiKey);
  SetField(*edtAPIURL, settings.ApiUrl);
  SetField(*edtAPIModel, settings.ApiModel);
  SetField(*edtMaxInputLen, settings.MaxInputLen);
  SetField(*edtMaxRetries, settings.MaxRetries);
}

void TPerplexitySettingsForm::ReadSettings(TPerplexitySettings& settings) const {
  settings.ApiKey = FieldText(*edtAPIKey);
  settings.ApiUrl = FieldText(*edtAPIURL);
  settings.ApiModel = FieldText(*edtAPIModel);
  settings.MaxInputLen = FieldInteger(*edtMaxInputLen, kFallbackMaxInputLen);
  settings.MaxRetries = FieldInteger(*edtMaxRetries, kFallbackMaxRetries);
}

}  // namespace cellora::app
