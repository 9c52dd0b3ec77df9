#include "model/row_col_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace cellora {
namespace {

using TKey = std::pair<uint32_t, uint32_t>;
using TKeys = std::vector<TKey>;

template <class TTree>
TKeys KeysOf(const TTree& tree) {
  TKeys keys;
  for (auto* rec : tree) keys.emplace_back(TsRowColKeyOf<std::remove_pointer_t<decltype(rec)>>::Row(*rec),
                                           TsRowColKeyOf<std::remove_pointer_t<decltype(rec)>>::Col(*rec));
  return keys;
}

TKeys Visit(TsCellEnumerator&& e) {
  TKeys keys;
  for (PCell cell : e) keys.emplace_back(cell->Row, cell->Col);
  return keys;
}

void AddCells(TsCells& cells, const TKeys& keys) {
  for (auto [r, c] : keys) cells.AddCell(r, c);
}

// Keys of `all` inside the rectangle, in row-major (or reverse) order.
TKeys Expected(const std::map<TKey, int>& all, uint32_t r1, uint32_t c1, uint32_t r2, uint32_t c2,
               bool reverse) {
  if (r1 > r2) std::swap(r1, r2);
  if (c1 > c2) std::swap(c1, c2);
  TKeys keys;
  for (auto& [k, v] : all)
    if (k.first >= r1 && k.first <= r2 && k.second >= c1 && k.second <= c2) keys.push_back(k);
  if (reverse) std::reverse(keys.begin(), keys.end());
  return keys;
}

TEST(RowColTree, OrdersRowMajor) {
  TsCells cells;
  AddCells(cells, {{1, 0}, {0, 5}, {0, 1}, {3, 2}});
  EXPECT_EQ(KeysOf(cells), (TKeys{{0, 1}, {0, 5}, {1, 0}, {3, 2}}));
  EXPECT_EQ(cells.GetFirstCell()->Col, 1u);
  EXPECT_EQ(cells.GetLastCell()->Row, 3u);
  EXPECT_EQ(cells.Count(), 4u);
}

TEST(RowColTree, NewCellIsZeroAndBelongsToTheWorksheet) {
  auto* sheet = reinterpret_cast<TsWorksheet*>(0x1000);
  TsCells cells(sheet);
  PCell cell = cells.AddCell(7, 9);
  EXPECT_EQ(cell->Worksheet, sheet);
  EXPECT_EQ(cell->Row, 7u);
  EXPECT_EQ(cell->Col, 9u);
  EXPECT_EQ(cell->ContentType, cctEmpty);
  EXPECT_EQ(cell->FormatIndex, 0);
  EXPECT_TRUE(cell->Flags.Empty());
  EXPECT_EQ(cell->NumberValue, 0.0);
  EXPECT_TRUE(cell->UTF8StringValue().empty());
}

TEST(RowColTree, AddingAnExistingKeyKeepsOneRecord) {
  TsCells cells;
  PCell first = cells.AddCell(2, 2);
  first->NumberValue = 5;
  EXPECT_EQ(cells.AddCell(2, 2), first);
  EXPECT_EQ(cells.Count(), 1u);
}

TEST(RowColTree, FindAndDelete) {
  TsCells cells;
  AddCells(cells, {{0, 0}, {0, 1}, {5, 5}});
  EXPECT_NE(cells.FindCell(5, 5), nullptr);
  EXPECT_EQ(cells.FindCell(5, 4), nullptr);
  cells.DeleteCell(5, 5);
  cells.DeleteCell(9, 9);  // absent: nothing happens
  EXPECT_EQ(cells.FindCell(5, 5), nullptr);
  EXPECT_EQ(KeysOf(cells), (TKeys{{0, 0}, {0, 1}}));
  cells.Clear();
  EXPECT_EQ(cells.Count(), 0u);
  EXPECT_EQ(cells.GetFirstCell(), nullptr);
  EXPECT_EQ(cells.GetLastCell(), nullptr);
}

TEST(RowColTree, FirstAndLastCellOfRow) {
  TsCells cells;
  AddCells(cells, {{1, 4}, {2, 3}, {2, 0}, {2, 9}, {4, 1}});
  EXPECT_EQ(cells.GetFirstCellOfRow(2)->Col, 0u);
  EXPECT_EQ(cells.GetLastCellOfRow(2)->Col, 9u);
  EXPECT_EQ(cells.GetFirstCellOfRow(3), nullptr);
  EXPECT_EQ(cells.GetLastCellOfRow(3), nullptr);
  EXPECT_EQ(cells.GetLastCellOfRow(0), nullptr);
  EXPECT_EQ(cells.GetFirstCellOfRow(5), nullptr);
}

TEST(RowColTree, EnumeratorRanges) {
  const TKeys sheet = {{2, 0}, {3, 1}, {3, 7}, {4, 0}};
  struct TCase {
    const char* name;
    uint32_t r1, c1, r2, c2;
    bool reverse;
    TKeys expected;
  };
  const TCase cases[] = {
      {"row 3", 3, 0, 3, ROW_COL_LAST, false, {{3, 1}, {3, 7}}},
      {"row 3 from col 2", 3, 2, 3, ROW_COL_LAST, false, {{3, 7}}},
      {"row 3 reversed", 3, 0, 3, ROW_COL_LAST, true, {{3, 7}, {3, 1}}},
      {"row 3 up to col 6, reversed", 3, 0, 3, 6, true, {{3, 1}}},
      {"column 0", 0, 0, ROW_COL_LAST, 0, false, {{2, 0}, {4, 0}}},
      {"column 0 reversed", 0, 0, ROW_COL_LAST, 0, true, {{4, 0}, {2, 0}}},
      {"swapped corners", 5, 5, 1, 1, false, {{3, 1}}},
      {"swapped corners reversed", 5, 5, 1, 1, true, {{3, 1}}},
      {"everything", 0, 0, ROW_COL_LAST, ROW_COL_LAST, false, sheet},
      {"empty rows", 5, 0, 9, 9, false, {}},
      {"between columns", 0, 2, 9, 6, false, {}},
  };
  TsCells cells;
  AddCells(cells, sheet);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Visit(TsCellEnumerator(cells, c.r1, c.c1, c.r2, c.c2, c.reverse)), c.expected);
  }
  EXPECT_EQ(Visit(cells.GetRowEnumerator(3)), (TKeys{{3, 1}, {3, 7}}));
  EXPECT_EQ(Visit(cells.GetRowEnumerator(3, 2)), (TKeys{{3, 7}}));
  EXPECT_EQ(Visit(cells.GetReverseColEnumerator(0)), (TKeys{{4, 0}, {2, 0}}));
  EXPECT_EQ(Visit(cells.GetRangeEnumerator(5, 5, 1, 1)), (TKeys{{3, 1}}));
}

TEST(RowColTree, EnumeratorNormalisesItsRange) {
  TsCells cells;
  AddCells(cells, {{0, 0}, {9, 3}});
  TsCellEnumerator swapped(cells, 5, 5, 1, 1, false);
  EXPECT_EQ(swapped.StartRow(), 1u);
  EXPECT_EQ(swapped.StartCol(), 1u);
  EXPECT_EQ(swapped.EndRow(), 5u);
  EXPECT_EQ(swapped.EndCol(), 5u);
  TsCellEnumerator open(cells, 0, 0, ROW_COL_LAST, ROW_COL_LAST, false);
  EXPECT_EQ(open.EndRow(), 9u);  // the last record's row
  TsCells empty;
  EXPECT_TRUE(Visit(empty.GetEnumerator()).empty());
  EXPECT_TRUE(Visit(empty.GetReverseRowEnumerator(0)).empty());
}

TEST(RowColTree, EnumeratorMoveNextAndRestart) {
  TsCells cells;
  AddCells(cells, {{1, 1}, {1, 2}});
  TsCellEnumerator e = cells.GetRowEnumerator(1);
  ASSERT_TRUE(e.MoveNext());
  EXPECT_EQ(e.Current()->Col, 1u);
  ASSERT_TRUE(e.MoveNext());
  EXPECT_EQ(e.Current()->Col, 2u);
  EXPECT_FALSE(e.MoveNext());
  EXPECT_EQ(e.Current(), nullptr);
  EXPECT_FALSE(e.MoveNext());
  int n = 0;
  for (PCell cell : e) n += cell != nullptr;  // begin() starts over
  EXPECT_EQ(n, 2);
}

TEST(RowColTree, EnumeratorsAgreeWithBruteForceOverManyLeaves) {
  std::mt19937 rng(7);
  std::map<TKey, int> oracle;
  TsCells cells;
  // Dense block plus scattered cells, enough to span many leaves.
  for (uint32_t r = 0; r < 60; ++r)
    for (uint32_t c = 0; c < 40; ++c)
      if (rng() % 3 != 0) oracle[{r, c}] = 0;
  for (int i = 0; i < 1500; ++i) oracle[{rng() % 5000, rng() % 300}] = 0;
  for (auto& [k, v] : oracle) cells.AddCell(k.first, k.second);
  for (int i = 0; i < 300; ++i) {
    uint32_t r1 = rng() % 120, r2 = rng() % 5200, c1 = rng() % 60, c2 = rng() % 320;
    if (i % 5 == 0) r2 = ROW_COL_LAST;
    if (i % 7 == 0) c2 = ROW_COL_LAST;
    for (bool reverse : {false, true}) {
      SCOPED_TRACE(testing::Message() << r1 << "," << c1 << " - " << r2 << "," << c2 << " reverse "
                                      << reverse);
      EXPECT_EQ(Visit(TsCellEnumerator(cells, r1, c1, r2, c2, reverse)),
                Expected(oracle, r1, c1, r2, c2, reverse));
    }
    // The direct walk over a rectangle, whole and stopped after a few records.
    const uint32_t top = std::min(r1, r2), bottom = std::max(r1, r2);
    const uint32_t left = std::min(c1, c2), right = std::max(c1, c2);
    const TKeys expected = Expected(oracle, top, left, bottom, right, false);
    TKeys walked;
    EXPECT_TRUE(cells.ForEachInRange(top, left, bottom, right, [&](PCell cell) {
      walked.emplace_back(cell->Row, cell->Col);
      return true;
    }));
    EXPECT_EQ(walked, expected);
    const size_t stopAfter = i % 4;
    walked.clear();
    const bool whole = cells.ForEachInRange(top, left, bottom, right, [&](PCell cell) {
      walked.emplace_back(cell->Row, cell->Col);
      return walked.size() < stopAfter;
    });
    EXPECT_EQ(whole, expected.size() < stopAfter || (stopAfter == 0 && expected.empty()));
    EXPECT_EQ(walked, TKeys(expected.begin(), expected.begin() + std::min(expected.size(),
                                                                       std::max<size_t>(stopAfter, 1))));
  }
}

// Lookups start where the previous one ended; walks of nearby keys (present and absent), mixed
// with insertions and deletions that split and merge leaves, find what a map finds.
TEST(RowColTree, NearbyLookupsAgreeWithMap) {
  std::mt19937 rng(11);
  TsCells cells;
  std::map<TKey, int> oracle;
  for (uint32_t r = 0; r < 3000; ++r)
    for (uint32_t c = 0; c < 4; ++c)
      if (rng() % 5 != 0) {
        cells.AddCell(r, c)->NumberValue = r * 4 + c;
        oracle[{r, c}] = static_cast<int>(r * 4 + c);
      }
  uint32_t row = 1500, col = 2;
  for (int step = 0; step < 40000; ++step) {
    // Mostly small moves, sometimes a jump.
    if (rng() % 50 == 0) row = rng() % 3100;
    else row = static_cast<uint32_t>(std::max<int64_t>(0, int64_t{row} + int64_t(rng() % 7) - 3));
    col = rng() % 6;
    const TKey k{row, col};
    switch (rng() % 10) {
      case 0: {
        bool added = false;
        PCell cell = cells.FindOrAdd(row, col, added);
        ASSERT_EQ(added, !oracle.count(k));
        if (added) {
          cell->NumberValue = -step;
          oracle[k] = -step;
        }
        ASSERT_EQ(cell->NumberValue, oracle[k]);
        break;
      }
      case 1:
        cells.DeleteCell(row, col);
        oracle.erase(k);
        break;
      default: {
        PCell found = cells.FindCell(row, col);
        auto it = oracle.find(k);
        ASSERT_EQ(found != nullptr, it != oracle.end()) << row << "," << col;
        if (found) {
          ASSERT_EQ(found->NumberValue, it->second);
        }
      }
    }
  }
  ASSERT_EQ(cells.Count(), oracle.size());
}

TEST(RowColTree, DeleteRowOrCol) {
  struct TCase {
    const char* name;
    TKeys before;
    uint32_t index;
    bool isRow;
    TKeys after;
  };
  const TCase cases[] = {
      {"row 2 of rows 1..3", {{1, 0}, {2, 0}, {3, 0}}, 2, true, {{1, 0}, {2, 0}}},
      {"column 1", {{0, 0}, {0, 1}, {0, 2}, {1, 1}, {2, 5}}, 1, false, {{0, 0}, {0, 1}, {2, 4}}},
      {"row after all", {{0, 0}, {1, 1}}, 7, true, {{0, 0}, {1, 1}}},
      {"row 0", {{0, 0}, {0, 3}, {1, 1}}, 0, true, {{0, 1}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TsCells cells;
    AddCells(cells, c.before);
    cells.DeleteRowOrCol(c.index, c.isRow);
    EXPECT_EQ(KeysOf(cells), c.after);
  }
}

TEST(RowColTree, DeleteRowOrColKeepsTheMovedRecordsAndFreesTheDeleted) {
  TsCells cells;
  PCell kept = cells.AddCell(3, 0);
  kept->SetUTF8StringValue("a long text that lives on the heap");
  cells.AddCell(2, 0)->SetUTF8StringValue("another long text on the heap");
  cells.DeleteRowOrCol(2, true);
  EXPECT_EQ(cells.FindCell(2, 0), kept);
  EXPECT_EQ(kept->Row, 2u);
  EXPECT_EQ(kept->UTF8StringValue(), "a long text that lives on the heap");
}

TEST(RowColTree, InsertRowOrCol) {
  struct TCase {
    const char* name;
    TKeys before;
    uint32_t index;
    bool isRow;
    TKeys after;
  };
  const TCase cases[] = {
      {"column 0", {{0, 0}, {0, 4}, {2, 1}}, 0, false, {{0, 1}, {0, 5}, {2, 2}}},
      {"row 1", {{0, 0}, {1, 0}, {3, 3}}, 1, true, {{0, 0}, {2, 0}, {4, 3}}},
      {"column 3", {{0, 2}, {0, 3}, {1, 9}}, 3, false, {{0, 2}, {0, 4}, {1, 10}}},
      {"off the sheet", {{0, 0}, {0xFFFFFFFE, 0}}, 5, true, {{0, 0}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TsCells cells;
    AddCells(cells, c.before);
    cells.InsertRowOrCol(c.index, c.isRow);
    EXPECT_EQ(KeysOf(cells), c.after);
    for (PCell cell : cells) EXPECT_EQ(cells.FindCell(cell->Row, cell->Col), cell);
  }
}

TEST(RowColTree, Exchange) {
  TsCells cells;
  PCell a = cells.AddCell(0, 0);
  PCell b = cells.AddCell(5, 5);
  cells.AddCell(2, 2);
  cells.Exchange(0, 0, 5, 5);  // both occupied: swap places
  EXPECT_EQ(cells.FindCell(5, 5), a);
  EXPECT_EQ(cells.FindCell(0, 0), b);
  EXPECT_EQ(a->Row, 5u);
  EXPECT_EQ(b->Row, 0u);
  cells.Exchange(2, 2, 9, 0);  // one occupied: it moves
  EXPECT_EQ(cells.FindCell(2, 2), nullptr);
  EXPECT_EQ(cells.FindCell(9, 0)->Col, 0u);
  cells.Exchange(1, 1, 3, 3);  // none: nothing
  EXPECT_EQ(KeysOf(cells), (TKeys{{0, 0}, {5, 5}, {9, 0}}));
  cells.Exchange(9, 0, 1, 0);  // one occupied, in the other direction
  EXPECT_EQ(KeysOf(cells), (TKeys{{0, 0}, {1, 0}, {5, 5}}));
}

TEST(RowColTree, MoveAlongRow) {
  struct TCase {
    const char* name;
    uint32_t from, to;
    TKeys after;
  };
  // Row 1 holds columns 1, 2 and 4 (values 1, 2, 4); row 0 and row 2 must not move.
  const TCase cases[] = {
      {"right", 1, 4, {{1, 1}, {1, 3}, {1, 4}}},
      {"left", 4, 0, {{1, 0}, {1, 2}, {1, 3}}},
      {"same column", 2, 2, {{1, 1}, {1, 2}, {1, 4}}},
  };
  const std::vector<double> rightValues = {2, 4, 1}, leftValues = {4, 1, 2}, sameValues = {1, 2, 4};
  const std::vector<double>* values[] = {&rightValues, &leftValues, &sameValues};
  int i = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TsCells cells;
    cells.AddCell(0, 3);
    cells.AddCell(2, 0);
    for (uint32_t col : {1u, 2u, 4u}) cells.AddCell(1, col)->NumberValue = col;
    cells.MoveAlongRow(1, c.from, c.to);
    TKeys row;
    std::vector<double> got;
    for (PCell cell : cells.GetRowEnumerator(1)) {
      row.emplace_back(cell->Row, cell->Col);
      got.push_back(cell->NumberValue);
    }
    EXPECT_EQ(row, c.after);
    EXPECT_EQ(got, *values[i++]);
    EXPECT_NE(cells.FindCell(0, 3), nullptr);
    EXPECT_NE(cells.FindCell(2, 0), nullptr);
  }
  TsCells cells;
  cells.AddCell(0, 5);
  cells.MoveAlongRow(1, 0, 5);  // empty row: nothing
  EXPECT_EQ(KeysOf(cells), (TKeys{{0, 5}}));
}

TEST(MergedCells, DeleteRowOrCol) {
  struct TCase {
    const char* name;
    std::vector<TsCellRange> before;
    uint32_t index;
    bool isRow;
    std::vector<TsCellRange> after;
  };
  const TCase cases[] = {
      {"one-row range at the row", {{1, 0, 1, 2}}, 1, true, {}},
      {"span shrinks", {{1, 0, 3, 2}}, 2, true, {{1, 0, 2, 2}}},
      {"range moves up", {{1, 0, 3, 2}}, 0, true, {{0, 0, 2, 2}}},
      {"first row deleted", {{1, 0, 3, 2}}, 1, true, {{1, 0, 2, 2}}},
      {"below: unaffected", {{1, 0, 3, 2}}, 4, true, {{1, 0, 3, 2}}},
      {"one-column range at the column", {{0, 3, 5, 3}}, 3, false, {}},
      {"column span shrinks", {{0, 1, 0, 4}}, 2, false, {{0, 1, 0, 3}}},
      {"columns move left", {{0, 4, 1, 6}}, 0, false, {{0, 3, 1, 5}}},
      // The moved range's corner now sorts before the one that stayed.
      {"corners change order", {{2, 5, 4, 6}, {3, 1, 3, 2}}, 2, true,
       {{2, 1, 2, 2}, {2, 5, 3, 6}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TsMergedCells merged;
    for (const TsCellRange& r : c.before) merged.AddRange(r.Row1, r.Col1, r.Row2, r.Col2);
    merged.DeleteRowOrCol(c.index, c.isRow);
    std::vector<TsCellRange> got;
    for (PsCellRange r : merged) got.push_back(*r);
    EXPECT_EQ(got, c.after);
    for (PsCellRange r : merged) EXPECT_EQ(merged.Find(r->Row1, r->Col1), r);
  }
}

TEST(MergedCells, AddFindAndMove) {
  TsMergedCells merged;
  merged.AddRange(1, 1, 2, 3);
  merged.AddRange(5, 0, 6, 0);
  EXPECT_EQ(merged.AddRange(1, 1, 4, 4)->Row2, 4u);  // same corner: updated
  EXPECT_EQ(merged.Count(), 2u);
  EXPECT_EQ(merged.FindRangeWithCell(3, 2)->Row1, 1u);
  EXPECT_EQ(merged.FindRangeWithCell(6, 0)->Row1, 5u);
  EXPECT_EQ(merged.FindRangeWithCell(0, 0), nullptr);
  // Moving a range keeps its size.
  merged.Exchange(5, 0, 8, 2);
  EXPECT_EQ(*merged.Find(8, 2), (TsCellRange{8, 2, 9, 2}));
  merged.InsertRowOrCol(0, true);
  EXPECT_EQ(*merged.Find(2, 1), (TsCellRange{2, 1, 5, 4}));
  merged.DeleteRange(2, 1);
  EXPECT_EQ(merged.FindRangeWithCell(3, 2), nullptr);
}

class TCountingParser : public TsParsedFormula {
 public:
  explicit TCountingParser(int* alive) : alive_(alive) { ++*alive_; }
  ~TCountingParser() override { --*alive_; }
 private:
  int* alive_;
};

TEST(Formulas, AddReplacesTextAndParser) {
  int alive = 0;
  TsFormulas formulas;
  PsFormula f = formulas.AddFormula(1, 2, "A1+1", std::make_unique<TCountingParser>(&alive));
  f->CalcState = csCalculated;
  EXPECT_EQ(alive, 1);
  EXPECT_EQ(formulas.AddFormula(1, 2, "A1+2", std::make_unique<TCountingParser>(&alive)), f);
  EXPECT_EQ(alive, 1);  // the old parser was freed
  EXPECT_EQ(f->Text, "A1+2");
  EXPECT_EQ(f->CalcState, csNotCalculated);
  TCell cell;
  cell.Row = 1;
  cell.Col = 2;
  EXPECT_EQ(formulas.FindFormula(&cell), f);
  formulas.DeleteFormula(&cell);
  EXPECT_EQ(alive, 0);
  formulas.AddFormula(3, 3, "1", std::make_unique<TCountingParser>(&alive));
  formulas.DeleteRowOrCol(3, true);
  EXPECT_EQ(alive, 0);
  formulas.AddFormula(4, 4, "1", std::make_unique<TCountingParser>(&alive));
  formulas.Clear();
  EXPECT_EQ(alive, 0);
  {
    TsFormulas scoped;
    scoped.AddFormula(0, 0, "1", std::make_unique<TCountingParser>(&alive));
  }
  EXPECT_EQ(alive, 0);
}

TEST(CommentsAndHyperlinks, FindOrAdd) {
  TsComments comments;
  comments.AddComment(0, 1, "first");
  comments.AddComment(0, 1, "second");
  EXPECT_EQ(comments.Count(), 1u);
  EXPECT_EQ(comments.Find(0, 1)->Text, "second");
  comments.DeleteComment(0, 1);
  EXPECT_EQ(comments.Count(), 0u);

  TsHyperlinks links;
  links.AddHyperlink(2, 2, "https://example.test", "tip");
  PsHyperlink link = links.AddHyperlink(2, 2, "#Sheet2!A1", "");
  EXPECT_EQ(link->Target, "#Sheet2!A1");
  EXPECT_EQ(link->Tooltip, "");
  int n = 0;
  for (PsHyperlink l : links.GetEnumerator()) n += l == link;
  EXPECT_EQ(n, 1);
}

TEST(RowColTree, NotOwningKeepsRemovedRecords) {
  TsComments comments(false);
  PsComment c = comments.AddComment(1, 1, "kept alive after removal");
  comments.Delete(1, 1);
  EXPECT_EQ(comments.Count(), 0u);
  EXPECT_EQ(c->Text, "kept alive after removal");
  comments.DisposeData(c);
}

TEST(RowColTree, PointersStayValidAcrossManyInsertsAndDeletes) {
  std::mt19937 rng(11);
  TsCells cells;
  std::map<TKey, PCell> handed;
  for (int round = 0; round < 4; ++round) {
    for (int i = 0; i < 20000; ++i) {
      TKey k{rng() % 3000, rng() % 50};
      if (handed.count(k)) continue;
      PCell cell = cells.AddCell(k.first, k.second);
      cell->NumberValue = k.first * 1000.0 + k.second;
      handed[k] = cell;
    }
    for (auto it = handed.begin(); it != handed.end();) {
      if (rng() % 2) {
        cells.DeleteCell(it->first.first, it->first.second);
        it = handed.erase(it);
      } else {
        ++it;
      }
    }
  }
  ASSERT_EQ(cells.Count(), handed.size());
  for (auto& [k, cell] : handed) {
    ASSERT_EQ(cells.FindCell(k.first, k.second), cell);
    ASSERT_EQ(cell->NumberValue, k.first * 1000.0 + k.second);
  }
}

// Random operations against std::map; every record carries an id so moves are tracked.
TEST(RowColTree, RandomOperationsAgreeWithMap) {
  std::mt19937 rng(2024);
  TsCells cells;
  std::map<TKey, int> oracle;  // key -> id
  int nextId = 0;
  auto check = [&] {
    ASSERT_EQ(cells.Count(), oracle.size());
    auto it = oracle.begin();
    for (PCell cell : cells) {
      ASSERT_NE(it, oracle.end());
      ASSERT_EQ(TKey(cell->Row, cell->Col), it->first);
      ASSERT_EQ(cell->NumberValue, it->second);
      ++it;
    }
  };
  for (int step = 0; step < 30000; ++step) {
    uint32_t r = rng() % 400, c = rng() % 40;
    switch (rng() % 100) {
      default: {  // add (most of the time)
        if (oracle.count({r, c})) break;
        cells.AddCell(r, c)->NumberValue = nextId;
        oracle[{r, c}] = nextId++;
        break;
      }
      case 0 ... 19:
        cells.DeleteCell(r, c);
        oracle.erase({r, c});
        break;
      case 20 ... 24: {
        PCell found = cells.FindCell(r, c);
        auto it = oracle.find({r, c});
        ASSERT_EQ(found != nullptr, it != oracle.end());
        if (found) {
          ASSERT_EQ(found->NumberValue, it->second);
        }
        break;
      }
      case 25: case 26: {
        bool isRow = rng() % 2;
        uint32_t index = isRow ? r : c;
        std::map<TKey, int> next;
        for (auto& [k, id] : oracle) {
          TKey n = k;
          uint32_t& v = isRow ? n.first : n.second;
          if (v >= index) ++v;
          next[n] = id;
        }
        oracle.swap(next);
        cells.InsertRowOrCol(index, isRow);
        break;
      }
      case 27: case 28: {
        bool isRow = rng() % 2;
        uint32_t index = isRow ? r : c;
        std::map<TKey, int> next;
        for (auto& [k, id] : oracle) {
          TKey n = k;
          uint32_t& v = isRow ? n.first : n.second;
          if (v == index) continue;
          if (v > index) --v;
          next[n] = id;
        }
        oracle.swap(next);
        cells.DeleteRowOrCol(index, isRow);
        break;
      }
      case 29: case 30: {
        TKey a{r, c}, b{rng() % 400, rng() % 40};
        auto ia = oracle.find(a), ib = oracle.find(b);
        std::optional<int> va, vb;
        if (ia != oracle.end()) va = ia->second;
        if (ib != oracle.end()) vb = ib->second;
        oracle.erase(a);
        oracle.erase(b);
        if (va) oracle[b] = *va;
        if (vb) oracle[a] = *vb;
        cells.Exchange(a.first, a.second, b.first, b.second);
        break;
      }
    }
    if (step % 1000 == 0) check();
  }
  check();
}

TEST(RowColTree, FindOrAddWalksOnceAndTellsWhatItDid) {
  TsCells cells;
  bool added = false;
  PCell a = cells.FindOrAdd(3, 4, added);
  EXPECT_TRUE(added);
  a->NumberValue = 7;
  EXPECT_EQ(cells.FindOrAdd(3, 4, added), a);
  EXPECT_FALSE(added);
  EXPECT_EQ(a->NumberValue, 7);
  // Past the last key (row-order loading), before it and between keys.
  for (TKey k : TKeys{{3, 9}, {5, 0}, {0, 0}, {3, 5}}) {
    PCell cell = cells.FindOrAdd(k.first, k.second, added);
    EXPECT_TRUE(added);
    EXPECT_EQ(TKey(cell->Row, cell->Col), k);
  }
  EXPECT_EQ(KeysOf(cells), (TKeys{{0, 0}, {3, 4}, {3, 5}, {3, 9}, {5, 0}}));
}

TEST(RowColTree, BoundsOfTheKeys) {
  TsCells cells;
  uint32_t r1 = 11, c1 = 12, r2 = 13, c2 = 14;
  EXPECT_FALSE(cells.GetBounds(r1, c1, r2, c2));
  EXPECT_EQ(r1 + c1 + r2 + c2, 11u + 12u + 13u + 14u);  // untouched when empty
  AddCells(cells, {{4, 7}, {2, 9}, {9, 3}, {5, 0}});
  ASSERT_TRUE(cells.GetBounds(r1, c1, r2, c2));
  EXPECT_EQ(TKey(r1, c1), TKey(2, 0));
  EXPECT_EQ(TKey(r2, c2), TKey(9, 9));
  cells.InsertRowOrCol(0, false);
  ASSERT_TRUE(cells.GetBounds(r1, c1, r2, c2));
  EXPECT_EQ(TKey(c1, c2), TKey(1, 10));
}

// A sheet of 300,000 cells keeps its records and most index leaves in large blocks: loading in
// row order, then edits in the middle that split, merge and free leaves, all keep the order and
// the record addresses, and the blocks are returned with the tree.
TEST(RowColTree, LargeSheetInLargeBlocks) {
  const size_t blocksBefore = LargeBlockBytesInUse();
  {
    TsCells cells;
    std::map<TKey, PCell> oracle;
    for (uint32_t r = 0; r < 30000; ++r)
      for (uint32_t c = 0; c < 10; ++c) {
        PCell cell = cells.AddCell(r, c);
        cell->NumberValue = r * 10.0 + c;
        oracle[{r, c}] = cell;
      }
    EXPECT_GT(LargeBlockBytesInUse(), blocksBefore);
    std::mt19937 rng(5);
    for (int i = 0; i < 40000; ++i) {
      TKey k{rng() % 30000, rng() % 20};
      if (rng() % 2) {
        cells.DeleteCell(k.first, k.second);
        oracle.erase(k);
      } else if (!oracle.count(k)) {
        PCell cell = cells.AddCell(k.first, k.second);
        cell->NumberValue = k.first * 10.0 + k.second;
        oracle[k] = cell;
      }
    }
    ASSERT_EQ(cells.Count(), oracle.size());
    auto it = oracle.begin();
    for (PCell cell : cells) {
      ASSERT_EQ(TKey(cell->Row, cell->Col), it->first);
      ASSERT_EQ(cell, it->second);
      ASSERT_EQ(cell->NumberValue, cell->Row * 10.0 + cell->Col);
      ++it;
    }
    cells.Clear();
    EXPECT_EQ(LargeBlockBytesInUse(), blocksBefore);
    AddCells(cells, {{1, 1}, {0, 2}});
    EXPECT_EQ(KeysOf(cells), (TKeys{{0, 2}, {1, 1}}));
  }
  EXPECT_EQ(LargeBlockBytesInUse(), blocksBefore);
}

TEST(IndexedTree, RowRecords) {
  TsRowTree rows;
  rows.Add(5)->Height = 20;
  rows.Add(1);
  rows.Add(9);
  EXPECT_EQ(rows.Add(5)->Height, 20);  // existing record returned
  ASSERT_EQ(rows.Count(), 3u);
  EXPECT_EQ(rows[0]->Row, 1u);
  EXPECT_EQ(rows[2]->Row, 9u);
  PRow five = rows.Find(5);
  rows.InsertIndex(2);
  EXPECT_EQ(rows.Find(6), five);
  EXPECT_EQ(rows.Find(1)->Row, 1u);
  rows.DeleteIndex(6);
  EXPECT_EQ(rows.Find(6), nullptr);
  std::vector<uint32_t> left;
  for (PRow r : rows) left.push_back(r->Row);
  EXPECT_EQ(left, (std::vector<uint32_t>{1, 9}));
  rows.Delete(1);
  EXPECT_EQ(rows.Count(), 1u);

  TsColTree cols;
  cols.Add(0)->Width = 3;
  cols.DeleteIndex(0);
  EXPECT_TRUE(cols.Empty());
}

}  // namespace
}  // namespace cellora

namespace cellora {
namespace {

TEST(LineShift, MapsLinesAndSpans) {
  struct TCase {
    const char* name;
    TsLineShift shift;
    uint32_t first, last;  // a span; a single line when first == last and single is set
    bool single;
    bool kept;  // single line: still on the sheet; span: not lost
    uint32_t newFirst, newLast;
    bool changed, lossy, affected;
  };
  const TsLineShift ins{5, 2, false, 99};  // two lines before line 5 of lines 0..99
  const TsLineShift del{5, 3, true, 99};   // lines 5, 6 and 7 deleted
  const TCase cases[] = {
      {"insert: line before", ins, 4, 4, true, true, 4, 4, false, false, false},
      {"insert: line at", ins, 5, 5, true, true, 7, 7, true, false, false},
      {"insert: line pushed off", ins, 98, 98, true, false, 98, 98, true, true, true},
      {"insert: span before", ins, 1, 4, false, true, 1, 4, false, false, false},
      {"insert: span grows", ins, 1, 5, false, true, 1, 7, true, false, true},
      {"insert: span moves", ins, 5, 10, false, true, 7, 12, true, false, false},
      {"insert: whole axis", ins, 0, 99, false, true, 0, 99, false, false, true},
      {"insert: to the end, moved", ins, 10, 99, false, true, 12, 99, true, false, true},
      {"insert: to the end, inside", ins, 3, 99, false, true, 3, 99, false, false, true},
      {"insert: pushed off", ins, 98, 99, false, false, 98, 99, true, true, true},
      {"insert: pushed against the end", ins, 90, 98, false, true, 92, 99, true, true, true},
      {"insert: grown against the end", ins, 1, 98, false, true, 1, 99, true, true, true},
      {"delete: line before", del, 4, 4, true, true, 4, 4, false, false, false},
      {"delete: first deleted line", del, 5, 5, true, false, 5, 5, true, true, true},
      {"delete: last deleted line", del, 7, 7, true, false, 7, 7, true, true, true},
      {"delete: line after", del, 8, 8, true, true, 5, 5, true, false, false},
      {"delete: span before", del, 1, 4, false, true, 1, 4, false, false, false},
      {"delete: span after", del, 8, 10, false, true, 5, 7, true, false, false},
      {"delete: span inside", del, 5, 7, false, false, 5, 7, true, true, true},
      {"delete: span around", del, 4, 8, false, true, 4, 5, true, false, true},
      {"delete: first line inside", del, 6, 9, false, true, 5, 6, true, true, true},
      {"delete: last line inside", del, 2, 6, false, true, 2, 4, true, true, true},
      {"delete: to the end, first inside", del, 6, 99, false, true, 5, 99, true, true, true},
      {"delete: to the end, after", del, 9, 99, false, true, 6, 99, true, false, true},
      {"delete: to the end, around", del, 2, 99, false, true, 2, 99, false, false, true},
      {"delete: whole axis", del, 0, 99, false, true, 0, 99, false, false, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t first = c.first, last = c.last;
    if (c.single) {
      EXPECT_EQ(c.shift.MapLine(first), c.kept);
      EXPECT_EQ(first, c.newFirst);
      continue;
    }
    TsLineShift::TSpan span = c.shift.MapSpan(first, last);
    EXPECT_EQ(!span.Lost, c.kept);
    EXPECT_EQ(first, c.newFirst);
    EXPECT_EQ(last, c.newLast);
    EXPECT_EQ(span.Changed, c.changed);
    EXPECT_EQ(span.Lossy, c.lossy);
    EXPECT_EQ(span.Affected, c.affected);
  }
  EXPECT_EQ(del.ClampLine(6), 5u);
  EXPECT_EQ(del.ClampLine(9), 6u);
  EXPECT_EQ(ins.ClampLine(98), 99u);
  EXPECT_EQ(ins.ClampLine(3), 3u);
}

TEST(RowColTree, InsertAndDeleteSeveralLines) {
  struct TCase {
    const char* name;
    TKeys before;
    uint32_t index, count;
    bool isRow, isDelete;
    TKeys after;
  };
  const TCase cases[] = {
      {"insert 3 rows at 1", {{0, 0}, {1, 0}, {3, 3}}, 1, 3, true, false, {{0, 0}, {4, 0}, {6, 3}}},
      {"insert 2 columns at 2", {{0, 1}, {0, 2}, {1, 9}}, 2, 2, false, false,
       {{0, 1}, {0, 4}, {1, 11}}},
      {"insert pushes off the index", {{0, 0}, {0xFFFFFFF0, 0}}, 1, 0x10, true, false, {{0, 0}}},
      {"delete rows 1..3", {{0, 0}, {1, 0}, {2, 5}, {3, 3}, {4, 1}}, 1, 3, true, true,
       {{0, 0}, {1, 1}}},
      {"delete columns 0..1", {{0, 0}, {0, 1}, {0, 2}, {2, 7}}, 0, 2, false, true,
       {{0, 0}, {2, 5}}},
      {"delete past the last", {{0, 0}, {5, 5}}, 3, 100, true, true, {{0, 0}}},
      {"count 0", {{0, 0}, {5, 5}}, 0, 0, true, true, {{0, 0}, {5, 5}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TsCells cells;
    AddCells(cells, c.before);
    if (c.isDelete) cells.DeleteRowsOrCols(c.index, c.count, c.isRow);
    else cells.InsertRowsOrCols(c.index, c.count, c.isRow);
    EXPECT_EQ(KeysOf(cells), c.after);
    for (PCell cell : cells) EXPECT_EQ(cells.FindCell(cell->Row, cell->Col), cell);
  }
}

TEST(MergedCells, ShiftRangesBySeveralLines) {
  struct TCase {
    const char* name;
    std::vector<TsCellRange> before;
    TsLineShift shift;
    bool isRow;
    std::vector<TsCellRange> after;
  };
  const TCase cases[] = {
      {"rows deleted inside", {{1, 0, 5, 1}}, {2, 2, true, 99}, true, {{1, 0, 3, 1}}},
      {"all its rows deleted", {{2, 0, 3, 1}}, {1, 4, true, 99}, true, {}},
      {"top rows deleted", {{2, 0, 6, 1}}, {1, 3, true, 99}, true, {{1, 0, 3, 1}}},
      {"columns deleted before", {{0, 4, 1, 6}}, {0, 2, true, 99}, false, {{0, 2, 1, 4}}},
      {"rows inserted inside grow it", {{1, 0, 2, 1}}, {2, 3, false, 99}, true, {{1, 0, 5, 1}}},
      {"rows inserted at its top move it", {{1, 0, 2, 1}}, {1, 3, false, 99}, true,
       {{4, 0, 5, 1}}},
      {"columns inserted after", {{0, 0, 1, 1}}, {2, 5, false, 99}, false, {{0, 0, 1, 1}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TsMergedCells merged;
    for (const TsCellRange& r : c.before) merged.AddRange(r.Row1, r.Col1, r.Row2, r.Col2);
    merged.ShiftRanges(c.shift, c.isRow);
    std::vector<TsCellRange> got;
    for (PsCellRange r : merged) got.push_back(*r);
    EXPECT_EQ(got, c.after);
    for (PsCellRange r : merged) EXPECT_EQ(merged.Find(r->Row1, r->Col1), r);
  }
  TsMergedCells merged;
  merged.AddRange(1, 0, 5, 1);
  merged.DeleteRowsOrCols(2, 3, true);
  EXPECT_EQ(*merged.Find(1, 0), (TsCellRange{1, 0, 2, 1}));
}

TEST(IndexedTree, SeveralIndexesAtOnce) {
  TsRowTree rows;
  for (uint32_t r : {1u, 3u, 4u, 8u}) rows.Add(r)->Height = static_cast<float>(r);
  rows.InsertIndexes(3, 10);
  std::vector<uint32_t> got;
  for (PRow r : rows) got.push_back(r->Row);
  EXPECT_EQ(got, (std::vector<uint32_t>{1, 13, 14, 18}));
  EXPECT_EQ(rows.Find(14)->Height, 4.0f);
  rows.DeleteIndexes(2, 12);  // 13 goes, 14 and 18 move back
  got.clear();
  for (PRow r : rows) got.push_back(r->Row);
  EXPECT_EQ(got, (std::vector<uint32_t>{1, 2, 6}));
  EXPECT_EQ(rows.Find(2)->Height, 4.0f);
  rows.InsertIndexes(0, 0xFFFFFFFD);  // the last two move past the largest index
  got.clear();
  for (PRow r : rows) got.push_back(r->Row);
  EXPECT_EQ(got, (std::vector<uint32_t>{0xFFFFFFFE}));
}

}  // namespace
}  // namespace cellora
