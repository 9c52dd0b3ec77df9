#include "ai/formula_cache.h"

#include <fmt/printf.h>

#include <algorithm>
#include <array>
#include <set>

#include "formula/function_registry.h"
#include "model/workbook.h"
#include "model/worksheet.h"

namespace cellora {

namespace {

constexpr std::array<std::string_view, 3> kFamilies = {"PERPLEXITY", "ASK_LOCAL", "ASK_REMOTE"};

bool IsNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// A family name followed by its digit and "(", not inside a longer name. Text between quotes is
// not told apart: an instruction that names a function only keeps its cache entry a little longer.
bool CallsAIFunction(std::string_view upperText) {
  for (std::string_view family : kFamilies) {
    for (size_t at = upperText.find(family); at != std::string_view::npos;
         at = upperText.find(family, at + 1)) {
      const size_t digit = at + family.size();
      if (at > 0 && IsNameChar(upperText[at - 1])) continue;
      if (digit + 1 >= upperText.size()) continue;
      if (upperText[digit] < '1' || upperText[digit] > '3') continue;
      size_t paren = digit + 1;
      while (paren < upperText.size() && upperText[paren] == ' ') ++paren;
      if (paren < upperText.size() && upperText[paren] == '(') return true;
    }
  }
  return false;
}

}  // namespace

bool HoldsAIFormula(const TsWorksheet& sheet, uint32_t row, uint32_t col) {
  const TsFormula* formula = sheet.Formulas.FindFormula(row, col);
  if (formula == nullptr) return false;
  // A formula whose references were shifted keeps its text in the parser until it is asked for.
  if (formula->Text.empty() && formula->Parser)
    return CallsAIFunction(UpperName(sheet.ReadFormula(sheet.FindCell(row, col))));
  return CallsAIFunction(UpperName(formula->Text));
}

std::string TFormulaCache::FormulaCacheKey(const TsWorksheet* sheet, uint32_t row, uint32_t col) {
  return fmt::sprintf("%p_%d_%d", static_cast<const void*>(sheet), row, col);
}

TFormulaCache::TEntry& TFormulaCache::Entry(const TsWorksheet* sheet, uint32_t row, uint32_t col) {
  TEntry& entry = entries_[FormulaCacheKey(sheet, row, col)];
  entry.Sheet = sheet;
  entry.Row = row;
  entry.Col = col;
  return entry;
}

void TFormulaCache::SetCachedFormula(const TsWorksheet* sheet, uint32_t row, uint32_t col,
                                     std::string rawFormula) {
  Entry(sheet, row, col).RawFormula = std::move(rawFormula);
}

std::string TFormulaCache::GetCachedFormula(const TsWorksheet* sheet, uint32_t row, uint32_t col) {
  const auto it = entries_.find(FormulaCacheKey(sheet, row, col));
  if (it == entries_.end()) return {};
  if (sheet == nullptr || !HoldsAIFormula(*sheet, row, col)) {
    entries_.erase(it);
    return {};
  }
  return it->second.RawFormula;
}

void TFormulaCache::SetAnswer(const TsWorksheet* sheet, uint32_t row, uint32_t col,
                              const std::string& rawFormula, const TsExpressionResult& answer) {
  Entry(sheet, row, col).Answers[rawFormula] = answer;
  byQuery_[rawFormula] = answer;
}

const TsExpressionResult* TFormulaCache::Answer(const TsWorksheet* sheet, uint32_t row, uint32_t col,
                                                std::string_view rawFormula) const {
  const auto it = entries_.find(FormulaCacheKey(sheet, row, col));
  if (it != entries_.end()) {
    const auto answer = it->second.Answers.find(rawFormula);
    if (answer != it->second.Answers.end()) return &answer->second;
  }
  // A cell that moved (rows or columns inserted or deleted above it) or a copy of the formula
  // asks the same query: its paid answer still holds.
  const auto same = byQuery_.find(rawFormula);
  return same == byQuery_.end() ? nullptr : &same->second;
}

void TFormulaCache::DropSheet(const TsWorksheet* sheet) {
  std::erase_if(entries_, [sheet](const auto& item) { return item.second.Sheet == sheet; });
}

void TFormulaCache::Prune(const TsWorkbook& book) {
  std::set<const TsWorksheet*> sheets;
  for (int32_t i = 0; i < book.GetWorksheetCount(); ++i) sheets.insert(book.GetWorksheetByIndex(i));
  std::erase_if(entries_, [&sheets](const auto& item) {
    const TEntry& e = item.second;
    return !sheets.contains(e.Sheet) || !HoldsAIFormula(*e.Sheet, e.Row, e.Col);
  });
}

}  // namespace cellora
