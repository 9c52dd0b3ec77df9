/*
 * Writes the AI answer records of the calculation state to a package part and reads them back.
 * AIAnswersPart walks sheets in workbook order and, within each, the store's entries for that
 * sheet. It writes one cell element per entry that holds a record and whose cell still has a
 * formula. ReadAIAnswersPart parses the same attributes and files each record under its sheet and
 * cell. The manifest entry exists only when the part would be non-empty.
 */
#include "formats/ai_answers_part.h"

#include <fmt/format.h>
#include <pugixml.hpp>

#include <charconv>

#include "formats/xml/xml_text.h"
#include "formula/calc_context.h"
#include "model/cell_references.h"
#include "model/workbook.h"
#include "model/worksheet.h"

namespace cellora {

namespace {

constexpr std::string_view kNamespace = "urn:quorvant:cellora:ai-answers:1";

// Appends ` name="value"` with the value XML-escaped.
void Attribute(std::string& out, std::string_view name, std::string_view value) {
  out += ' ';
  out += name;
  out += "=\"";
  AppendXMLEscaped(out, value, true);
  out += '"';
}

template <typename T>
bool ParseNumber(std::string_view text, T& value, int base = 10) {
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, value, base);
  return error == std::errc() && at == end;
}

}  // namespace

std::string AIAnswersPart(TsWorkbook& book) {
  if (!book.CalcState) return {};
  const TsAIAnswerStore& store = CalcContextOf(book).AIAnswers;
  std::string cells;
  for (int32_t i = 0; i < book.GetWorksheetCount(); ++i) {
    const TsWorksheet* sheet = book.GetWorksheetByIndex(i);
    // Starts at the sheet's first possible key and stops at the first key of another sheet, so one
    // sheet's entries must lie together in the map's order.
    for (auto it = store.Cells().lower_bound({sheet, 0, 0}); it != store.Cells().end() && it->first.Sheet == sheet;
         ++it) {
      const TsAIAnswerRecord* record = it->second.Answer ? &*it->second.Answer : nullptr;
      // Entries without a record, or whose cell no longer holds a formula, are not written.
      if (record == nullptr || sheet->Formulas.FindFormula(it->first.Row, it->first.Col) == nullptr) continue;
      cells += "<cell";
      Attribute(cells, "sheet", sheet->Name());
      Attribute(cells, "ref", GetCellString(it->first.Row, it->first.Col));
      Attribute(cells, "service", record->Request.Service);
      Attribute(cells, "model", record->Request.Model);
      // Written as 16 zero-padded hex digits and parsed back with base 16.
      Attribute(cells, "requestHash", fmt::format("{:016x}", record->Request.Hash));
      // askedAt is omitted when 0 and latencyMs when negative. The reader maps missing or bad
      // values back to 0 and -1.
      if (record->AskedAt > 0) Attribute(cells, "askedAt", std::to_string(record->AskedAt));
      if (record->LatencyMs >= 0) Attribute(cells, "latencyMs", std::to_string(record->LatencyMs));
      Attribute(cells, "prompt", record->Request.Prompt);
      Attribute(cells, "answer", record->Answer);
      cells += "/>\r\n";
    }
  }
  if (cells.empty()) return {};
  return fmt::format("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<aiAnswers xmlns=\"{}\">\r\n{}</aiAnswers>",
                     kNamespace, cells);
}

std::string AIAnswersManifestEntry(TsWorkbook& book) {
  // Builds the whole part only to test whether it is empty.
  if (AIAnswersPart(book).empty()) return {};
  return fmt::format("  <manifest:file-entry manifest:media-type=\"text/xml\" manifest:full-path=\"{}\" />\r\n",
                     kAIAnswersPartName);
}

void ReadAIAnswersPart(TsWorkbook& book, std::string_view xml) {
  pugi::xml_document doc;
  // XML that does not load adds nothing. A missing root yields an empty pugixml node, so the loop
  // below runs zero times.
  if (!doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8)) return;
  const pugi::xml_node root = doc.child("aiAnswers");
  for (pugi::xml_node cell = root.child("cell"); cell; cell = cell.next_sibling("cell")) {
    TsWorksheet* sheet = book.GetWorksheetByName(std::string(GetAttrValue(cell, "sheet")));
    uint32_t row = 0, col = 0;
    TsAIAnswerRecord record;
    // Sheet, ref and requestHash are required; the text attributes may be missing.
    if (sheet == nullptr || !ParseCellString(GetAttrValue(cell, "ref"), row, col) ||
        !ParseNumber(GetAttrValue(cell, "requestHash"), record.Request.Hash, 16))
      continue;
    record.Request.Service = GetAttrValue(cell, "service");
    record.Request.Model = GetAttrValue(cell, "model");
    record.Request.Prompt = GetAttrValue(cell, "prompt");
    record.Answer = GetAttrValue(cell, "answer");
    if (!ParseNumber(GetAttrValue(cell, "askedAt"), record.AskedAt)) record.AskedAt = 0;
    if (!ParseNumber(GetAttrValue(cell, "latencyMs"), record.LatencyMs)) record.LatencyMs = -1;
    CalcContextOf(book).AIAnswers.SetAnswer(sheet, row, col, std::move(record));
  }
}

}  // namespace cellora
