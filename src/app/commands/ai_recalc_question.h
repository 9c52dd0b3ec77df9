// What recalculating the whole workbook would send to the AI services, and the question asked
// before it: ask every AI cell again, or only those whose inputs changed or that failed.
#pragma once

#include <QString>
#include <cstddef>
#include <functional>

class QWidget;

namespace cellora {
class TsWorkbook;
}

namespace cellora::app {

class TMainForm;

enum TAIRecalcChoice { arcAll, arcChangedOnly, arcCancel };

struct TAIRecalcPlan {
  size_t AllCells = 0;      // AI cells of the workbook
  size_t ChangedCells = 0;  // of them, those without an answer to their current inputs (changed, failed, never asked)
  QString Services;         // "40 requests to Perplexity sonar-pro", per service
};

TAIRecalcPlan PlanAIRecalculation(TsWorkbook& book, const TMainForm& form);

// The number of requests from which the question is always asked (default 20). Below it, it is
// asked only when asking all would send again requests whose answers are held.
int AIRecalcQuestionThreshold();
void SetAIRecalcQuestionThreshold(int requests);

// Whether to ask the question for `plan`.
bool NeedsAIRecalcQuestion(const TAIRecalcPlan& plan);
// "Ask all 40 AI cells again (40 requests to Perplexity sonar-pro), or only the 6 whose inputs
// changed or failed?"
QString AIRecalcQuestionText(const TAIRecalcPlan& plan);
// Asks it: All, Changed only (the default) or Cancel.
TAIRecalcChoice AskAIRecalcChoice(const TAIRecalcPlan& plan, QWidget* parent);

// Tests answer the question through this; an empty sink restores the question box.
using TAIRecalcChoiceSink = std::function<TAIRecalcChoice(const QString& text)>;
void SetAIRecalcChoiceSink(TAIRecalcChoiceSink sink);

}  // namespace cellora::app
