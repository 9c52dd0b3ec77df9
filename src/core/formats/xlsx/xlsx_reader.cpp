// The package-level part of the XLSX reader: order of the parts, relationships, the workbook
// part, defined names and document metadata.
#include "formats/xlsx/xlsx_reader.h"

#include <fmt/printf.h>

#include "base/exceptions.h"
#include "base/messages.h"
#include "formats/builtin_formats.h"
#include "formats/ai_answers_part.h"
#include "formats/xlsx/xlsx_common.h"
#include "formats/xlsx/xlsx_page_layout.h"
#include "formats/xlsx/xlsx_kept.h"
#include "formats/xlsx/xlsx_xml.h"
#include "formats/xml/xml_document.h"
#include "formats/zip/unzipper.h"
#include "formula/name_formulas.h"
#include "model/cell_references.h"
#include "model/workbook.h"
#include "model/worksheet.h"

namespace cellora {

using namespace xlsx;

namespace {

// Largest part inflated: far above the 1,048,576-row worksheet, far below what memory holds.
constexpr uint64_t kMaxPartSize = uint64_t{1} << 30;

}  // namespace

TsSpreadOOXMLReader::TsSpreadOOXMLReader(TsWorkbook& workbook) : TsCustomSpreadReader(workbook) {
  limits_.MaxRowCount = kMaxRows;
  limits_.MaxColCount = kMaxCols;
  limits_.MaxSheetNameLength = kMaxSheetNameLength;
  limits_.MaxCharsInTextCell = kMaxTextLength;
}

TsSpreadOOXMLReader::~TsSpreadOOXMLReader() = default;

bool TsSpreadOOXMLReader::ProbeStream(TStream& stream) { return IsZipStream(stream); }

bool TsSpreadOOXMLReader::StreamIsEncrypted(TStream& stream) { return IsCompoundDocument(stream); }

void TsSpreadOOXMLReader::LogNotKept(std::string_view kind) {
  if (loggedKinds_.insert(std::string(kind)).second)
    workbook_.AddErrorMsg(fmt::sprintf(msg::kXlsxNotKept, std::string(kind)));
}

// Problems that may repeat in every cell are logged once per text.
void TsSpreadOOXMLReader::LogProblem(const std::string& message) {
  if (loggedKinds_.size() > 1000) return;  // a hostile file cannot grow the log without bound
  if (loggedKinds_.insert(message).second) workbook_.AddErrorMsg(message);
}

bool TsSpreadOOXMLReader::ReadPart(const std::string& name, TMemoryStream& target) {
  target.Clear();
  const TFullZipFileEntry* entry = unzipper_->FindEntry(name);
  if (!entry) return false;
  // The recorded size may be forged: reserve no more than the data can inflate to.
  target.Reserve(static_cast<size_t>(std::min(entry->Size, entry->CompressedSize * 1100 + 4096)));
  unzipper_->UnZipOneFile(*entry, target);
  target.SetPosition(0);
  return true;
}

bool TsSpreadOOXMLReader::LoadPart(const std::string& name, pugi::xml_document& doc) {
  if (!ReadPart(name, partBuffer_)) return false;
  LoadXMLDocument(doc, partBuffer_.View(), name);
  return true;
}

TsSpreadOOXMLReader::TRelationships TsSpreadOOXMLReader::ReadRelationships(
    const std::string& sourcePart) {
  TRelationships rels;
  pugi::xml_document doc;
  if (!LoadPart(RelsPartOf(sourcePart), doc)) return rels;
  for (pugi::xml_node node : Children(doc.document_element(), "Relationship")) {
    TRelationship rel;
    rel.Id = node.attribute("Id").value();
    rel.Type = node.attribute("Type").value();
    rel.External = std::string_view(node.attribute("TargetMode").value()) == "External";
    std::string_view target = node.attribute("Target").value();
    rel.Target = rel.External ? std::string(target) : ResolveTarget(sourcePart, target);
    rels.push_back(std::move(rel));
  }
  return rels;
}

void TsSpreadOOXMLReader::ReadFromStream(TStream& stream, const std::string& password,
                                         TsStreamOptions /*options*/) {
  std::string pw = password;
  ObtainPassword(stream, pw);
  // Past the container check, what fails is the package: the message says it is damaged.
  try {
    ReadPackage(stream);
  } catch (const EZipError& e) {
    throw ETabuloReader(fmt::sprintf(msg::kFileDamaged, e.what()));
  } catch (const ETabuloReader& e) {
    throw ETabuloReader(fmt::sprintf(msg::kFileDamaged, e.what()));
  }
}

void TsSpreadOOXMLReader::ReadPackage(TStream& stream) {
  unzipper_ = std::make_unique<TUnZipper>(stream);
  unzipper_->MaxMemberSize = kMaxPartSize;
  unzipper_->Examine();
  readFormulas_ = workbook_.Options.Contains(boReadFormulas);
  builtinNumFormats_ = BuiltinNumFormats(workbook_.FormatSettings);
  palette_ = DefaultPalette();
  TsNotificationGuard quiet(workbook_);

  ReadContentTypes();
  // The package's relationships name the workbook part; the usual place is the fallback.
  const TRelationships packageRels = ReadRelationships("");
  for (const TRelationship& rel : packageRels)
    if (rel.Type.ends_with("/officeDocument") && !rel.External && !rel.Target.empty())
      workbookPart_ = rel.Target;
  if (!LoadPart(workbookPart_, workbookDoc_) &&
      (workbookPart_ == "xl/workbook.xml" || !LoadPart(workbookPart_ = "xl/workbook.xml", workbookDoc_)))
    throw ETabuloReader(fmt::sprintf(msg::kDefectiveStructure, "xlsx"));
  ReadWorkbookPart(workbookDoc_.document_element());
  ReadTheme();
  ReadStyles();
  ReadSharedStrings();
  for (size_t i = 0; i < sheets_.size(); ++i) {
    const std::string& type = sheets_[i].RelType;
    if (type == "chartsheet" || type == "dialogsheet" || type == "macrosheet")
      KeepChartSheet(sheets_[i]);
    else
      ReadWorksheet(sheets_[i], static_cast<int32_t>(i));
  }
  if (activeTab_ >= 0 && activeTab_ < workbook_.GetWorksheetCount())
    workbook_.SelectWorksheet(workbook_.GetWorksheetByIndex(activeTab_));
  ReadMetadata();
  ReadCustomMetadata();
  KeepRelations(packageRels, workbook_.Kept, nullptr, true);
  KeepRelations(workbookRels_, workbook_.Kept, nullptr, false);
  workbook_.Kept.SourceFormat = sfOOXML;
  if (ReadPart(std::string(kAIAnswersPartName), partBuffer_)) ReadAIAnswersPart(workbook_, partBuffer_.View());
}

// The target of the workbook's first relationship of that type, or the usual place.
std::string TsSpreadOOXMLReader::PartOfType(std::string_view typeName, const std::string& fallback) const {
  for (const TRelationship& rel : workbookRels_)
    if (!rel.External && !rel.Target.empty() && RelTypeName(rel.Type) == typeName) return rel.Target;
  return fallback;
}

// The date system and iterative calculation: what the formula engine needs to calculate as the
// file's author did.
void TsSpreadOOXMLReader::ReadCalcSettings(const pugi::xml_node& root) {
  TsCalcSettings& settings = workbook_.CalcSettings;
  settings.Date1904 = date1904_;
  pugi::xml_node calc = Child(root, "calcPr");
  if (!calc) return;
  settings.Iterate = ParseBool(calc.attribute("iterate").value(), false);
  int64_t count = 0;
  if (ParseInt(calc.attribute("iterateCount").value(), count) && count >= 1 && count <= 32767)
    settings.IterateCount = static_cast<int32_t>(count);
  double delta = 0;
  if (ParseDouble(calc.attribute("iterateDelta").value(), delta) && delta >= 0)
    settings.IterateDelta = delta;
}

void TsSpreadOOXMLReader::ReadWorkbookPart(const pugi::xml_node& root) {
  if (pugi::xml_node pr = Child(root, "workbookPr"))
    date1904_ = ParseBool(pr.attribute("date1904").value(), false);
  ReadCalcSettings(root);
  ReadSheetList(Child(root, "sheets"));
  workbookRels_ = ReadRelationships(workbookPart_);
  for (size_t i = 0; i < sheets_.size(); ++i) {
    TSheetInfo& info = sheets_[i];
    for (const TRelationship& rel : workbookRels_) {
      if (rel.Id != info.RelId || rel.External) continue;
      info.Part = rel.Target;
      info.RelType = RelTypeName(rel.Type);
    }
    if (info.Part.empty()) info.Part = fmt::format("xl/worksheets/sheet{}.xml", i + 1);
    info.Rels = ReadRelationships(info.Part);
  }
  ReadDefinedNames(Child(root, "definedNames"));
  KeepWorkbookElements(root);
  if (pugi::xml_node view = Child(Child(root, "bookViews"), "workbookView")) {
    std::string_view tab = view.attribute("activeTab").value();
    int64_t value = 0;
    if (!tab.empty()) {
      if (ParseInt(tab, value) && value >= 0 && value < static_cast<int64_t>(sheets_.size()))
        activeTab_ = static_cast<int32_t>(value);
      else
        LogProblem(fmt::sprintf(msg::kXlsxInvalidValue, "activeTab", std::string(tab),
                                workbookPart_));
    }
  }
}

void TsSpreadOOXMLReader::ReadSheetList(const pugi::xml_node& sheets) {
  for (pugi::xml_node node : Children(sheets, "sheet")) {
    TSheetInfo info;
    info.Name = node.attribute("name").value();
    info.RelId = PrefixedAttr(node, "id");
    info.Hidden = std::string_view(node.attribute("state").value()) == "hidden";
    std::string name = info.Name;
    if (!workbook_.ValidWorksheetName(name, true)) name = fmt::format("Sheet{}", sheets_.size() + 1);
    if (!workbook_.ValidWorksheetName(name, true)) name = "Sheet";
    info.Sheet = workbook_.AddWorksheet(name, true);
    if (info.Hidden) info.Sheet->Options.Include(soHidden);
    sheets_.push_back(std::move(info));
  }
}

void TsSpreadOOXMLReader::ReadDefinedNames(const pugi::xml_node& names) {
  std::vector<pugi::xml_node> nodes;
  for (pugi::xml_node node : Children(names, "definedName")) nodes.push_back(node);
  ReadInRounds(std::move(nodes), [this](const pugi::xml_node& node, bool lastTry) {
    return ReadDefinedName(node, lastTry);
  });
}

// False when the name holds a formula that does not read (yet) and `lastTry` is not set; the
// caller tries again later. On the last try such a name is kept as written.
bool TsSpreadOOXMLReader::ReadDefinedName(const pugi::xml_node& node, bool lastTry) {
  std::string name = node.attribute("name").value();
  std::string_view text = NodeText(node);
  int32_t sheetIndex = -1;
  if (pugi::xml_attribute id = node.attribute("localSheetId")) {
    int64_t value = 0;
    if (!ParseInt(id.value(), value) || value < 0 ||
        value >= static_cast<int64_t>(sheets_.size())) {
      workbook_.AddErrorMsg(msg::kInvalidLocalSheetId);
      return true;
    }
    sheetIndex = static_cast<int32_t>(value);
  }
  if ((name == "_xlnm.Print_Area" || name == "_xlnm.Print_Titles") && sheetIndex < 0)
    workbook_.AddErrorMsg(fmt::sprintf(msg::kNoLocalSheetId, name));
  if ((name == "_xlnm.Print_Area" || name == "_xlnm.Print_Titles") && sheetIndex >= 0) {
    TsPageLayout& layout = sheets_[static_cast<size_t>(sheetIndex)].Sheet->PageLayout;
    if (!(name == "_xlnm.Print_Area" ? ReadPrintAreaName(text, layout) : ReadPrintTitlesName(text, layout)))
      workbook_.AddErrorMsg(msg::kInvalidDefinedNameRange);
  }
  // Names of features (print ranges and titles, filter ranges), names of constants, formulas,
  // several ranges or unknown sheets are kept as written; the model holds plain ranges.
  std::string sheet1, sheet2;
  uint32_t r1 = 0, c1 = 0, r2 = 0, c2 = 0;
  TsCellRefFlags flags;
  if (name.starts_with("_xlnm.") || !TsDefinedNames::ValidName(name)) {
    KeepDefinedName(node, sheetIndex);
    return true;
  }
  const bool range = ParseCellRangeString(text, sheet1, sheet2, r1, c1, r2, c2, flags) && !sheet1.empty();
  if (sheet2.empty()) sheet2 = sheet1;
  int32_t s1 = workbook_.GetWorksheetIndex(sheet1), s2 = workbook_.GetWorksheetIndex(sheet2);
  // Relative references move with the cell that uses the name: a formula, not a range.
  const bool relative = flags.Contains(rfRowRelative) || flags.Contains(rfColRelative) ||
                        flags.Contains(rfRow2Relative) || flags.Contains(rfCol2Relative);
  if (!range || s1 < 0 || s2 < 0 || relative) {
    if (ReadFormulaName(name, text, sheetIndex)) return true;
    if (!lastTry) return false;
    KeepDefinedName(node, sheetIndex);
    return true;
  }
  TsDefinedNames& list =
      sheetIndex < 0 ? workbook_.DefinedNames : sheets_[static_cast<size_t>(sheetIndex)].Sheet->DefinedNames;
  if (s1 < 0 || s2 < 0 || list.Exists(name) ||
      list.Add(name, s1, s2, r1, c1, r2, c2) < 0)
    KeepDefinedName(node, sheetIndex);
  return true;
}

// A name holding a formula (a constant, a calculation, several areas, relative references,
// which XLSX files count from A1). False when the text does not read as a formula here (links to
// other workbooks): the caller keeps it as written.
bool TsSpreadOOXMLReader::ReadFormulaName(const std::string& name, std::string_view text, int32_t sheetIndex) {
  if (text.empty() || text.find('[') != std::string_view::npos) return false;
  TsWorksheet* base = sheetIndex >= 0 ? sheets_[static_cast<size_t>(sheetIndex)].Sheet : workbook_.GetFirstWorksheet();
  if (!base || !IsNameFormula(*base, text, fdExcelA1)) return false;
  TsDefinedNames& list = sheetIndex < 0 ? workbook_.DefinedNames : base->DefinedNames;
  return list.AddFormula(name, text, base->GetIndex(), 0, 0) >= 0;
}

namespace {

std::string MetaText(const pugi::xml_node& root, const char* name) {
  std::string text(NodeText(root.child(name)));
  // "_x000d_" stands for a line break that XML would otherwise normalise away.
  for (size_t p; (p = text.find("_x000d_")) != std::string::npos;) text.erase(p, 7);
  return text;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

}  // namespace

void TsSpreadOOXMLReader::ReadMetadata() {
  pugi::xml_document doc;
  if (!LoadPart("docProps/core.xml", doc)) return;
  pugi::xml_node root = doc.document_element();
  TsMetaData& meta = workbook_.MetaData;
  meta.Title = MetaText(root, "dc:title");
  meta.Subject = MetaText(root, "dc:subject");
  meta.SetCreatedBy(MetaText(root, "dc:creator"));
  meta.LastModifiedBy = MetaText(root, "cp:lastModifiedBy");
  std::string description = MetaText(root, "dc:description");
  if (!description.empty()) meta.Comments = SplitLines(description);
  std::string keywords = MetaText(root, "cp:keywords");
  if (!keywords.empty()) meta.SetKeywordsText(keywords);
  double serial = 0;
  if (ParseIsoDateTime(MetaText(root, "dcterms:created"), serial)) meta.CreatedAt = serial;
  if (ParseIsoDateTime(MetaText(root, "dcterms:modified"), serial)) meta.ModifiedAt = serial;
}

void TsSpreadOOXMLReader::ReadCustomMetadata() {
  pugi::xml_document doc;
  if (!LoadPart("docProps/custom.xml", doc)) return;
  for (pugi::xml_node prop : doc.document_element().children("property")) {
    std::string_view name = prop.attribute("name").value();
    if (name.empty()) continue;
    pugi::xml_node value = prop.first_child();
    workbook_.MetaData.AddCustom(name, value ? NodeText(value) : std::string_view());
  }
}

const TsSpreadReaderClass& OOXMLReaderClass() {
  static const TsSpreadReaderClass kClass{
      "TsSpreadOOXMLReader",
      [](TsWorkbook& book) { return std::make_unique<TsSpreadOOXMLReader>(book); },
      [](TStream& stream) { return TsSpreadOOXMLReader::ProbeStream(stream); }};
  return kClass;
}

}  // namespace cellora
