// Sorting through the edit session: keys and orders, empty cells last, formulas and comments
// travelling with their rows, one undo step that puts everything back.
#include <gtest/gtest.h>

#include "base/exceptions.h"
#include "edit/sort_commands.h"
#include "edit_test_util.h"

namespace cellora::test {
namespace {

// The displayed texts of a column's cells in rows from..to (1-based), joined by ",".
std::string Column(TsEditSession& s, char col, int from, int to) {
  std::string out;
  for (int r = from; r <= to; ++r) {
    if (r > from) out += ",";
    out += Text(s, std::string(1, col) + std::to_string(r));
  }
  return out;
}

TsSortParams Params(std::vector<TsSortKey> keys, bool byRows = true) {
  TsSortParams p;
  p.SortByCols = byRows;
  p.Keys = std::move(keys);
  return p;
}

TEST(Sort, KeysAndOrders) {
  struct TCase {
    const char* Name;
    std::vector<const char*> Values;  // typed into A1.. down
    TsSortKeyOptions Options;
    const char* Expect;
  };
  const TsSortKeyOptions none;
  const TCase cases[] = {
      {"numbers, texts, empty last", {"3", "b", "", "1"}, none, "1,3,b,"},
      {"text first", {"3", "b", "", "1"}, {skoTextFirst}, "b,1,3,"},
      {"descending keeps empty last", {"3", "b", "", "1"}, {skoDescending}, "b,3,1,"},
      {"case sensitive collation", {"banana", "apple", "Banana", "Apple"}, none, "apple,Apple,banana,Banana"},
      {"ignoring case keeps the order of equals", {"banana", "Apple", "apple", "Banana"}, {skoIgnoreCase},
       "Apple,apple,banana,Banana"},
      {"TRUE sorts as 1 among numbers", {"2", "TRUE", "0.5", "FALSE"}, none, "FALSE,0.5,TRUE,2"},
      {"errors after texts, before empty", {"=1/0", "5", "", "x", "-2"}, none, "-2,5,x,#DIV/0!,"},
      {"dates as numbers", {"2024-03-01", "2023-12-31", "2024-01-15"}, none, "12/31/2023,1/15/2024,3/1/2024"},
      {"accents by the locale", {"été", "ete", "eta", "Eta"}, none, "eta,Eta,ete,été"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto s = NewSession();
    int row = 1;
    for (const char* v : c.Values) Type(*s, "A" + std::to_string(row++), v);
    const int last = static_cast<int>(c.Values.size());
    const std::string before = Dump(s->Workbook());
    s->Execute(std::make_unique<TsSortCommand>(0, Params({{0, c.Options}}), Range("A1:A" + std::to_string(last))));
    EXPECT_EQ(Column(*s, 'A', 1, last), c.Expect);
    s->Undo();
    EXPECT_EQ(Dump(s->Workbook()), before);
  }
}

TEST(Sort, WholeRowsTravelWithFormulasCommentsAndLinks) {
  auto s = NewSession();
  const char* rows[][3] = {{"pear", "3", "=B1*2"}, {"apple", "5", "=B2*2"}, {"fig", "1", "=B3*2+$E$1"}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) Type(*s, std::string(1, static_cast<char>('A' + c)) + std::to_string(r + 1), rows[r][c]);
  Type(*s, "E1", "100");
  Type(*s, "E2", "=SUM(C1:C3)");  // outside: reads the same cells before and after
  Type(*s, "E3", "=C1");          // outside: keeps pointing at C1, whatever is there now
  TsWorksheet& sheet = *s->Workbook().GetWorksheetByIndex(0);
  sheet.WriteComment(sheet.FindCell(0, 0), "juicy");
  sheet.Hyperlinks.AddHyperlink(1, 0, "https://example.com/apple", "");
  sheet.FindCell(1, 0)->Flags.Include(cfHyperlink);
  const std::string before = Dump(s->Workbook());

  // By the numbers in B, descending.
  s->Execute(std::make_unique<TsSortCommand>(0, Params({{1, {skoDescending}}}), Range("A1:C3")));
  EXPECT_EQ(Column(*s, 'A', 1, 3), "apple,pear,fig");
  EXPECT_EQ(Column(*s, 'C', 1, 3), "10,6,102");
  EXPECT_EQ(sheet.ReadFormula(sheet.FindCell(0, 2)), "B1*2") << "own row followed";
  EXPECT_EQ(sheet.ReadFormula(sheet.FindCell(2, 2)), "B3*2+$E$1");
  EXPECT_EQ(sheet.ReadComment(sheet.FindCell(1, 0)), "juicy");
  EXPECT_EQ(sheet.ReadHyperlink(sheet.FindCell(0, 0)).Target, "https://example.com/apple");
  EXPECT_EQ(Text(*s, "E2"), "118");
  EXPECT_EQ(Text(*s, "E3"), "10") << "recalculated after the sort";
  s->Undo();
  EXPECT_EQ(Dump(s->Workbook()), before);
  s->Redo();
  EXPECT_EQ(Column(*s, 'A', 1, 3), "apple,pear,fig");
  EXPECT_EQ(s->UndoCount(), 13u);
}

TEST(Sort, TwoKeysLeftToRightAndWhatStaysPut) {
  auto s = NewSession();
  // Rows 1 and 2 hold the keys; columns are reordered.
  const char* cells[][4] = {{"b", "a", "b", "a"}, {"2", "9", "1", "3"}};
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 4; ++c) Type(*s, std::string(1, static_cast<char>('A' + c)) + std::to_string(r + 1), cells[r][c]);
  s->Execute(std::make_unique<TsSortCommand>(0, Params({{0, {}}, {1, {}}}, false), Range("A1:D2")));
  EXPECT_EQ(Text(*s, "A1") + Text(*s, "B1") + Text(*s, "C1") + Text(*s, "D1"), "aabb");
  EXPECT_EQ(Text(*s, "A2") + Text(*s, "B2") + Text(*s, "C2") + Text(*s, "D2"), "3912");

  // Merged cells refuse the sort before anything changes.
  s->Workbook().GetWorksheetByIndex(0)->MergeCells(0, 0, 0, 1);
  const std::string before = Dump(s->Workbook());
  EXPECT_THROW(s->Execute(std::make_unique<TsSortCommand>(0, Params({{1, {}}}, false), Range("A1:D2"))), ETabulo);
  EXPECT_EQ(Dump(s->Workbook()), before);

  // A sorted range of whole columns works on the used part only; a sorted range keeps its order.
  auto t = NewSession();
  Type(*t, "A1", "1");
  Type(*t, "A2", "2");
  const size_t steps = t->UndoCount();
  t->Execute(std::make_unique<TsSortCommand>(0, Params({{0, {}}}), Range("A1:A1048576")));
  EXPECT_EQ(t->UndoCount(), steps) << "nothing moved: no undo step";
}

}  // namespace
}  // namespace cellora::test
