/*
 * Counts the kinds of kept content in a workbook, skipping stale items, to build a sentence naming
 * them and the notes given when a save would lose them. KeptContentSummary walks the workbook's
 * parts and fragments, then each sheet's part and fragments, keeping kinds in the order they first
 * appear; KeptContentLossNotes calls it when the target format differs from the source.
 */
#include "formats/kept_notes.h"

#include <fmt/printf.h>

#include <map>

#include "base/messages.h"
#include "formats/registry.h"
#include "model/workbook.h"
#include "model/worksheet.h"

namespace cellora {

namespace {

// Kinds whose plural is the word itself.
bool Uncountable(std::string_view kind) {
  // Any kind ending in "s" counts as already plural.
  return kind.ends_with("s") || kind == "theme" || kind == "page setup" || kind == "workbook protection";
}

void Count(std::map<std::string, size_t>& counts, std::vector<std::string>& order, const std::string& kind) {
  if (kind.empty()) return;
  if (counts[kind]++ == 0) order.push_back(kind);
}

}  // namespace

std::string KeptKindPlural(std::string_view kind) {
  return Uncountable(kind) ? std::string(kind) : std::string(kind) + "s";
}

std::string KeptContentSummary(const TsWorkbook& book, bool withPageSetup) {
  std::map<std::string, size_t> counts;
  std::vector<std::string> order;
  for (const auto& part : book.Kept.Parts)
    if (!part->Stale) Count(counts, order, part->Kind);
  for (const auto& f : book.Kept.Fragments)
    if (!f->Stale && (withPageSetup || f->Kind != "page setup")) Count(counts, order, f->Kind);
  for (int32_t i = 0; i < book.GetWorksheetCount(); ++i) {
    const TsKeptContent& kept = book.GetWorksheetByIndex(i)->Kept;
    if (kept.SheetPart) Count(counts, order, kept.SheetPart->Kind);
    bool pageSetup = false;
    for (const auto& f : kept.Fragments) {
      if (f->Stale) continue;
      // Margins, paper and headers of one sheet are one page setup.
      if (f->Kind == "page setup") pageSetup = true;
      else Count(counts, order, f->Kind);
    }
    // Counted once per sheet, and only when withPageSetup; two such sheets still read just "page
    // setup", as that kind is uncountable.
    if (pageSetup && withPageSetup) Count(counts, order, "page setup");
  }
  std::string text;
  for (size_t i = 0; i < order.size(); ++i) {
    const std::string& kind = order[i];
    // Commas between kinds and " and " before the last: kinds a, b, c give "a, b and c".
    if (i > 0) text += i + 1 == order.size() ? " and " : ", ";
    const size_t n = counts[kind];
    // A theme reads "a theme", other uncountable kinds their bare name; a counted kind "note" seen
    // 3 times gives "3 notes", once gives "1 note".
    if (kind == "theme") text += "a theme";
    else if (Uncountable(kind)) text += kind;
    else text += n == 1 ? "1 " + kind : std::to_string(n) + " " + KeptKindPlural(kind);
  }
  return text;
}

std::vector<std::string> KeptContentLossNotes(const TsWorkbook& book, TsSpreadFormatID format,
                                              const std::string& fileName) {
  std::vector<std::string> notes;
  const int32_t source = book.Kept.SourceFormat;
  if (source < 0) return notes;
  if (format != source) {
    // Both spreadsheet formats write page setup from the sheets' page layouts.
    const bool pageSetupLost = format != sfOOXML && format != sfOpenDocument;
    std::string summary = KeptContentSummary(book, pageSetupLost);
    if (!summary.empty())
      notes.push_back(fmt::sprintf(msg::kKeptContentNotStorable, summary, FormatNameOf(format)));
    return notes;
  }
  // Saving to the source format loses only macros, in an OOXML file whose extension isn't .xlsm;
  // each live macros part adds a note.
  if (format == sfOOXML && LowerExtension(fileName) != ".xlsm") {
    for (const auto& part : book.Kept.Parts)
      if (part->Kind == "macros" && !part->Stale) notes.push_back(msg::kKeptMacrosNeedXlsm);
  }
  return notes;
}

}  // namespace cellora
