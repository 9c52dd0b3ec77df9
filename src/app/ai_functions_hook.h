// Hook through which the AI formula functions (PERPLEXITY1..3, ASK_LOCAL1..3, ASK_REMOTE1..3)
// enter the function registry. The main window's one-shot timer calls it once, about 100 ms
// after the window was created; the functions read the main window's service settings and its
// deferral flag when they are evaluated.
#pragma once

#include <QString>

namespace cellora {
class TAIFunctions;
class TAIRequestQueue;
}

namespace cellora::app {

class TMainForm;

// Registers the AI functions for `form`, which becomes their host. Returns whether functions
// were registered (not while the form has no workbook).
bool RegisterAIFunctions(TMainForm& form);

// The AI functions registered for `form` (its query cache serves the custom copy), or nullptr
// before registration.
TAIFunctions* AIFunctionsOf(const TMainForm& form);

// The AI requests of `form` run in the background: a calculation queues them and returns;
// answers arriving close together are applied on the GUI thread as one calculated change,
// outside the undo history. The status bar shows the run, with a Stop button (and Escape).
TAIRequestQueue* AIRequestQueueOf(const TMainForm& form);
// Starts counting a new run of requests the user asked for (a recalculation command): errors
// and stops of earlier runs are asked again.
void BeginAIRun(TMainForm& form);
// Cancels every queued and running request; their cells keep their previous answers or show
// "Deferred".
void StopAIRequests(TMainForm& form);
// Puts the form's AIRequestSettings into effect: the parallel limits of its request queue (for
// requests started afterwards) and the threshold of the question before recalculating all.
void ApplyAIRequestSettings(TMainForm& form);
// Applies the answers that arrived, at once (normally done by the coalescing timer).
void ApplyArrivedAIAnswers(TMainForm& form);
// The status-bar text of the run, e.g. "AI: 12 of 40 answered, 4 running, 1 failed"; empty
// when no request was queued since the last run began.
QString AIRunText(const TMainForm& form);

}  // namespace cellora::app
