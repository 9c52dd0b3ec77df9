// The calculation state of one workbook, kept with the workbook (TsWorkbook::CalcState): the
// dependency index and the caches that live for one calculation pass.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "formula/ai_answer_store.h"
#include "formula/formula_groups.h"
#include "formula/lookup_index.h"
#include "model/workbook.h"

namespace cellora {

class TsDefinedName;
class TsDependencyIndex;
class TsSpreadsheetParser;
struct TsDependencyIndexDeleter {
  void operator()(TsDependencyIndex* index) const;
};

class TsCalcContext : public TsWorkbookCalcState {
 public:
  // Called when a calculation pass starts: whatever a pass caches about cell contents is dropped,
  // since cells may have changed since the last pass.
  void BeginCalculationPass() {
    Lookups.Clear();
    CycleMembers.clear();
    InCycle.clear();
    CycleLogCount = 0;
  }

  // The trees offered to formulas of the same relative form (formula/formula_groups.h).
  TsFormulaGroups Groups;

  // Which formulas read which cells (formula/dependents.cpp); built on first use.
  std::unique_ptr<TsDependencyIndex, TsDependencyIndexDeleter> Dependencies;

  // --- The calculation driver (formula/calculation.cpp) ---
  // Evaluation nesting through on-demand calculation of this workbook's formulas.
  struct TsDriverState {
    uint32_t NestedDepth = 0;
    uint32_t NestedCount = 0;
    int Drivers = 0;
    bool Suspending = false;
    size_t ChainBase = 0;  // where the running driver's formulas start on the chain
  };
  TsDriverState Driver;

  // --- Lookup snapshots and indexes (VLOOKUP, MATCH, XLOOKUP, ...), one per range and pass ---
  TsLookupCache Lookups;

  // --- Circular references (formula/calculation.cpp) ---
  using TsFormulaAt = std::pair<TsWorksheet*, TsFormula*>;
  // The formulas being evaluated, outermost first, and the waiting work stack of the running
  // calculation driver: where a cycle is met, its members are found there.
  std::vector<TsFormulaAt> Chain;
  const std::vector<TsFormulaAt>* DriverStack = nullptr;
  // The formulas of the cycles met in this pass, in the order they were found.
  std::vector<TsFormulaAt> CycleMembers;
  std::unordered_set<const TsFormula*> InCycle;
  size_t CycleLogCount = 0;

  // --- Names that hold formulas (formula/name_formulas.cpp), parsed once per text ---
  struct TsNameFormula {
    std::string Text;
    const TsWorksheet* Sheet = nullptr;
    uint32_t Row = 0, Col = 0;
    std::shared_ptr<TsSpreadsheetParser> Parser;
    bool Valid = false;
    bool Busy = false;  // being evaluated: a name that reads itself is a cycle
  };
  std::unordered_map<const TsDefinedName*, TsNameFormula> NameFormulas;

  // --- AI answers: the request behind each AI cell's answer and the one it would send now ---
  TsAIAnswerStore AIAnswers;
};

// The workbook's calculation context, created on first use.
inline TsCalcContext& CalcContextOf(TsWorkbook& book) {
  if (!book.CalcState) book.CalcState = std::make_unique<TsCalcContext>();
  return static_cast<TsCalcContext&>(*book.CalcState);
}

}  // namespace cellora
