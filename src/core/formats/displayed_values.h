// A copy of a workbook that holds what each cell shows, for exports of values only (CSV): formula
// cells and every cell that is neither number nor text become their displayed text.
#pragma once

#include <memory>

namespace cellora {

class TsWorkbook;

std::unique_ptr<TsWorkbook> DisplayedValuesCopy(const TsWorkbook& source);

}  // namespace cellora
