#include "ai_functions_hook.h"

#include <QObject>

#include "ai/ai_functions.h"
#include "controls/workbook_source.h"
#include "controls/worksheet_grid.h"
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
    // The cache is keyed by worksheet address: forget the sheets that go away.
    connect(source, &TsWorkbookSource::WorkbookChanged, this, [this] { Functions.FormulaCache.Clear(); });
    connect(source, &TsWorkbookSource::WorksheetListChanged, this, [this, source] {
      if (source->Workbook() != nullptr) Functions.FormulaCache.Prune(*source->Workbook());
    });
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

 private:
  TMainForm& form_;
};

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
  auto* functions = form.findChild<TMainFormAIFunctions*>(QString::fromLatin1(kObjectName),
                                                          Qt::FindDirectChildrenOnly);
  return functions != nullptr ? &functions->Functions : nullptr;
}

}  // namespace cellora::app
