#include "model/formula_engine_link.h"

#include "base/exceptions.h"
#include "base/messages.h"

namespace cellora {

namespace {
TsFormulaEngine* g_engine = nullptr;
}

void SetFormulaEngine(TsFormulaEngine* engine) { g_engine = engine; }
TsFormulaEngine* GetFormulaEngine() { return g_engine; }

TsFormulaEngine::TParseResult TsFormulaEngine::CopyFormula(TsWorksheet&, const TsFormula&,
                                                           TsWorksheet&, uint32_t, uint32_t) {
  throw ETabulo(msg::kFormulaEngineLacksOperation);
}

bool TsFormulaEngine::FixRemovedSheet(TsWorksheet&, TsFormula&, int32_t) {
  throw ETabulo(msg::kFormulaEngineLacksOperation);
}

bool TsFormulaEngine::FixMovedCell(TsWorksheet&, TsFormula&, const TsWorksheet&, uint32_t,
                                   uint32_t, uint32_t, uint32_t) {
  throw ETabulo(msg::kFormulaEngineLacksOperation);
}

bool TsFormulaEngine::FixReferences(TsWorksheet&, TsFormula&, const TsWorksheet&, uint32_t, bool,
                                    bool) {
  throw ETabulo(msg::kFormulaEngineLacksOperation);
}

bool TsFormulaEngine::FixMovedBlock(TsWorksheet&, TsFormula&, const TsWorksheet&, const TsCellRange&,
                                    const TsWorksheet&, int64_t, int64_t, bool) {
  throw ETabulo(msg::kFormulaEngineLacksOperation);
}

TsRowColFixResult TsFormulaEngine::FixRowColReferences(TsWorksheet&, TsFormula&,
                                                       const TsRowColEdit&, bool) {
  throw ETabulo(msg::kFormulaEngineLacksOperation);
}

}  // namespace cellora
