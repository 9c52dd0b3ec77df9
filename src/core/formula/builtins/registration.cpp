// The built-in catalogue, category by category.
#include "formula/builtins/builtins.h"

namespace cellora {

// Registers the built-in functions into r by calling the registration function of each of the
// eleven categories in turn, math first and array functions last.
void RegisterBuiltinFunctions(TsFunctionRegistry& r) {
  RegisterMathFunctions(r);
  RegisterDateTimeFunctions(r);
  RegisterStringFunctions(r);
  RegisterLogicalFunctions(r);
  RegisterStatisticsFunctions(r);
  RegisterDistributionFunctions(r);
  RegisterInfoFunctions(r);
  RegisterLookupFunctions(r);
  RegisterFinancialFunctions(r);
  RegisterEngineeringFunctions(r);
  RegisterArrayFunctions(r);
}

}  // namespace cellora
