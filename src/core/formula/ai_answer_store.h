// Where the answer each AI cell shows came from, kept with its workbook (TsCalcContext): the
// request that produced it and the request the cell would send now. A cell whose two requests
// differ shows an answer to inputs it no longer has. Files store the records, so that this is
// still known after reopening.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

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
  void Clear() { cells_.clear(); }
  const std::map<TsAICellAt, TsAICellState>& Cells() const { return cells_; }

 private:
  std::map<TsAICellAt, TsAICellState> cells_;
};

}  // namespace cellora
