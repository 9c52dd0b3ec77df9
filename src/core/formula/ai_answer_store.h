// Where the answer each AI cell shows came from, kept with its workbook (TsCalcContext): the
// request that produced it and the request the cell would send now. A cell whose two requests
// differ shows an answer to inputs it no longer has. Files store the records, so that this is
// still known after reopening.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/types.h"

namespace cellora {

class TsWorkbook;
class TsWorksheet;

// 64-bit FNV-1a of the exact request bytes; what files store to tell requests apart.
uint64_t AIRequestHash(std::string_view request);

struct TsAIRequestInfo {
  std::string Service;  // the function family: PERPLEXITY, ASK_LOCAL or ASK_REMOTE
  std::string Model;
  std::string Prompt;  // the labelled input and instruction, as sent
  uint64_t Hash = 0;   // AIRequestHash of service, URL, model and prompt
};

struct TsAIAnswerRecord {
  TsAIRequestInfo Request;  // the request that produced the answer
  std::string Answer;
  int64_t AskedAt = 0;     // when the request was sent, Unix time in seconds; 0: unknown
  int64_t LatencyMs = -1;  // from sending to the answer; -1: unknown
};

struct TsAICellState {
  std::optional<TsAIAnswerRecord> Answer;  // the last answer the cell got
  std::optional<TsAIRequestInfo> Current;  // the request it would send now, as last calculated
};

// An answer held for the request that produced it, so that the same request is not paid twice.
struct TsAIHeldAnswer {
  std::string Text;  // the answer, or the error text
  bool Failed = false;
  bool Cancelled = false;
  uint64_t Run = 0;        // the run of requests that produced it; 0: taken from a file
  int64_t AskedAt = 0;     // Unix time in seconds; 0: unknown
  int64_t LatencyMs = -1;  // -1: unknown
};
// By request: what decides the bytes sent (service, URL, model and prompt).
using TsAIHeldAnswers = std::map<std::string, TsAIHeldAnswer, std::less<>>;

struct TsAICellAt {
  const TsWorksheet* Sheet = nullptr;
  uint32_t Row = 0;
  uint32_t Col = 0;
  auto operator<=>(const TsAICellAt&) const = default;
};

class TsAIAnswerStore {
 public:
  // The request the cell's formula asks now (set at each calculation of it).
  void SetCurrent(const TsWorksheet* sheet, uint32_t row, uint32_t col, TsAIRequestInfo request);
  // The cell got an answer to `record.Request`.
  void SetAnswer(const TsWorksheet* sheet, uint32_t row, uint32_t col, TsAIAnswerRecord record);
  const TsAICellState* Find(const TsWorksheet* sheet, uint32_t row, uint32_t col) const;

  // The cell holds an answer to another request than the one it would send now.
  bool IsStale(const TsWorksheet* sheet, uint32_t row, uint32_t col) const;
  // The stale cells of the sheets of `book`, sheet by sheet, row by row.
  std::vector<TsAICellAt> StaleCells(const TsWorkbook& book) const;

  // Drops the cells of sheets no longer in `book` and cells without a formula.
  void Prune(const TsWorkbook& book);
  void Clear() {
    cells_.clear();
    held_.reset();
  }
  const std::map<TsAICellAt, TsAICellState>& Cells() const { return cells_; }

  // The answers held by request. Shared: a request on its way keeps a weak reference, so that
  // its answer reaches this store wherever the workbook's state moved, and nowhere once the
  // workbook is gone.
  const TsAIHeldAnswer* FindHeld(std::string_view request) const;
  TsAIHeldAnswer& Hold(const std::string& request) { return (*Held())[request]; }
  const std::shared_ptr<TsAIHeldAnswers>& Held();
  size_t HeldCount() const { return held_ ? held_->size() : 0; }

  // --- Records follow their cells through edits (the edit commands call these) ---
  using TsCellRecords = std::vector<std::pair<TsAICellAt, TsAICellState>>;
  // `count` rows (columns) were inserted at `first` of `sheet` (`count` > 0), or deleted from
  // `first` on (`count` < 0): the records after them move with their cells; those of deleted
  // cells and of cells pushed past the sheet's last line `max` go.
  void ShiftLines(const TsWorksheet* sheet, bool rows, uint32_t first, int64_t count, uint32_t max);
  // The records of the cells of `range` on `sheet`, taken out of the store (or copied).
  TsCellRecords TakeRange(const TsWorksheet* sheet, const TsCellRange& range);
  TsCellRecords CopyRange(const TsWorksheet* sheet, const TsCellRange& range) const;
  // Puts records back at their cells, replacing what is there.
  void PutRecords(const TsCellRecords& records);
  // The lines of `range` were put into `order` (entry i: the line, counted from the range's
  // first, that went to position i).
  void ReorderLines(const TsWorksheet* sheet, const TsCellRange& range, bool rows, const std::vector<uint32_t>& order);

 private:
  std::map<TsAICellAt, TsAICellState> cells_;
  std::shared_ptr<TsAIHeldAnswers> held_;
};

}  // namespace cellora
