// cellora-cli dump FILE [--from NAME]: one tab-separated line per non-empty cell.
#include <fmt/core.h>

#include "cli_commands.h"
#include "cli_file_options.h"
#include "formats/registry.h"
#include "formats/workbook_io.h"
#include "model/cell_references.h"
#include "model/workbook.h"
#include "model/worksheet.h"

namespace cellora::cli {

namespace {

// Escapes tab, CR, LF and backslash so that each cell stays one line with six tab-separated
// fields. Doubling the backslash keeps a literal backslash-t apart from an escaped tab: a real tab
// becomes "\t", while the text backslash-t becomes "\\t".
std::string Escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\\': out += "\\\\"; break;
      default: out += c;
    }
  }
  return out;
}

// Every type not listed, cctEmpty included, prints as "empty"; a formula cell with an empty result
// shows that name.
const char* ContentTypeName(TCellContentType type) {
  switch (type) {
    case cctNumber: return "number";
    case cctUTF8String: return "text";
    case cctDateTime: return "date";
    case cctBool: return "bool";
    case cctError: return "error";
    default: return "empty";
  }
}

// The value as stored, before any number format; text cells give their string unescaped, which
// DumpSheet escapes.
std::string RawValue(const TCell& cell) {
  switch (cell.ContentType) {
    case cctNumber: return fmt::format("{}", cell.NumberValue);
    case cctDateTime: return fmt::format("{}", cell.DateTimeValue);
    case cctUTF8String: return std::string(cell.UTF8StringValue());
    case cctBool: return cell.BoolValue ? "TRUE" : "FALSE";
    case cctError: return GetErrorValueStr(cell.ErrorValue);
    default: return {};
  }
}

// Cells that are empty and have no formula are skipped. Each line holds the sheet name, the cell
// reference, the type name, the raw value, the displayed text and the formula.
void DumpSheet(TsWorksheet& sheet, FILE* out) {
  for (const TCell* cell : sheet.Cells) {
    bool hasFormula = cell->HasFormula();
    if (cell->ContentType == cctEmpty && !hasFormula) continue;
    std::string formula = hasFormula ? sheet.ReadFormula(cell) : std::string();
    // Guarantees the leading '=': an empty formula text becomes "=".
    if (hasFormula && (formula.empty() || formula[0] != '=')) formula.insert(0, "=");
    fmt::print(out, "{}\t{}\t{}\t{}\t{}\t{}\n", Escape(sheet.Name()),
               GetCellString(cell->Row, cell->Col), ContentTypeName(cell->ContentType),
               Escape(RawValue(*cell)), Escape(sheet.ReadAsText(cell)), Escape(formula));
  }
}

}  // namespace

// Sheets are dumped in index order, each sheet's cells in the order its Cells container gives
// them.
void DumpWorkbook(TsWorkbook& book, FILE* out) {
  for (int32_t i = 0; i < book.GetWorksheetCount(); ++i) DumpSheet(*book.GetWorksheetByIndex(i), out);
}

// Passing false for allowTo makes --to an unknown option for dump; only one FILE is accepted.
int RunDump(const std::vector<std::string>& args, FILE* out, FILE* err) {
  TFileOptions options;
  std::string problem = ParseFileOptions(args, false, options);
  if (problem.empty() && options.Positional.size() != 1) problem = "dump needs one file";
  if (!problem.empty()) {
    fmt::print(err, "cellora-cli: {}\n", problem);
    return 2;
  }
  try {
    TsWorkbook book;
    book.Options.Include(boReadFormulas);  // formulas are content: a conversion keeps them
    ReadWithWarnings(book, options.Positional[0], options, "cellora-cli", err);
    DumpWorkbook(book, out);
    return 0;
  } catch (const std::exception& e) {
    fmt::print(err, "cellora-cli: {}\n", e.what());
    return 1;
  }
}

}  // namespace cellora::cli
