#include "ai_functions_hook.h"

#include "main_form.h"

namespace cellora::app {

// The AI function family is not part of the core yet; once it is, its registration call goes
// here, handing it form.PerplexitySettings, form.AskLocalSettings and form.DeferCalculation.
bool RegisterAIFunctions(TMainForm&) { return false; }

}  // namespace cellora::app
