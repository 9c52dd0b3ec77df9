// The query text of every AI formula cell, for copying AI formulas as text, and the answers of
// real requests, so that deferral never throws away an answer already paid for.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "formula/expression_result.h"

namespace cellora {

class TsWorksheet;
class TsWorkbook;

// Whether the cell holds a formula that calls one of the AI functions.
bool HoldsAIFormula(const TsWorksheet& sheet, uint32_t row, uint32_t col);

class TFormulaCache {
 public:
  // "%p_%d_%d": the worksheet's address, the zero-based row and column.
  static std::string FormulaCacheKey(const TsWorksheet* sheet, uint32_t row, uint32_t col);

  void SetCachedFormula(const TsWorksheet* sheet, uint32_t row, uint32_t col, std::string rawFormula);
  // The query text of the cell; empty (and the entry dropped) once the cell no longer holds an
  // AI formula.
  std::string GetCachedFormula(const TsWorksheet* sheet, uint32_t row, uint32_t col);

  // Remembers the answer a real request gave for `rawFormula` in that cell. A cell keeps the
  // answers of all its queries (a formula may nest AI calls, an input may change and change
  // back), each bought with a request.
  void SetAnswer(const TsWorksheet* sheet, uint32_t row, uint32_t col, const std::string& rawFormula,
                 const TsExpressionResult& answer);
  // The answer remembered for exactly this query in that cell, else the last answer any cell got
  // for the same query, or nullptr.
  const TsExpressionResult* Answer(const TsWorksheet* sheet, uint32_t row, uint32_t col,
                                   std::string_view rawFormula) const;

  // Drops the entries of a worksheet that goes away.
  void DropSheet(const TsWorksheet* sheet);
  // Drops the entries of sheets that are not in `book` and of cells that no longer hold an AI
  // formula. Sheets are compared by address only: a removed sheet is never dereferenced.
  void Prune(const TsWorkbook& book);

  size_t Count() const { return entries_.size(); }
  void Clear() {
    entries_.clear();
    byQuery_.clear();
  }

 private:
  struct TEntry {
    const TsWorksheet* Sheet = nullptr;
    uint32_t Row = 0;
    uint32_t Col = 0;
    std::string RawFormula;
    std::map<std::string, TsExpressionResult, std::less<>> Answers;  // by query text
  };
  TEntry& Entry(const TsWorksheet* sheet, uint32_t row, uint32_t col);

  std::map<std::string, TEntry> entries_;  // sorted by key
  // Every answer by its query text, kept when its cell's entry goes (the cell moved).
  std::map<std::string, TsExpressionResult, std::less<>> byQuery_;
};

}  // namespace cellora
