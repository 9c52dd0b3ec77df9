// A sample of the differential test's generated workbooks, written as XLSX without saved values
// and calculated by LibreOffice: every cell LibreOffice computes must equal the plain
// one-formula-at-a-time evaluation, as the engine's own cells do.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "../formula/generated_workbooks.h"
#include "formats/workbook_io.h"
#include "libreoffice_recalc.h"

namespace cellora {
namespace {

using namespace generated;

constexpr int kSample = 40;

void CollectReadCells(const TExpr& e, std::vector<std::array<uint32_t, 3>>& cells) {
  if (e.Kind == TExpr::kRef || e.Kind == TExpr::kAgg) {
    const uint32_t row2 = e.Kind == TExpr::kRef ? e.Row1 : e.Row2, col2 = e.Kind == TExpr::kRef ? e.Col1 : e.Col2;
    for (uint32_t r = e.Row1; r <= row2; ++r)
      for (uint32_t c = e.Col1; c <= col2; ++c) cells.push_back({static_cast<uint32_t>(e.Sheet), r, c});
  }
  for (const auto& a : e.Args) CollectReadCells(*a, cells);
}

// Whether a formula reads a cell that holds a boolean. LibreOffice's booleans are numbers, so
// such workbooks differ on purpose: COUNT and MAX over a range see them, and TRUE > 5 is false.
bool ReadsABoolean(const TBook& spec) {
  std::vector<std::array<uint32_t, 3>> cells;
  for (int s = 0; s < kSheets; ++s)
    for (uint32_t r = 0; r < kRows; ++r)
      for (uint32_t c = 0; c < kCols; ++c)
        if (spec.Cells[s][r][c].Formula) CollectReadCells(*spec.Cells[s][r][c].Formula, cells);
  TReference reference(spec);
  for (const auto& [s, r, c] : cells) {
    bool member = false;
    const std::optional<TVal> v = reference.CellValue(static_cast<int>(s), r, c, member);
    if (v && v->Kind == TVal::kBool) return true;
  }
  return false;
}

TEST(GeneratedWorkbooksPeer, LibreOfficeCalculatesTheSampleAlike) {
  if (!testing::HaveLibreOfficeAndPython()) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
  InstallFormulaEngine();
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("cellora_generated_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "ours");
  // Workbooks with circular references are left out: the programs show them differently
  // (#CIRC! and Err:522), and what reads a cycle depends on the order of calculation. So are
  // workbooks whose formulas read booleans (see ReadsABoolean).
  TGenerator gen(20261217);
  std::vector<TBook> specs(kSample);
  int tried = 0;
  for (int n = 0; n < kSample; ++tried) {
    ASSERT_LT(tried, 20 * kSample) << "the generator gives too few workbooks without cycles";
    TBook& spec = specs[n] = TBook{};
    gen.Fill(spec);
    TsWorkbook book;
    for (int s = 0; s < kSheets; ++s) book.AddWorksheet(SheetName(s));
    for (int s = 0; s < kSheets; ++s)
      for (uint32_t r = 0; r < kRows; ++r)
        for (uint32_t c = 0; c < kCols; ++c) WriteCell(*book.GetWorksheetByIndex(s), r, c, spec.Cells[s][r][c], s);
    book.CalcFormulas();
    TTally tally;
    ASSERT_EQ(Check(spec, book, tally), "") << Describe(spec);
    if (tally.CycleMembers + tally.CycleReaders > 0 || ReadsABoolean(spec)) continue;
    WriteToFile(book, (dir / "ours" / ("w" + std::to_string(n) + ".xlsx")).string(), sfOOXML, true);
    ++n;
  }
  ASSERT_EQ(testing::RecalculateWithLibreOffice(dir, "ours"), 0);
  int compared = 0;
  for (int n = 0; n < kSample; ++n) {
    const fs::path result = dir / "out" / ("w" + std::to_string(n) + ".xlsx");
    ASSERT_TRUE(fs::exists(result)) << result << ": LibreOffice wrote nothing";
    TsWorkbook theirs;
    ReadFromFile(theirs, result.string());
    ASSERT_EQ(theirs.GetWorksheetCount(), kSheets);
    TTally tally;
    // Where both operands of an operator are errors, the programs may give different ones: an
    // error matches an error.
    EXPECT_EQ(Check(specs[n], theirs, tally, true), "") << "workbook " << n << " as LibreOffice calculates it\n"
                                                  << Describe(specs[n]);
    compared += tally.Compared;
  }
  std::printf("LibreOffice agrees on %d cells of %d generated workbooks\n", compared, kSample);
  if (!std::getenv("KEEPDIR")) fs::remove_all(dir);
}

}  // namespace
}  // namespace cellora
