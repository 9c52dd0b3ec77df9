/*
 * Builds the dialog for the background request limits as a titled form of four digit-only fields
 * with OK and Cancel, and moves values between those fields and a TAIRequestSettings. LoadSettings
 * writes each number as decimal text. ReadSettings parses the fields back and then passes the
 * whole struct through ClampAIRequestSettings.
 */
#include "dialogs/ai/ai_request_settings_form.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "dialogs/ai/settings_form_fields.h"
#include "dialogs/dialog_buttons.h"

namespace cellora::app {

TAIRequestSettingsForm::TAIRequestSettingsForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("AIRequestSettingsForm"));
  setWindowTitle(QStringLiteral("AI Request Settings"));
  resize(578, 360);
  QVBoxLayout* outer = nullptr;
  QFormLayout* form = BuildSettingsFrame(*this, QStringLiteral("AI requests"), outer);
  edtPerplexityParallel = AddDigitsField(*form, "edtPerplexityParallel", "Parallel requests to Perplexity:");
  edtAskLocalParallel = AddDigitsField(*form, "edtAskLocalParallel", "Parallel requests to the local Ollama:");
  edtAskRemoteParallel = AddDigitsField(*form, "edtAskRemoteParallel", "Parallel requests to the remote Ollama:");
  edtRecalcQuestionThreshold =
      AddDigitsField(*form, "edtRecalcQuestionThreshold", "Always ask before recalculating from (requests):");
  AddOkCancel(*this, *outer, btnOK, btnCancel);
}

void TAIRequestSettingsForm::LoadSettings(const TAIRequestSettings& settings) {
  SetField(*edtPerplexityParallel, settings.PerplexityParallel);
  SetField(*edtAskLocalParallel, settings.AskLocalParallel);
  SetField(*edtAskRemoteParallel, settings.AskRemoteParallel);
  SetField(*edtRecalcQuestionThreshold, settings.RecalcQuestionThreshold);
}

void TAIRequestSettingsForm::ReadSettings(TAIRequestSettings& settings) const {
  // The fallbacks come from a default-constructed TAIRequestSettings, not from local constants. An
  // empty or overflowing field therefore takes the value the settings type starts with.
  const TAIRequestSettings def;
  settings.PerplexityParallel = FieldInteger(*edtPerplexityParallel, def.PerplexityParallel);
  settings.AskLocalParallel = FieldInteger(*edtAskLocalParallel, def.AskLocalParallel);
  settings.AskRemoteParallel = FieldInteger(*edtAskRemoteParallel, def.AskRemoteParallel);
  settings.RecalcQuestionThreshold = FieldInteger(*edtRecalcQuestionThreshold, def.RecalcQuestionThreshold);
  // The clamp runs after all four reads, so typed values and fallbacks alike are replaced by the
  // clamped copy.
  settings = ClampAIRequestSettings(settings);
}

}  // namespace cellora::app
