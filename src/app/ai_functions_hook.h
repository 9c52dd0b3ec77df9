// Hook through which the AI formula functions (PERPLEXITY1..3, ASK_LOCAL1..3, ASK_REMOTE1..3)
// enter the function registry. The main window's one-shot timer calls it once, about 100 ms
// after the window was created; the functions read the main window's service settings and its
// deferral flag when they are evaluated.
#pragma once

namespace cellora {
class TAIFunctions;
}

namespace cellora::app {

class TMainForm;

// Registers the AI functions for `form`, which becomes their host. Returns whether functions
// were registered (not while the form has no workbook).
bool RegisterAIFunctions(TMainForm& form);

// The AI functions registered for `form` (its query cache serves the custom copy), or nullptr
// before registration.
TAIFunctions* AIFunctionsOf(const TMainForm& form);

}  // namespace cellora::app
