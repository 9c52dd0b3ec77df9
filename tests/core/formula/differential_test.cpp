// Randomized differential test of the calculation: generated workbooks (chains, ranges, references
// to the other sheet, IF branches, errors, circular references) are calculated by the engine, in
// full and after edits through the dependency index, and every cell is compared with a plain
// one-formula-at-a-time evaluation (generated_workbooks.h). The seed is fixed and the workbooks are small, so a
// failure repeats and prints the workbook that caused it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "base/exceptions.h"
#include "formula/dependents.h"
#include "generated_workbooks.h"

namespace cellora {
namespace {

using namespace generated;

constexpr int kWorkbooks = 3000;

// Workbooks calculated in full, then edited (numbers changed, cells cleared, formulas replaced)
// and recalculated through the dependency index only: every cell must match the reference after
// each step.
TEST(DifferentialTest, GeneratedWorkbooksMatchTheReferenceEvaluation) {
  InstallFormulaEngine();
  TGenerator gen(20261216);
  TTally full, incremental;
  int cyclic = 0, groupMembers = 0;
  for (int n = 0; n < kWorkbooks; ++n) {
    TBook spec;
    gen.Fill(spec);
    TsWorkbook book;
    for (int s = 0; s < kSheets; ++s) book.AddWorksheet(SheetName(s));
    for (int s = 0; s < kSheets; ++s)
      for (uint32_t r = 0; r < kRows; ++r)
        for (uint32_t c = 0; c < kCols; ++c)
          WriteCell(*book.GetWorksheetByIndex(s), r, c, spec.Cells[s][r][c], s);
    ASSERT_NO_THROW(book.CalcFormulas());
    for (int s = 0; s < kSheets; ++s)
      for (const TsFormula* f : book.GetWorksheetByIndex(s)->Formulas)
        if (f->Parser.IsShifted()) ++groupMembers;
    const int before = full.CycleMembers + full.CycleReaders;
    std::string problem = Check(spec, book, full);
    ASSERT_EQ(problem, "") << "workbook " << n << " after a full calculation\n" << Describe(spec);
    // Cycles leave values that depend on the order of calculation; edits are checked on
    // workbooks without them.
    if (full.CycleMembers + full.CycleReaders != before) {
      ++cyclic;
      continue;
    }
    for (int step = 0; step < 3; ++step) {
      const int s = gen.Pick(kSheets);
      const uint32_t r = static_cast<uint32_t>(gen.Pick(kRows)), c = static_cast<uint32_t>(gen.Pick(kCols));
      TCellSpec& cell = spec.Cells[s][r][c];
      if (cell.Formula && gen.Pick(2) == 0) continue;  // keep the formulas mostly as they are
      cell.Formula.reset();
      const int roll = gen.Pick(10);
      cell.Constant = roll == 0 ? TVal{} : roll == 1 ? TVal::String("y") : TVal::Number(gen.Pick(21) - 10);
      TsWorksheet& sheet = *book.GetWorksheetByIndex(s);
      if (sheet.Formulas.FindFormula(r, c)) sheet.WriteBlank(r, c);
      WriteCell(sheet, r, c, cell, s);
      std::vector<std::pair<uint32_t, uint32_t>> cells{{r, c}};
      RecalculateDependents(book, {{&sheet, &cells, nullptr}}, {});
      TTally stepTally;
      problem = Check(spec, book, stepTally);
      ASSERT_EQ(problem, "") << "workbook " << n << " after setting " << SheetName(s) << "!"
                             << CellName(r, c) << " to " << Show(cell.Constant) << "\n"
                             << Describe(spec);
      if (stepTally.CycleMembers + stepTally.CycleReaders > 0) break;
      incremental.Compared += stepTally.Compared;
    }
  }
  // The generator must really produce both kinds of workbook.
  EXPECT_GT(full.Compared, kWorkbooks * 20);
  EXPECT_GT(full.CycleMembers, 100);
  EXPECT_GT(cyclic, 50);
  EXPECT_GT(incremental.Compared, kWorkbooks * 20);
  // Formulas filled down share the tree of the first one.
  EXPECT_GT(groupMembers, kWorkbooks * 2);
  std::printf("compared %d cells after full calculations, %d after edits; %d cycle members, %d "
              "formulas reading cycles in %d workbooks; %d formulas used a tree of their group\n",
              full.Compared, incremental.Compared, full.CycleMembers, full.CycleReaders, cyclic,
              groupMembers);
}

}  // namespace
}  // namespace cellora
