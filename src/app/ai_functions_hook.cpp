#include "ai_functions_hook.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QObject>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>

#include "ai/ai_functions.h"
#include "commands/ai_recalc_question.h"
#include "controls/workbook_source.h"
#include "controls/worksheet_grid.h"
#include "edit/edit_session.h"
#include "main_form.h"
#include "model/workbook.h"

namespace cellora::app {

namespace {

constexpr const char* kObjectName = "AIFunctions";

// The main window as host of the AI functions; a child of the window, so that the functions
// stop answering through it when the window goes away.
class TMainFormAIFunctions : public QObject, public TAIFunctionsHost {
 public:
  explicit TMainFormAIFunctions(TMainForm& form)
      : QObject(&form),
        Functions(form.PerplexitySettings, form.AskLocalSettings, form.DeferCalculation, this),
        form_(form) {
    setObjectName(QString::fromLatin1(kObjectName));
    TsWorkbookSource* source = form.WorkbookSource;
    // The cache is keyed by worksheet address: forget the sheets that go away. Answers belong
    // to the workbook (its AI answer store); the requests of another workbook are not wanted.
    connect(source, &TsWorkbookSource::WorkbookChanged, this, [this] {
      Functions.FormulaCache.Clear();
      Queue.CancelAll();
      Queue.TakeResults();
      Queue.ResetProgress();
      Functions.ForgetRequests();
      UpdatePanel();
    });
    connect(source, &TsWorkbookSource::WorksheetListChanged, this, [this, source] {
      if (source->Workbook() != nullptr) Functions.FormulaCache.Prune(*source->Workbook());
    });
    // An action's recalculation may have queued requests.
    connect(source, &TsWorkbookSource::Changed, this, [this] { UpdatePanel(); });

    Queue.SetParallelLimits(form.AIRequestSettings);
    Functions.SetRequestQueue(&Queue);
    // Called on a worker thread: only post to the GUI thread.
    Queue.SetResultCallback([this] {
      QMetaObject::invokeMethod(this, [this] { if (!coalesce_.isActive()) coalesce_.start(); }, Qt::QueuedConnection);
    });
    coalesce_.setSingleShot(true);
    coalesce_.setInterval(kCoalesceMs);
    connect(&coalesce_, &QTimer::timeout, this, [this] { Apply(); });
    refresh_.setInterval(kRefreshMs);
    connect(&refresh_, &QTimer::timeout, this, [this] { UpdatePanel(); });

    panel_ = new QWidget(form.statusBar());
    panel_->setObjectName(QStringLiteral("AIRunPanel"));
    auto* layout = new QHBoxLayout(panel_);
    layout->setContentsMargins(0, 0, 0, 0);
    label_ = new QLabel(panel_);
    label_->setObjectName(QStringLiteral("AIRunLabel"));
    stop_ = new QPushButton(QStringLiteral("Stop"), panel_);
    stop_->setObjectName(QStringLiteral("AIRunStop"));
    stop_->setToolTip(QStringLiteral("Stop the AI requests (Escape)"));
    layout->addWidget(label_);
    layout->addWidget(stop_);
    form.statusBar()->addPermanentWidget(panel_);
    panel_->hide();
    connect(stop_, &QPushButton::clicked, this, [this] { Stop(); });
    escape_ = new QShortcut(QKeySequence(Qt::Key_Escape), &form);
    escape_->setEnabled(false);
    connect(escape_, &QShortcut::activated, this, [this] { Stop(); });
  }

  ~TMainFormAIFunctions() override {
    Functions.SetRequestQueue(nullptr);
    Queue.SetResultCallback({});
  }

  // The answers that came reach their cells in one calculated change, and what depends on
  // them is calculated again; none of it enters the undo history.
  void Apply() {
    coalesce_.stop();
    if (Functions.CollectResults() == 0) {
      UpdatePanel();
      return;
    }
    TsWorkbookSource* source = form_.WorkbookSource;
    if (TsWorkbook* book = source->Workbook()) {
      {
        TsEditSession::TsBatch batch(source->Session());
        // Cells with an unchanged request take the held answer; no cell nobody asked for
        // sends anything.
        Functions.SetAskOnlyWaiting(true);
        try {
          book->CalcFormulas();
        } catch (...) {
          Functions.SetAskOnlyWaiting(false);
          throw;
        }
        Functions.SetAskOnlyWaiting(false);
      }
      source->Session().SetModified();  // answers are saved with the workbook
      if (form_.WorksheetGrid != nullptr) form_.WorksheetGrid->Redraw();
    }
    UpdatePanel();
  }

  void Stop() {
    Queue.CancelAll();
    Apply();
  }

  void BeginRun() {
    if (Queue.Idle()) Queue.ResetProgress();
    Functions.BeginRun();
  }

  QString RunText() const {
    const TAIQueueProgress p = Queue.Progress();
    if (p.Total() == 0) return {};
    QString text = QStringLiteral("AI: %1 of %2 answered").arg(p.Answered).arg(p.Total());
    if (p.Running > 0) text += QStringLiteral(", %1 running").arg(p.Running);
    if (p.Failed > 0) text += QStringLiteral(", %1 failed").arg(p.Failed);
    if (p.Cancelled > 0) text += QStringLiteral(", %1 stopped").arg(p.Cancelled);
    return text;
  }

  void UpdatePanel() {
    const bool busy = !Queue.Idle();
    const QString text = RunText();
    label_->setText(text);
    panel_->setVisible(!text.isEmpty());
    stop_->setEnabled(busy);
    escape_->setEnabled(busy);
    if (busy && !refresh_.isActive()) refresh_.start();
    if (!busy) refresh_.stop();
  }

  TsWorksheet* ActiveWorksheet() override { return form_.WorkbookSource->Worksheet(); }

  bool CurrentCell(uint32_t& row, uint32_t& col) override {
    const TsWorksheetGrid* grid = form_.WorksheetGrid;
    if (grid == nullptr) return false;
    const int64_t sheetRow = grid->GridToSheet(grid->Row());
    const int64_t sheetCol = grid->GridToSheet(grid->Col());
    if (sheetRow < 0 || sheetCol < 0) return false;
    row = static_cast<uint32_t>(sheetRow);
    col = static_cast<uint32_t>(sheetCol);
    return true;
  }

  TAIFunctions Functions;
  TAIRequestQueue Queue;  // after Functions: stopped and joined before they go

 private:
  static constexpr int kCoalesceMs = 50;   // answers arriving this close together are applied once
  static constexpr int kRefreshMs = 250;   // the panel follows the running requests
  TMainForm& form_;
  QTimer coalesce_;
  QTimer refresh_;
  QWidget* panel_ = nullptr;
  QLabel* label_ = nullptr;
  QPushButton* stop_ = nullptr;
  QShortcut* escape_ = nullptr;
};

TMainFormAIFunctions* Find(const TMainForm& form) {
  return form.findChild<TMainFormAIFunctions*>(QString::fromLatin1(kObjectName), Qt::FindDirectChildrenOnly);
}

}  // namespace

bool RegisterAIFunctions(TMainForm& form) {
  if (form.WorkbookSource == nullptr || form.WorkbookSource->Workbook() == nullptr) return false;
  auto* functions = form.findChild<TMainFormAIFunctions*>(QString::fromLatin1(kObjectName),
                                                          Qt::FindDirectChildrenOnly);
  if (functions == nullptr) functions = new TMainFormAIFunctions(form);
  functions->Functions.RegisterCustomFunctions();
  return true;
}

TAIFunctions* AIFunctionsOf(const TMainForm& form) {
  auto* functions = Find(form);
  return functions != nullptr ? &functions->Functions : nullptr;
}

TAIRequestQueue* AIRequestQueueOf(const TMainForm& form) {
  auto* functions = Find(form);
  return functions != nullptr ? &functions->Queue : nullptr;
}

void BeginAIRun(TMainForm& form) {
  if (auto* functions = Find(form)) functions->BeginRun();
}

void ApplyAIRequestSettings(TMainForm& form) {
  SetAIRecalcQuestionThreshold(form.AIRequestSettings.RecalcQuestionThreshold);
  if (auto* functions = Find(form)) functions->Queue.SetParallelLimits(form.AIRequestSettings);
}

void StopAIRequests(TMainForm& form) {
  if (auto* functions = Find(form)) functions->Stop();
}

void ApplyArrivedAIAnswers(TMainForm& form) {
  if (auto* functions = Find(form)) functions->Apply();
}

QString AIRunText(const TMainForm& form) {
  auto* functions = Find(form);
  return functions != nullptr ? functions->RunText() : QString();
}

}  // namespace cellora::app
