// The calculation state of one workbook, kept with the workbook (TsWorkbook::CalcState): the
// dependency index and the caches that live for one calculation pass.
#pragma once

#include <memory>

#include "formula/lookup_index.h"
#include "model/workbook.h"

namespace cellora {

class TsDependencyIndex;
struct TsDependencyIndexDeleter {
  void operator()(TsDependencyIndex* index) const;
};

class TsCalcContext : public TsWorkbookCalcState {
 public:
  // Called when a calculation pass starts: whatever a pass caches about cell contents is dropped,
  // since cells may have changed since the last pass.
  void BeginCalculationPass() { Lookups.Clear(); }

  // Which formulas read which cells (formula/dependents.cpp); built on first use.
  std::unique_ptr<TsDependencyIndex, TsDependencyIndexDeleter> Dependencies;

  // --- Lookup snapshots and indexes (VLOOKUP, MATCH, XLOOKUP, ...), one per range and pass ---
  TsLookupCache Lookups;
};

// The workbook's calculation context, created on first use.
inline TsCalcContext& CalcContextOf(TsWorkbook& book) {
  if (!book.CalcState) book.CalcState = std::make_unique<TsCalcContext>();
  return static_cast<TsCalcContext&>(*book.CalcState);
}

}  // namespace cellora
