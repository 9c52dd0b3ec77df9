// Registration of the built-in functions, one call per category.
#pragma once

#include "formula/function_registry.h"

namespace cellora {

void RegisterMathFunctions(TsFunctionRegistry& r);
void RegisterStatisticsFunctions(TsFunctionRegistry& r);
void RegisterStringFunctions(TsFunctionRegistry& r);
void RegisterLogicalFunctions(TsFunctionRegistry& r);
void RegisterDateTimeFunctions(TsFunctionRegistry& r);
void RegisterLookupFunctions(TsFunctionRegistry& r);
void RegisterInfoFunctions(TsFunctionRegistry& r);
void RegisterDistributionFunctions(TsFunctionRegistry& r);
void RegisterFinancialFunctions(TsFunctionRegistry& r);
void RegisterEngineeringFunctions(TsFunctionRegistry& r);
// Functions that answer with arrays (matrices.cpp), registered in their categories.
void RegisterArrayFunctions(TsFunctionRegistry& r);

// IFERROR over an array: each error replaced by the alternative (logical.cpp).
void IfErrorOverArray(TsExpressionResult& result, TsLazyArguments& args);

// All categories, in catalogue order.
void RegisterBuiltinFunctions(TsFunctionRegistry& r);

}  // namespace cellora
