// The AI answer records of a workbook (where each AI cell's answer came from) in a package part
// of their own, which other programs ignore: "cellora/ai-answers.xml" in XLSX and ODS packages.
#pragma once

#include <string>
#include <string_view>

namespace cellora {

class TsWorkbook;

inline constexpr std::string_view kAIAnswersPartName = "cellora/ai-answers.xml";
inline constexpr std::string_view kAIAnswersContentType = "application/vnd.quorvant.cellora.ai-answers+xml";

// The part's XML, keyed by sheet name and cell; empty when no AI cell of the workbook holds an
// answer record.
std::string AIAnswersPart(TsWorkbook& book);
// Files the records of the part under the cells they name, in the workbook's calculation state.
// Records of unknown sheets, bad cell references and damaged XML are skipped: the part only
// adds knowledge, the workbook reads without it.
void ReadAIAnswersPart(TsWorkbook& book, std::string_view xml);
// The ODS manifest entry of the part, or empty when the workbook writes none.
std::string AIAnswersManifestEntry(TsWorkbook& book);

}  // namespace cellora
