#include "formula/ai_answer_store.h"

#include <set>

#include "model/workbook.h"
#include "model/worksheet.h"

namespace cellora {

uint64_t AIRequestHash(std::string_view request) {
  uint64_t hash = 0xcbf29ce484222325ULL;
  for (char c : request) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

void TsAIAnswerStore::SetCurrent(const TsWorksheet* sheet, uint32_t row, uint32_t col, TsAIRequestInfo request) {
  cells_[{sheet, row, col}].Current = std::move(request);
}

void TsAIAnswerStore::SetAnswer(const TsWorksheet* sheet, uint32_t row, uint32_t col, TsAIAnswerRecord record) {
  cells_[{sheet, row, col}].Answer = std::move(record);
}

const TsAICellState* TsAIAnswerStore::Find(const TsWorksheet* sheet, uint32_t row, uint32_t col) const {
  const auto it = cells_.find({sheet, row, col});
  return it == cells_.end() ? nullptr : &it->second;
}

bool TsAIAnswerStore::IsStale(const TsWorksheet* sheet, uint32_t row, uint32_t col) const {
  const TsAICellState* state = Find(sheet, row, col);
  return state != nullptr && state->Answer && state->Current && state->Answer->Request.Hash != state->Current->Hash;
}

std::vector<TsAICellAt> TsAIAnswerStore::StaleCells(const TsWorkbook& book) const {
  std::vector<TsAICellAt> stale;
  for (int32_t i = 0; i < book.GetWorksheetCount(); ++i) {
    const TsWorksheet* sheet = book.GetWorksheetByIndex(i);
    for (auto it = cells_.lower_bound({sheet, 0, 0}); it != cells_.end() && it->first.Sheet == sheet; ++it)
      if (IsStale(sheet, it->first.Row, it->first.Col)) stale.push_back(it->first);
  }
  return stale;
}

void TsAIAnswerStore::Prune(const TsWorkbook& book) {
  std::set<const TsWorksheet*> sheets;
  for (int32_t i = 0; i < book.GetWorksheetCount(); ++i) sheets.insert(book.GetWorksheetByIndex(i));
  // A removed sheet is compared by address only, never dereferenced.
  std::erase_if(cells_, [&sheets](const auto& item) {
    const TsAICellAt& at = item.first;
    return !sheets.contains(at.Sheet) || at.Sheet->Formulas.FindFormula(at.Row, at.Col) == nullptr;
  });
}

}  // namespace cellora
