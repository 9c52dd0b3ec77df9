/*
 * Keeps per-cell AI request and answer records in a map ordered by sheet, then row, then column,
 * following the member order of TsAICellAt. Because of that order, every per-sheet scan starts at
 * lower_bound({sheet, 0, 0}) and stops at the first key of another sheet. SetCurrent and SetAnswer
 * fill the two halves of a cell's state on their own, and IsStale compares the hashes of the two.
 * The edit helpers take records out, move their coordinates and put them back, so records follow
 * their cells. Held answers live in a separately shared map, which is created on first use.
 */
#include "formula/ai_answer_store.h"

#include <set>

#include "model/workbook.h"
#include "model/worksheet.h"

namespace cellora {

uint64_t AIRequestHash(std::string_view request) {
  // The 64-bit FNV-1a offset basis; each byte is XORed in, then multiplied by the FNV prime.
  uint64_t hash = 0xcbf29ce484222325ULL;
  for (char c : request) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

void TsAIAnswerStore::SetCurrent(const TsWorksheet* sheet, uint32_t row, uint32_t col, TsAIRequestInfo request) {
  // operator[] creates an empty state when needed, so the other half (Answer) stays as it was.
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
  // Needs both halves: a cell with an answer but no current request, or the reverse, is never
  // stale. Only the hashes are compared.
  return state != nullptr && state->Answer && state->Current && state->Answer->Request.Hash != state->Current->Hash;
}

std::vector<TsAICellAt> TsAIAnswerStore::StaleCells(const TsWorkbook& book) const {
  std::vector<TsAICellAt> stale;
  for (int32_t i = 0; i < book.GetWorksheetCount(); ++i) {
    const TsWorksheet* sheet = book.GetWorksheetByIndex(i);
    // Sheets come in workbook order, and within each sheet records come in map order, which is row
    // then column.
    for (auto it = cells_.lower_bound({sheet, 0, 0}); it != cells_.end() && it->first.Sheet == sheet; ++it)
      if (IsStale(sheet, it->first.Row, it->first.Col)) stale.push_back(it->first);
  }
  return stale;
}

const TsAIHeldAnswer* TsAIAnswerStore::FindHeld(std::string_view request) const {
  if (!held_) return nullptr;
  // The transparent comparator lets a string_view be looked up without building a std::string.
  const auto it = held_->find(request);
  return it == held_->end() ? nullptr : &it->second;
}

const std::shared_ptr<TsAIHeldAnswers>& TsAIAnswerStore::Held() {
  // Created on demand, so callers always get a live pointer they can hold weakly.
  if (!held_) held_ = std::make_shared<TsAIHeldAnswers>();
  return held_;
}

void TsAIAnswerStore::ShiftLines(const TsWorksheet* sheet, bool rows, uint32_t first, int64_t count,
                                 uint32_t max) {
  if (count == 0) return;
  std::map<TsAICellAt, TsAICellState> moved;
  // Every record of the sheet at or after `first` is extracted, so later keys cannot collide with
  // a moved one before it is visited. For example, inserting 2 rows at 5 moves row 5 to 7 while
  // row 7 is still in the map.
  for (auto it = cells_.lower_bound({sheet, 0, 0}); it != cells_.end() && it->first.Sheet == sheet;) {
    const uint32_t line = rows ? it->first.Row : it->first.Col;
    if (line < first) {
      ++it;
      continue;
    }
    auto node = cells_.extract(it++);
    // On deletion, lines from first to first − count − 1 are deleted. For example, first 5 and
    // count −2 delete rows 5 and 6, and row 7 becomes row 5.
    const int64_t to = count < 0 && line < first - count ? -1 : int64_t{line} + count;  // -1: deleted
    if (to < 0 || to > int64_t{max}) continue;
    (rows ? node.key().Row : node.key().Col) = static_cast<uint32_t>(to);
    moved.insert(std::move(node));
  }
  // Moved keys are all at or after `first` and the keys left behind are all before it, so merge
  // takes every node.
  cells_.merge(moved);
}

TsAIAnswerStore::TsCellRecords TsAIAnswerStore::CopyRange(const TsWorksheet* sheet, const TsCellRange& range) const {
  TsCellRecords records;
  // Starts at the range's first row, ends past Row2, and filters columns one record at a time.
  for (auto it = cells_.lower_bound({sheet, range.Row1, 0}); it != cells_.end() && it->first.Sheet == sheet; ++it) {
    if (it->first.Row > range.Row2) break;
    if (it->first.Col >= range.Col1 && it->first.Col <= range.Col2) records.emplace_back(it->first, it->second);
  }
  return records;
}

TsAIAnswerStore::TsCellRecords TsAIAnswerStore::TakeRange(const TsWorksheet* sheet, const TsCellRange& range) {
  TsCellRecords records = CopyRange(sheet, range);
  for (const auto& [at, state] : records) cells_.erase(at);
  return records;
}

void TsAIAnswerStore::PutRecords(const TsCellRecords& records) {
  for (const auto& [at, state] : records) cells_[at] = state;
}

void TsAIAnswerStore::ReorderLines(const TsWorksheet* sheet, const TsCellRange& range, bool rows,
                                   const std::vector<uint32_t>& order) {
  const uint32_t first = rows ? range.Row1 : range.Col1;
  std::vector<uint32_t> target(order.size());  // where each line went
  // Inverts the order. For example, order {2,0,1} gives target {1,2,0}: the line at offset 2 goes
  // to offset 0.
  for (uint32_t i = 0; i < order.size(); ++i) target[order[i]] = i;
  TsCellRecords records = TakeRange(sheet, range);
  for (auto& [at, state] : records) {
    uint32_t& line = rows ? at.Row : at.Col;
    // The unsigned difference is below target.size() only for lines that order covers; other
    // records go back unchanged.
    if (line - first < target.size()) line = first + target[line - first];
  }
  PutRecords(records);
}

void TsAIAnswerStore::Prune(const TsWorkbook& book) {
  std::set<const TsWorksheet*> sheets;
  for (int32_t i = 0; i < book.GetWorksheetCount(); ++i) sheets.insert(book.GetWorksheetByIndex(i));
  // A removed sheet is compared by address only, never dereferenced.
  std::erase_if(cells_, [&sheets](const auto& item) {
    const TsAICellAt& at = item.first;
    // The short-circuit means FindFormula is reached only for sheets still in the book.
    return !sheets.contains(at.Sheet) || at.Sheet->Formulas.FindFormula(at.Row, at.Col) == nullptr;
  });
}

}  // namespace cellora
