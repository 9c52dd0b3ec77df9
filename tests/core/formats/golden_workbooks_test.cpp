// The golden workbooks: XLSX files that LibreOffice headless calculated and saved with its
// results (tests/data/golden/make_golden.py makes them). Every formula cell must agree after our
// own calculation, except where LibreOffice differs from the mainstream program, whose documented
// result we follow; those cells are listed below with the value we give.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "formats/workbook_io.h"
#include "libreoffice_recalc.h"
#include "formats/zip/streams.h"
#include "formula/expression_result.h"
#include "formula/formula_engine.h"
#include "model/cell_references.h"
#include "model/workbook.h"
#include "model/worksheet.h"

namespace cellora {
namespace {

std::string DataFile(const std::string& name) {
  return std::string(CELLORA_TEST_DATA_DIR "/golden/") + name;
}

// A cell's value as the file stores it: dates as serials of the workbook's date system.
struct TValue {
  char Kind = 'e';  // n number, s text, b boolean, e error, - empty
  double Number = 0;
  std::string Text;
};

TValue ValueOf(const TCell& cell) {
  TValue v;
  switch (cell.ContentType) {
    case cctNumber: v.Kind = 'n'; v.Number = cell.NumberValue; break;
    case cctDateTime: v.Kind = 'n'; v.Number = CellDateSerial(cell); break;
    case cctBool: v.Kind = 'b'; v.Number = cell.BoolValue; break;
    case cctUTF8String: v.Kind = 's'; v.Text = std::string(cell.UTF8StringValue()); break;
    case cctError: v.Kind = 'e'; v.Text = GetErrorValueStr(cell.ErrorValue); break;
    default: v.Kind = '-'; break;
  }
  // An empty text result and an empty cached value are the same thing in a file.
  if (v.Kind == 's' && v.Text.empty()) v.Kind = '-';
  return v;
}

std::string Show(const TValue& v) {
  switch (v.Kind) {
    case 'n': return fmt::format("{}", v.Number);
    case 'b': return v.Number != 0 ? "TRUE" : "FALSE";
    case '-': return "(empty)";
    default: return v.Text;
  }
}

bool Same(const TValue& a, const TValue& b, double tolerance) {
  if (a.Kind != b.Kind) return false;
  if (a.Kind == 'n')
    return std::fabs(a.Number - b.Number) <= tolerance * std::max(1.0, std::fabs(b.Number));
  return a.Kind == 'b' ? a.Number == b.Number : a.Text == b.Text;
}

struct TBook {
  const char* File;
  double Tolerance;  // relative, for numbers
};

// Where LibreOffice's saved result is not the mainstream program's: the value we give, and why.
struct TDifference {
  const char* File;
  const char* Cell;
  const char* Ours;
  const char* Why;
};

const TDifference kDifferences[] = {
    {"cycles.xlsx", "A1", "#CIRC!", "a cell in a cycle shows the circular-reference error (LibreOffice: Err:522, saved as #VALUE!)"},
    {"cycles.xlsx", "B1", "#CIRC!", "a cell in a cycle shows the circular-reference error (LibreOffice: Err:522, saved as #VALUE!)"},
    {"operators.xlsx", "D7", "#NULL!", "an empty intersection is #NULL! (LibreOffice saves #REF!)"},
    {"values.xlsx", "D1", "8", "a text typed as an argument is converted: SUM(\"7\",1) is 8 (LibreOffice: #VALUE!)"},
    {"values.xlsx", "D2", "6.5", "a boolean in a referenced cell is not a number for SUM (LibreOffice stores TRUE as 1)"},
    {"values.xlsx", "D6", "3.25", "a boolean in a referenced cell is not a number for AVERAGE (LibreOffice stores TRUE as 1)"},
    {"values.xlsx", "D7", "2", "a boolean in a referenced cell is not a number for COUNT (LibreOffice stores TRUE as 1)"},
    {"criteria.xlsx", "E1", "2", "criterion \"1\" matches the number 1 and the text \"1\", not TRUE (LibreOffice counts TRUE as 1)"},
    {"criteria.xlsx", "E7", "1", "criterion TRUE matches booleans only (LibreOffice also counts the number 1)"},
    {"criteria.xlsx", "E12", "20", "a boolean is not a number under a numeric criterion (LibreOffice counts TRUE as 1)"},
    {"criteria.xlsx", "E13", "2", "a boolean is not a number under a numeric criterion (LibreOffice counts TRUE as 1)"},
    {"criteria.xlsx", "E16", "8", "\"<>1\" keeps TRUE (LibreOffice takes TRUE for 1)"},
    {"rounding.xlsx", "A4", "#NUM!", "FLOOR of a positive number with a negative step is #NUM! (LibreOffice: Err:502)"},
    {"rounding.xlsx", "A9", "#NUM!", "CEILING of a positive number with a negative step is #NUM! (LibreOffice: Err:502)"},
    {"rounding.xlsx", "A12", "#DIV/0!", "FLOOR with a step of 0 divides by zero (LibreOffice: Err:502)"},
};

const TDifference* FindDifference(const std::string& file, const std::string& cell) {
  for (const TDifference& d : kDifferences)
    if (file == d.File && cell == d.Cell) return &d;
  return nullptr;
}

using TValues = std::map<std::pair<int32_t, std::string>, TValue>;

// The values of every formula cell, by sheet and cell name.
TValues FormulaValues(TsWorkbook& book) {
  TValues values;
  for (int32_t s = 0; s < book.GetWorksheetCount(); ++s) {
    TsWorksheet& sheet = *book.GetWorksheetByIndex(s);
    for (TCell* cell : sheet.Cells)
      if (sheet.Formulas.FindFormula(cell->Row, cell->Col))
        values[{s, GetCellString(cell->Row, cell->Col)}] = ValueOf(*cell);
  }
  return values;
}

void Read(TsWorkbook& book, const std::string& file) {
  book.Options.Include(boReadFormulas);
  ReadFromFile(book, file);
}

std::string Write(TsWorkbook& book, TsSpreadsheetFormat format) {
  TMemoryStream stream;
  WriteToStream(book, stream, format);
  return stream.TakeString();
}

void ReadBytes(TsWorkbook& book, const std::string& bytes, TsSpreadsheetFormat format) {
  book.Options.Include(boReadFormulas);
  TMemoryStream stream(bytes);
  ReadFromStream(book, stream, format);
}

// Compares our values with LibreOffice's; a listed difference must show our value instead
// (when `checkOurs`) or is left out. Returns the number of cells that agree.
size_t Compare(const char* file, const TValues& ours, const TValues& theirs, double tolerance,
               bool checkOurs, size_t& differences) {
  size_t agreed = 0;
  differences = 0;
  for (const auto& [key, their] : theirs) {
    SCOPED_TRACE(std::string(file) + " " + key.second);
    auto it = ours.find(key);
    const TValue mine = it == ours.end() ? TValue{'-', 0, {}} : it->second;
    if (const TDifference* d = FindDifference(file, key.second)) {
      if (checkOurs) {
        EXPECT_EQ(Show(mine), d->Ours) << d->Why;
      }
      ++differences;
      continue;
    }
    const bool same = Same(mine, their, tolerance);
    EXPECT_TRUE(same) << "ours " << Show(mine) << ", LibreOffice " << Show(their);
    agreed += same;
  }
  return agreed;
}

class GoldenWorkbooks : public ::testing::TestWithParam<TBook> {
 protected:
  void SetUp() override { InstallFormulaEngine(); }
};

TEST_P(GoldenWorkbooks, EveryFormulaAgreesAfterRecalculation) {
  const TBook& param = GetParam();
  TsWorkbook book;
  Read(book, DataFile(param.File));
  // The results LibreOffice saved, before our calculation replaces them.
  const TValues saved = FormulaValues(book);
  ASSERT_FALSE(saved.empty());
  book.CalcFormulas();
  size_t differences = 0;
  const size_t agreed = Compare(param.File, FormulaValues(book), saved, param.Tolerance, true, differences);
  std::printf("golden %s: %zu of %zu formula cells agree with LibreOffice, %zu follow the mainstream program\n",
              param.File, agreed, saved.size() - differences, differences);
}

// XLSX -> ODS -> XLSX through us keeps every formula and its value.
TEST_P(GoldenWorkbooks, SurviveXlsxOdsXlsx) {
  const TBook& param = GetParam();
  TsWorkbook book;
  Read(book, DataFile(param.File));
  book.CalcFormulas();
  const TValues first = FormulaValues(book);
  TsWorkbook ods;
  ReadBytes(ods, Write(book, sfOOXML), sfOOXML);
  TsWorkbook back;
  ReadBytes(back, Write(ods, sfOpenDocument), sfOpenDocument);
  TsWorkbook xlsx;
  ReadBytes(xlsx, Write(back, sfOOXML), sfOOXML);
  EXPECT_EQ(xlsx.CalcSettings.Date1904, book.CalcSettings.Date1904);
  xlsx.CalcFormulas();
  const TValues last = FormulaValues(xlsx);
  ASSERT_EQ(last.size(), first.size());
  for (const auto& [key, value] : first) {
    SCOPED_TRACE(std::string(param.File) + " " + key.second);
    ASSERT_TRUE(last.count(key));
    EXPECT_TRUE(Same(last.at(key), value, param.Tolerance)) << Show(last.at(key)) << " after, " << Show(value) << " before";
  }
}

const TBook kBooks[] = {
    {"arrays.xlsx", 1e-12}, {"operators.xlsx", 1e-12}, {"names.xlsx", 1e-12},
    {"cycles.xlsx", 1e-12},
    // Both programs stop iterating once a step changes less than the workbook's 1E-6, from
    // whatever value the cell held.
    {"iterative.xlsx", 1e-5}, {"dates1904.xlsx", 1e-12}, {"dates1900.xlsx", 1e-12},
    {"values.xlsx", 1e-12}, {"criteria.xlsx", 1e-12}, {"rounding.xlsx", 1e-12},
};

// Our XLSX -> ODS -> XLSX results, their saved values taken out, recalculated by LibreOffice:
// it must read our formulas, names, arrays and date system as we do.
TEST(GoldenWorkbooksPeer, LibreOfficeCalculatesOurFilesAlike) {
  if (!testing::HaveLibreOfficeAndPython()) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
  InstallFormulaEngine();
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("cellora_golden_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "ours");
  std::map<std::string, TValues> expected;
  for (const TBook& b : kBooks) {
    TsWorkbook book;
    Read(book, DataFile(b.File));
    book.CalcFormulas();
    expected[b.File] = FormulaValues(book);
    TsWorkbook ods;
    ReadBytes(ods, Write(book, sfOpenDocument), sfOpenDocument);
    WriteToFile(ods, (dir / "ours" / b.File).string(), sfOOXML, true);
  }
  ASSERT_EQ(testing::RecalculateWithLibreOffice(dir, "ours"), 0);
  for (const TBook& b : kBooks) {
    const fs::path result = dir / "out" / b.File;
    ASSERT_TRUE(fs::exists(result)) << b.File << ": LibreOffice wrote nothing";
    TsWorkbook theirs;
    Read(theirs, result.string());
    size_t differences = 0;
    const TValues values = FormulaValues(theirs);
    EXPECT_EQ(values.size(), expected[b.File].size()) << b.File;
    Compare(b.File, expected[b.File], values, b.Tolerance, false, differences);
  }
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(
    Files, GoldenWorkbooks, ::testing::ValuesIn(kBooks),
    [](const ::testing::TestParamInfo<TBook>& info) {
      std::string name = info.param.File;
      return name.substr(0, name.find('.'));
    });

}  // namespace
}  // namespace cellora
