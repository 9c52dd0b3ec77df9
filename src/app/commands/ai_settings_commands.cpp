// The commands that edit the settings of the Perplexity and the local AI service, and how the
// AI requests run.
#include "ai_functions_hook.h"
#include "dialogs/ai/ai_request_settings_form.h"
#include "dialogs/ai/ask_local_settings_form.h"
#include "dialogs/ai/perplexity_settings_form.h"
#include "main_form.h"

namespace cellora::app {

void TMainForm::AcPerplexitySettingsExecute() {
  TPerplexitySettingsForm form(this);
  form.LoadSettings(PerplexitySettings);
  if (form.exec() != QDialog::Accepted) return;
  form.ReadSettings(PerplexitySettings);
  SavePerplexitySettings();
}

void TMainForm::AcAskLocalSettingsExecute() {
  TAskLocalSettingsForm form(this);
  form.LoadSettings(AskLocalSettings);
  if (form.exec() != QDialog::Accepted) return;
  form.ReadSettings(AskLocalSettings);
  SaveAskLocalSettings();
}

void TMainForm::AcAIRequestSettingsExecute() {
  TAIRequestSettingsForm form(this);
  form.LoadSettings(AIRequestSettings);
  if (form.exec() != QDialog::Accepted) return;
  form.ReadSettings(AIRequestSettings);
  SaveAIRequestSettings();
  ApplyAIRequestSettings(*this);
}

}  // namespace cellora::app
