// Hook through which the AI formula functions (PERPLEXITY1..3, ASK_LOCAL1..3, ASK_REMOTE1..3)
// enter the function registry. The main window's one-shot timer calls it once, about 100 ms
// after the window was created; the functions read the main window's service settings and its
// deferral flag when they are evaluated.
#pragma once

namespace cellora::app {

class TMainForm;

// Registers the AI functions for `form`. Returns whether functions were registered.
bool RegisterAIFunctions(TMainForm& form);

}  // namespace cellora::app
