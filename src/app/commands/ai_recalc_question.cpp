/*
 * Counts the workbook's AI formula cells, grouped by the service each calls, and how many of them
 * lack an answer to their current inputs. PlanAIRecalculation builds that count.
 * NeedsAIRecalcQuestion compares it with a shared threshold to decide whether to ask.
 * AIRecalcQuestionText and AskAIRecalcChoice word the question and ask it. The threshold and an
 * optional choice sink are file-wide state; when a sink is set, it answers in place of the message
 * box.
 */
#include "commands/ai_recalc_question.h"

#include <QMessageBox>
#include <QPushButton>
#include <algorithm>
#include <map>
#include <string>
#include <utility>

#include "ai/ai_functions.h"
#include "ai_functions_hook.h"
#include "app_messages.h"
#include "base/messages.h"
#include "formula/function_registry.h"
#include "main_form.h"
#include "model/workbook.h"
#include "model/worksheet.h"

namespace cellora::app {

namespace {

// %1, %2 and %3 are filled in that order by AIRecalcQuestionText: the number of all cells, the
// text of the services, then the number of changed cells.
constexpr const char* kAIRecalcQuestion =
    "Ask all %1 AI cells again (%2), or only the %3 whose inputs changed or failed?";
constexpr const char* kAIRecalcAll = "All";
constexpr const char* kAIRecalcChangedOnly = "Changed only";

// Default 20; the setter keeps it at 1 or more.
int g_threshold = 20;
// When non-empty, this answers the question and no box is shown.
TAIRecalcChoiceSink g_sink;

// The function family a cell calls: the request it last built, else its formula's text.
std::string ServiceOf(const TsAICellState* state, const TsWorksheet& sheet, const TsFormula& formula) {
  // The request being built comes first, then the answered one; only a cell with neither falls
  // back to a search of its upper-cased formula. For example, "=ask_local1(A1)" gives ASK_LOCAL,
  // and a text that matches no name counts as ASK_REMOTE.
  if (state != nullptr && state->Current) return state->Current->Service;
  if (state != nullptr && state->Answer) return state->Answer->Request.Service;
  const std::string text = UpperName(sheet.ReadFormula(sheet.FindCell(formula.Row, formula.Col)));
  if (text.find("PERPLEXITY") != std::string::npos) return "PERPLEXITY";
  if (text.find("ASK_LOCAL") != std::string::npos) return "ASK_LOCAL";
  return "ASK_REMOTE";
}

// The remote model comes from the registered AI functions; before registration the label ends
// without a model name.
QString ServiceLabel(const std::string& service, const TMainForm& form) {
  if (service == "PERPLEXITY") return QStringLiteral("Perplexity ") + QString::fromStdString(form.PerplexitySettings.ApiModel);
  if (service == "ASK_LOCAL") return QStringLiteral("local Ollama ") + QString::fromStdString(form.AskLocalSettings.ApiModel);
  const TAIFunctions* ai = AIFunctionsOf(form);
  return QStringLiteral("remote Ollama ") + (ai ? QString::fromStdString(ai->AskRemoteSettings.ApiModel) : QString());
}

// Whether the cell shows a real answer (not an error, "Deferred" or "Pending").
bool ShowsAnswer(const TsWorksheet& sheet, const TsFormula& formula) {
  // A missing cell or an error value is no answer. Numbers and booleans are answers. A string
  // counts only if it is neither the deferred text nor the pending text and does not start with
  // the error prefix.
  const TCell* cell = sheet.FindCell(formula.Row, formula.Col);
  if (cell == nullptr || cell->ContentType == cctError) return false;
  if (cell->ContentType != cctUTF8String) return true;
  const std::string_view text = cell->UTF8StringValue();
  return text != cellora::msg::kAIDeferred && text != kAIPendingText && !text.starts_with(cellora::msg::kAIErrorPrefix);
}

}  // namespace

TAIRecalcPlan PlanAIRecalculation(TsWorkbook& book, const TMainForm& form) {
  TAIRecalcPlan plan;
  std::map<std::string, size_t> byService;
  for (int32_t i = 0; i < book.GetWorksheetCount(); ++i) {
    const TsWorksheet& sheet = *book.GetWorksheetByIndex(i);
    for (TsFormula* formula : sheet.Formulas) {
      if (!HoldsAIFormula(sheet, formula->Row, formula->Col)) continue;
      const TsAICellState* state = FindAICell(sheet, formula->Row, formula->Col);
      ++plan.AllCells;
      ++byService[ServiceOf(state, sheet, *formula)];
      // A cell counts as answered only if it has a held answer and a current request with the same
      // hash, and its cell shows a real value. So a failed request with an unchanged hash still
      // counts as changed.
      const bool answered = state != nullptr && state->Answer && state->Current &&
                            state->Answer->Request.Hash == state->Current->Hash && ShowsAnswer(sheet, *formula);
      if (!answered) ++plan.ChangedCells;
    }
  }
  bool first = true;
  // std::map walks the services in sorted key order, so the text is stable. For example, 2
  // ASK_LOCAL and 3 PERPLEXITY give "2 requests to …, 3 to …".
  for (const auto& [service, count] : byService) {
    plan.Services += first ? QStringLiteral("%1 requests to %2").arg(count).arg(ServiceLabel(service, form))
                           : QStringLiteral(", %1 to %2").arg(count).arg(ServiceLabel(service, form));
    first = false;
  }
  return plan;
}

int AIRecalcQuestionThreshold() { return g_threshold; }
// A setting of 0 or less becomes 1, so the question is then asked whenever the workbook has any AI
// cell.
void SetAIRecalcQuestionThreshold(int requests) { g_threshold = std::max(1, requests); }

bool NeedsAIRecalcQuestion(const TAIRecalcPlan& plan) {
  if (plan.AllCells == 0) return false;
  // With the threshold at 20: 10 cells, all changed, gives false; 10 cells with 6 changed gives
  // true, because asking all would send the 4 held answers again; 25 cells gives true.
  return plan.AllCells >= static_cast<size_t>(g_threshold) || plan.AllCells > plan.ChangedCells;
}

QString AIRecalcQuestionText(const TAIRecalcPlan& plan) {
  return QString::fromUtf8(kAIRecalcQuestion)
      .arg(plan.AllCells)
      .arg(plan.Services)
      .arg(plan.ChangedCells);
}

TAIRecalcChoice AskAIRecalcChoice(const TAIRecalcPlan& plan, QWidget* parent) {
  const QString text = AIRecalcQuestionText(plan);
  if (g_sink) return g_sink(text);
  QMessageBox box(QMessageBox::Question, QString::fromUtf8(msg::kApplicationTitle), text, QMessageBox::NoButton,
                  parent);
  QPushButton* all = box.addButton(QString::fromUtf8(kAIRecalcAll), QMessageBox::AcceptRole);
  QPushButton* changed = box.addButton(QString::fromUtf8(kAIRecalcChangedOnly), QMessageBox::AcceptRole);
  QPushButton* cancel = box.addButton(QMessageBox::Cancel);
  // Enter picks the narrower recalculation. Escape, or closing the box, ends on Cancel.
  box.setDefaultButton(changed);
  box.setEscapeButton(cancel);
  box.exec();
  if (box.clickedButton() == all) return arcAll;
  if (box.clickedButton() == changed) return arcChangedOnly;
  // Any other outcome, with neither choice button clicked, is treated as Cancel.
  return arcCancel;
}

void SetAIRecalcChoiceSink(TAIRecalcChoiceSink sink) { g_sink = std::move(sink); }

}  // namespace cellora::app
