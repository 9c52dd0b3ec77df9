#include "model/formula_engine_link.h"

namespace cellora {

namespace {
TsFormulaEngine* g_engine = nullptr;
}

void SetFormulaEngine(TsFormulaEngine* engine) { g_engine = engine; }
TsFormulaEngine* GetFormulaEngine() { return g_engine; }

}  // namespace cellora
