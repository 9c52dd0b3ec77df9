// The package parts of the XLSX writer. Every part is produced as text from fixed templates; the
// worksheet parts append straight into one buffer per sheet, numbers in their shortest exact
// form, each distinct text once in the shared strings.
#include "formats/xlsx/xlsx_writer.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include <fmt/format.h>
#include <fmt/printf.h>

#include "base/exceptions.h"
#include "base/messages.h"
#include "formats/ai_answers_part.h"
#include "formats/xlsx/xlsx_common.h"
#include "formats/xlsx/xlsx_page_layout.h"
#include "formats/xlsx/xlsx_kept.h"
#include "formats/xlsx/xlsx_xml.h"
#include "formats/xml/xml_document.h"
#include "formats/xml/xml_text.h"
#include "formats/zip/zipper.h"
#include "formula/expression_result.h"
#include "formula/name_formulas.h"
#include "model/cell_references.h"
#include "model/hyperlinks.h"
#include "model/sheet_protection.h"
#include "model/workbook.h"
#include "model/worksheet.h"

namespace cellora {

using namespace xlsx;

namespace {

// Calculation settings: iterative calculation when the workbook asks for it. Dates are written
// in the 1900 date system, whatever the file read had.
std::string CalcPrElement(const TsCalcSettings& settings) {
  // With iteration off, a fixed element without iteration attributes is returned. Otherwise the
  // delta goes through AppendDouble, the same number form the cell values use, and the count is
  // written as it stands.
  if (!settings.Iterate) return "<calcPr calcId=\"114210\" />";
  std::string delta;
  AppendDouble(delta, settings.IterateDelta);
  return fmt::format("<calcPr calcId=\"114210\" iterate=\"1\" iterateCount=\"{}\" iterateDelta=\"{}\" />",
                     settings.IterateCount, delta);
}

// The two declarations differ only in their line ending. RelationshipsPart and ContentTypesPart
// start with the CRLF form; every other XML part starts with the LF form.
constexpr std::string_view kXmlDecl = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n";
constexpr std::string_view kXmlDeclCrLf = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n";

// Turns the zero-based column into base-26 letters with no zero digit, most significant letter
// last in the buffer, then reverses them. Example: col 27 gives c=28, rem 1 'B', c=1; then rem 0
// 'A', c=0; so "AB". With row 4 the result is "AB5". The buffer takes at most four letters.
void AppendCellRef(std::string& out, uint32_t row, uint32_t col) {
  char letters[4];
  int n = 0;
  uint32_t c = col + 1;
  while (c > 0 && n < 4) {
    uint32_t rem = (c - 1) % 26;
    letters[n++] = static_cast<char>('A' + rem);
    c = (c - 1) / 26;
  }
  while (n > 0) out += letters[--n];
  // The row is widened to 64 bits before adding 1, so the largest uint32_t row does not wrap to 0.
  AppendInt(out, int64_t{row} + 1);
}

// Example: RelType("styles") is kRelTypeBase followed by "styles".
std::string RelType(std::string_view name) { return std::string(kRelTypeBase) + std::string(name); }

// This is true for any byte below 32 except tab, LF and CR. WriteLabel uses it only to add a
// warning; the text is still written, because AppendCellText escapes such bytes.
bool HasInvalidChars(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) < 32 && c != '\t' && c != '\n' && c != '\r') return true;
  return false;
}

// The first `count` characters (UTF-8 code points) of the text.
std::string_view FirstChars(std::string_view text, int32_t count) {
  // Only lead bytes are counted: a byte of the form 10xxxxxx continues a character, and the &&
  // short-circuit keeps n from moving on those bytes. The cut falls just before lead byte number
  // `count`, counting from 0. Example: for "héllo" with count 2, the lead bytes sit at 0, 1 and 3,
  // so the result is the first 3 bytes, "hé". A shorter text comes back whole.
  int32_t n = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && n++ == count) return text.substr(0, i);
  }
  return text;
}

// Quotes every sheet name that is not a plain identifier: other programs read "R&D!$A$1" as
// an error.
std::string SheetRefName(std::string_view name) {
  // A name is plain only if it is non-empty, does not start with a digit, and each byte is an
  // ASCII letter, a digit, '_' or '.'. Non-ASCII bytes therefore force quoting. Example: "Sheet1"
  // stays as it is, "R&D" becomes "'R&D'", and "O'Brien" becomes "'O''Brien'" with the apostrophe
  // doubled. An empty name gives "''".
  bool plain = !name.empty() && !(name[0] >= '0' && name[0] <= '9');
  for (char c : name)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.'))
      plain = false;
  if (plain) return std::string(name);
  std::string out = "'";
  for (char c : name) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

// A missing first sheet yields a bare "#REF!". A missing last sheet, or a last sheet equal to the
// first, gives a single-sheet prefix. A range that is one cell omits the ":" part.
std::string DefinedNameText(const TsWorkbook& book, const TsDefinedName& name) {
  const TsCellRange3d& r = name.Range;
  const TsWorksheet* first = book.GetWorksheetByIndex(r.Sheet1);
  const TsWorksheet* last = book.GetWorksheetByIndex(r.Sheet2);
  if (!first) return "#REF!";
  std::string sheets = SheetRefName(first->Name());
  // The "First:Last" pair goes through SheetRefName as one string. Because ':' is never plain, a
  // range of sheets is always quoted as a whole, e.g. "'Jan:Mar'".
  if (last && last != first) sheets = SheetRefName(first->Name() + ":" + last->Name());
  if (name.IsIllegalRef()) return sheets + "!#REF!";
  std::string text = sheets + "!" + GetCellString(r.Row1, r.Col1, TsCellRefFlags());
  if (r.Row1 != r.Row2 || r.Col1 != r.Col2) text += ":" + GetCellString(r.Row2, r.Col2, TsCellRefFlags());
  return text;
}

// A cell's text as element content: "_xHHHH_" look-alikes guarded, control characters and CR
// (which XML cannot carry, or turns into LF) escaped as "_xHHHH_", then XML-escaped.
void AppendCellText(std::string& out, std::string_view text) {
  // CR counts as a control character here, although HasInvalidChars lets it through. Only tab and
  // LF pass unescaped. When there are no controls and no "_x", plain XML escaping is enough.
  const bool controls = std::any_of(text.begin(), text.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n';
  });
  if (!controls && text.find("_x") == std::string_view::npos) {
    AppendXMLEscaped(out, text);
    return;
  }
  std::string guarded;
  // The guarding runs first and the control escapes are added after it, so the "_xHHHH_" sequences
  // made below are not themselves guarded. The hex digits are uppercase; for example CR (0x0D)
  // becomes "_x000D_".
  AppendEscapedChars(guarded, text);
  if (controls) {
    std::string escaped;
    for (char c : guarded) {
      if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n')
        escaped += fmt::format("_x{:04X}_", static_cast<unsigned>(static_cast<unsigned char>(c)));
      else
        escaped += c;
    }
    guarded.swap(escaped);
  }
  AppendXMLEscaped(out, guarded);
}

}  // namespace

// These limits bound what the writer emits. Cells, rows, columns and hyperlinks beyond the row and
// column limits are skipped by AppendSheetData, AppendCols and AppendHyperlinks.
TsSpreadOOXMLWriter::TsSpreadOOXMLWriter(TsWorkbook& workbook) : TsCustomSpreadWriter(workbook) {
  limits_.MaxRowCount = kMaxRows;
  limits_.MaxColCount = kMaxCols;
  limits_.MaxSheetNameLength = kMaxSheetNameLength;
  limits_.MaxCharsInTextCell = kMaxTextLength;
}

TsSpreadOOXMLWriter::~TsSpreadOOXMLWriter() = default;

// Several steps must run before any part is built. CollectStyles supplies the style indices that
// cells and rows write as s="...". PlanKeptContent and PlanTableIds run before the sheet parts use
// their results. tablePartNumber_ is reset so that numbering starts again on each call.
void TsSpreadOOXMLWriter::WriteToStream(TStream& stream, TsStreamOptions /*options*/) {
  CollectStyles();
  PlanKeptContent();
  PlanTableIds();
  tablePartNumber_ = 0;
  std::vector<std::unique_ptr<TMemoryStream>> streams;
  // The zipper keeps references to these streams until SaveToStream. The vector holds unique_ptrs,
  // so each stream keeps its address when the vector grows, and all of them live until this
  // function returns.
  auto keep = [&streams](std::string text) {
    streams.push_back(std::make_unique<TMemoryStream>(std::move(text)));
    return streams.back().get();
  };
  TZipper zipper;
  std::vector<TSheetParts> sheets;
  // WorkbookPart reads each sheet's RelId through this pointer, so it must point at the filled
  // vector when WorkbookPart runs. The pointer is cleared at the end.
  sheetParts_ = &sheets;
  const int32_t count = workbook_.GetWorksheetCount();
  // The workbook's relationship ids: kept ones stay as they were, the writer's own avoid them.
  std::set<std::string> usedIds = writeKept_ ? RelationIds(workbook_.Kept.Relations) : std::set<std::string>();
  for (int32_t i = 0; i < count; ++i) {
    TsWorksheet& sheet = *workbook_.GetWorksheetByIndex(i);
    // A sheet whose whole part was kept is written from that part; every other sheet is generated
    // from its model.
    sheets.push_back(writeKept_ && sheet.Kept.SheetPart ? KeptSheetParts(sheet, i) : SheetParts(sheet, i));
    // The sheet ids are drawn in sheet order, before the styles and shared-strings ids, all
    // against the same usedIds set. The strings id is drawn even when no strings relation is
    // written.
    sheets.back().RelId = NextRelId(usedIds);
  }
  std::string stylesId = NextRelId(usedIds);
  std::string stringsId = NextRelId(usedIds);

  // This runs after the sheet loop because WorkbookPart needs the RelIds. sharedStrings_ is
  // complete only now, since the cells were written while each SheetParts call ran.
  std::string workbookPart = WorkbookPart();
  std::string stylesPart = StylesPart();
  std::string workbookRels;
  for (const TSheetParts& parts : sheets)
    workbookRels += fmt::format("<Relationship Id=\"{}\" Target=\"{}\" Type=\"{}\" />", parts.RelId,
                                RelativeTarget("xl/workbook.xml", parts.Name), RelType(parts.RelType));
  workbookRels += fmt::format("<Relationship Id=\"{}\" Target=\"styles.xml\" Type=\"{}\" />", stylesId,
                              RelType("styles"));
  // The strings relation, part and content-type override are all tied to the same test, so they
  // appear together or not at all.
  if (!sharedStrings_.empty())
    workbookRels += fmt::format("<Relationship Id=\"{}\" Target=\"sharedStrings.xml\" Type=\"{}\" />",
                                stringsId, RelType("sharedStrings"));

  // ContentTypesPart needs every sheet's part name, comments and tables, so it runs after all the
  // sheet parts exist.
  zipper.AddFileEntry(*keep(ContentTypesPart(sheets)), "[Content_Types].xml");
  zipper.AddFileEntry(*keep(RootRelsPart()), "_rels/.rels");
  zipper.AddFileEntry(*keep(RelationshipsPart("xl/workbook.xml", workbookRels, workbook_.Kept.Relations, false)),
                      "xl/_rels/workbook.xml.rels");
  zipper.AddFileEntry(*keep(std::move(workbookPart)), "xl/workbook.xml");
  zipper.AddFileEntry(*keep(std::move(stylesPart)), "xl/styles.xml");
  if (!sharedStrings_.empty()) zipper.AddFileEntry(*keep(SharedStringsPart()), "xl/sharedStrings.xml");
  zipper.AddFileEntry(*keep(CorePropsPart()), "docProps/core.xml");
  if (!workbook_.MetaData.Custom.empty())
    zipper.AddFileEntry(*keep(CustomPropsPart()), "docProps/custom.xml");
  // The sheet texts are moved into streams here, which leaves the TSheetParts fields empty. The
  // VML loop below relies on Vml not having been moved in this loop. The VML parts of all sheets
  // follow every sheet's other parts.
  for (TSheetParts& parts : sheets) {
    zipper.AddFileEntry(*keep(std::move(parts.Sheet)), parts.Name);
    if (!parts.Comments.empty()) zipper.AddFileEntry(*keep(std::move(parts.Comments)), parts.CommentsName);
    if (!parts.Rels.empty()) zipper.AddFileEntry(*keep(std::move(parts.Rels)), RelsPartOf(parts.Name));
    for (auto& [name, content] : parts.Tables) zipper.AddFileEntry(*keep(std::move(content)), name);
  }
  for (TSheetParts& parts : sheets)
    if (!parts.Vml.empty()) zipper.AddFileEntry(*keep(std::move(parts.Vml)), parts.VmlName);
  // The kept parts are added after the writer's own parts.
  AddKeptParts(zipper, keep);
  // Where the AI answers came from, in a part of its own that other programs ignore.
  if (std::string aiAnswers = AIAnswersPart(workbook_); !aiAnswers.empty())
    zipper.AddFileEntry(*keep(std::move(aiAnswers)), std::string(kAIAnswersPartName));
  // Every stream added above is still owned by `streams` at this point.
  zipper.SaveToStream(stream);
  sheetParts_ = nullptr;
}

// --- Worksheet part -----------------------------------------------------------------------------

TsSpreadOOXMLWriter::TSheetParts TsSpreadOOXMLWriter::SheetParts(TsWorksheet& sheet, int32_t index) {
  // The part name uses the one-based sheet number. sheet_ must be set before the cells are
  // written, because AppendRowStart and WriteNumber read it through the cell callbacks.
  TSheetParts parts;
  parts.Name = UniquePartName("xl/worksheets/sheet{}.xml", index + 1);
  parts.RelType = "worksheet";
  std::string& out = parts.Sheet;
  sheet_ = &sheet;
  const TsKeptContent* kept = writeKept_ ? &sheet.Kept : nullptr;
  const std::set<std::string> written = kept ? WrittenIds(kept->Relations) : std::set<std::string>();
  std::set<std::string> usedIds = kept ? RelationIds(kept->Relations) : std::set<std::string>();
  uint32_t firstRow = 0, lastRow = 0, firstCol = 0, lastCol = 0;
  GetSheetBounds(sheet, firstRow, lastRow, firstCol, lastCol);
  const bool empty = sheet.Cells.Empty();
  // The reservation assumes about 40 bytes per cell plus 1024 bytes for the surrounding markup; an
  // empty sheet gets only the 1024.
  out.reserve(empty ? 1024 : sheet.GetCellCount() * 40 + 1024);
  out += kXmlDecl;
  out += fmt::format("<worksheet xmlns=\"{}\" xmlns:r=\"{}\">", kSchemaMain, kSchemaDocRels);
  AppendSheetPr(out, sheet);
  out += "<dimension ref=\"";
  // A sheet without cells still gets a dimension of "A1".
  out += empty ? std::string("A1") : GetCellRangeString(firstRow, firstCol, lastRow, lastCol);
  out += "\" />";
  AppendSheetViews(out, sheet);
  out += "<sheetFormatPr baseColWidth=\"10\" defaultColWidth=\"";
  // The widths are written with two decimals, e.g. a default width of 8.428 becomes "8.43".
  out += fmt::format("{:.2f}", sheet.ReadDefaultColWidth(suChars));
  out += "\" defaultRowHeight=\"";
  out += fmt::format("{:.2f}", sheet.ReadDefaultRowHeight(suPoints));
  out += "\" customHeight=\"true\" />";
  AppendCols(out, sheet, lastCol);
  AppendSheetData(out, sheet);

  // The elements after the cells, the kept ones in their places.
  std::vector<TPiece> pieces;
  // Each element after sheetData is stored with its rank from WorksheetElementOrder. Empty texts
  // add no piece, so elements with nothing to say are left out. The stable sort below restores
  // schema order, and pieces of equal rank keep the order they were added in.
  auto own = [&pieces](std::string_view name, std::string text) {
    if (!text.empty()) pieces.push_back({WorksheetElementOrder(name), std::move(text)});
  };
  std::string text;
  AppendSheetProtection(text, sheet);
  own("sheetProtection", std::move(text));
  text.clear();
  AppendMergeCells(text, sheet);
  own("mergeCells", std::move(text));
  text.clear();
  std::string commentsId, vmlId;
  // The comments and VML ids are drawn before the hyperlink and table ids, so those later
  // relations avoid them.
  if (!sheet.Comments.Empty()) {
    commentsId = NextRelId(usedIds);
    vmlId = NextRelId(usedIds);
  }
  // AppendHyperlinks returns the relationship markup for external link targets. AppendTableParts
  // adds its own to the same string, and both end up in the sheet's rels part.
  std::string linkRels = AppendHyperlinks(text, sheet, usedIds);
  own("hyperlinks", std::move(text));
  text.clear();
  linkRels += AppendTableParts(text, sheet, usedIds, parts);
  own("tableParts", std::move(text));
  text.clear();
  // Page-layout elements are generated only when the kept page setup is not used and the layout
  // differs from the default.
  if (!KeepsPageSetup(sheet) && !sheet.PageLayout.IsDefault())
    for (auto& [name, element] : XlsxPageLayoutElements(sheet.PageLayout)) own(name, std::move(element));
  // The row breaks and the column breaks come back in one text and form a single piece.
  AppendPageBreaks(text, sheet);
  own("rowBreaks", std::move(text));
  // legacyDrawing points at the VML id reserved above; the comments relation uses the other
  // reserved id.
  if (!sheet.Comments.Empty()) own("legacyDrawing", "<legacyDrawing r:id=\"" + vmlId + "\" />");
  if (kept) AppendKeptPieces(pieces, *kept, written, WorksheetElementOrder, "");
  std::stable_sort(pieces.begin(), pieces.end(), [](const TPiece& a, const TPiece& b) { return a.Order < b.Order; });
  for (const TPiece& piece : pieces) out += piece.Text;
  out += "</worksheet>";

  std::string rels;
  // The comments and VML parts are built only for a sheet with comments. Their relationship
  // targets are made relative to this sheet's own part name.
  if (!sheet.Comments.Empty()) {
    parts.Comments = CommentsPart(sheet);
    parts.Vml = VmlPart(sheet);
    parts.CommentsName = UniquePartName("xl/comments{}.xml", index + 1);
    parts.VmlName = UniquePartName("xl/drawings/vmlDrawing{}.vml", index + 1);
    rels += fmt::format("<Relationship Id=\"{}\" Target=\"{}\" Type=\"{}\" />", commentsId,
                        RelativeTarget(parts.Name, parts.CommentsName), RelType("comments"));
    rels += fmt::format("<Relationship Id=\"{}\" Target=\"{}\" Type=\"{}\" />", vmlId,
                        RelativeTarget(parts.Name, parts.VmlName), RelType("vmlDrawing"));
  }
  rels += linkRels;
  bool anyKept = kept && std::any_of(kept->Relations.begin(), kept->Relations.end(),
                                     [&](const TsKeptRelation& r) { return Writes(r); });
  // A rels part is written only when there is a writer relation or at least one kept relation that
  // Writes accepts.
  if (!rels.empty() || anyKept)
    parts.Rels = RelationshipsPart(parts.Name, rels, kept ? kept->Relations : std::vector<TsKeptRelation>(), false);
  return parts;
}

// The sheet properties: the kept element (code name, outline and fit-to-page settings) with the
// sheet's tab colour in its place.
void TsSpreadOOXMLWriter::AppendSheetPr(std::string& out, const TsWorksheet& sheet) {
  // A tab colour counts only when it is neither undefined nor transparent.
  const bool tab = sheet.TabColor() != scNotDefined && sheet.TabColor() != scTransparent;
  const std::string tabColor = tab ? "<tabColor rgb=\"" + ColorText(sheet.TabColor()) + "\" />" : "";
  const TsKeptFragment* kept = nullptr;
  // The loop does not stop at the first match, so the last live "sheetPr" fragment is the one
  // used.
  if (writeKept_)
    for (const TsKeptFragment* f : LiveFragments(sheet.Kept))
      if (f->Name == "sheetPr") kept = f;
  // Without a kept element, sheetPr is written only when it has a tab colour or fit-to-page to
  // carry. Fit-to-page is left to the kept page setup when that is used.
  if (!kept) {
    const bool fit = sheet.PageLayout.FitToPages && !KeepsPageSetup(sheet);
    if (tab || fit)
      out += "<sheetPr>" + tabColor + (fit ? "<pageSetUpPr fitToPage=\"1\" />" : "") + "</sheetPr>";
    return;
  }
  pugi::xml_document doc;
  LoadXMLDocument(doc, kept->Data, "sheetPr");
  pugi::xml_node root = doc.document_element();
  // The next sibling is read before the removal, because a removed node no longer leads to its
  // siblings. Removing every tabColor child stops the old colour from appearing next to the new
  // one.
  for (pugi::xml_node child = root.first_child(); child;) {
    pugi::xml_node next = child.next_sibling();
    if (LocalName(child.name()) == "tabColor") root.remove_child(child);
    child = next;
  }
  std::ostringstream text;
  root.print(text, "", pugi::format_raw | pugi::format_no_declaration);
  std::string markup = text.str();
  if (!tab) {
    out += markup;
    return;
  }
  // The tab colour is the first child.
  if (markup.ends_with("/>")) {
    markup.erase(markup.size() - 2);
    out += markup + ">" + tabColor + "</" + std::string(root.name()) + ">";
  } else {
    out += markup.insert(markup.find('>') + 1, tabColor);
  }
}

// A sheet kept whole (a chart sheet) is written as it was read.
TsSpreadOOXMLWriter::TSheetParts TsSpreadOOXMLWriter::KeptSheetParts(TsWorksheet& sheet, int32_t) {
  // Cells of such a sheet cannot be written into the kept part, so their loss is reported and they
  // are dropped. The rels part is written only if a kept relation passes Writes.
  const TsKeptPart& part = *sheet.Kept.SheetPart;
  TSheetParts parts;
  parts.Name = part.Name;
  parts.ContentType = part.ContentType;
  parts.RelType = std::string(RelTypeName(part.Relation));
  if (!sheet.Cells.Empty())
    workbook_.AddErrorMsg(fmt::sprintf(msg::kKeptSheetCellsLost, sheet.Name()));
  bool empty = false;
  parts.Sheet = Render(part, WrittenIds(part.Relations), empty);
  if (std::any_of(part.Relations.begin(), part.Relations.end(), [&](const TsKeptRelation& r) { return Writes(r); }))
    parts.Rels = RelationshipsPart(parts.Name, "", part.Relations, false);
  return parts;
}

// Only attributes that differ from their defaults are added. The exception is the right-to-left
// flag: it is written for both LTR and RTL and left out for any other mode.
void TsSpreadOOXMLWriter::AppendSheetViews(std::string& out, const TsWorksheet& sheet) {
  std::string attrs;
  if (!sheet.Options.Contains(soShowGridLines)) attrs += " showGridLines=\"0\"";
  if (!sheet.Options.Contains(soShowHeaders)) attrs += " showRowColHeaders=\"0\"";
  double zoom = sheet.ZoomFactor();
  // The zoom is written only when it is finite and differs from 1 by more than 0.001. It is
  // written as a percentage clamped to 10–400, so 1.5 gives "150" and 0.05 gives "10".
  if (std::isfinite(zoom) && std::fabs(zoom - 1.0) > 0.001)
    attrs += fmt::format(" zoomScale=\"{:.0f}\"", std::clamp(zoom * 100, 10.0, 400.0));
  if (sheet.BiDiMode() == bdLTR) attrs += " rightToLeft=\"0\"";
  if (sheet.BiDiMode() == bdRTL) attrs += " rightToLeft=\"1\"";
  if (workbook_.ActiveWorksheet() == &sheet) attrs += " tabSelected=\"1\"";
  if (sheet.Options.Contains(soPanesProtection)) attrs += " windowProtection=\"1\"";
  out += "<sheetViews><sheetView workbookViewId=\"0\"" + attrs + ">";
  // The active cell is clamped to the last row and column of the format, so an out-of-range value
  // still yields a valid reference.
  std::string active = GetCellString(std::min(sheet.ActiveCellRow, kMaxRows - 1),
                                     std::min(sheet.ActiveCellCol, kMaxCols - 1));
  auto selection = [&](const char* pane) {
    out += fmt::format("<selection pane=\"{}\" activeCell=\"{}\" sqref=\"{}\" />", pane, active, active);
  };
  // The pane sizes are clamped first. A frozen flag with both sizes at 0 is written as an unfrozen
  // view.
  int32_t left = std::clamp<int32_t>(sheet.LeftPaneWidth, 0, kMaxCols - 1);
  int32_t top = std::clamp<int32_t>(sheet.TopPaneHeight, 0, kMaxRows - 1);
  bool frozen = sheet.Options.Contains(soHasFrozenPanes) && (left > 0 || top > 0);
  // The top-left cell of the lower-right pane is at (top, left). Example: top=1, left=2 gives
  // "C2".
  std::string topLeft = frozen ? GetCellString(static_cast<uint32_t>(top), static_cast<uint32_t>(left)) : "";
  if (!frozen) {
    out += fmt::format("<selection activeCell=\"{}\" sqref=\"{}\" />", active, active);
  } else if (left > 0 && top > 0) {
    out += fmt::format("<pane xSplit=\"{}\" ySplit=\"{}\" topLeftCell=\"{}\" activePane=\"bottomRight\" state=\"frozen\" />",
                       left, top, topLeft);
    selection("topRight");
    selection("bottomLeft");
    selection("bottomRight");
  } else if (left > 0) {
    out += fmt::format("<pane xSplit=\"{}\" topLeftCell=\"{}\" activePane=\"topRight\" state=\"frozen\" />", left, topLeft);
    selection("topRight");
  } else {
    out += fmt::format("<pane ySplit=\"{}\" topLeftCell=\"{}\" activePane=\"bottomLeft\" state=\"frozen\" />", top, topLeft);
    selection("bottomLeft");
  }
  out += "</sheetView></sheetViews>";
}

// Only columns that differ from the default are written: a <col> per column up to the last one
// would cost thousands of elements on a wide sheet and say nothing.
void TsSpreadOOXMLWriter::AppendCols(std::string& out, const TsWorksheet& sheet, uint32_t /*lastCol*/) {
  std::string cols;
  for (const TCol* col : sheet.Cols) {
    // A column is skipped when it has no custom width, no style index above 0 and is not hidden. A
    // skipped column takes the default. A written column without a custom width gets the default
    // width.
    if (col->Col >= limits_.MaxColCount) continue;
    bool custom = col->ColWidthType == cwtCustom;
    int32_t format = col->FormatIndex;
    bool hidden = col->Options.Contains(croHidden);
    if (!custom && format <= 0 && !hidden) continue;
    float width = custom ? sheet.GetColWidth(col->Col, suChars) : sheet.ReadDefaultColWidth(suChars);
    // min and max are the same one-based column, so each record covers exactly one column.
    // Example: zero-based col 2 with a custom width of 12.5 gives min="3" max="3" width="12.50"
    // customWidth="1".
    cols += fmt::format("<col min=\"{0}\" max=\"{0}\" width=\"{1:.2f}\" {2}{3}{4} />", col->Col + 1, width,
                        custom ? "customWidth=\"1\" " : "",
                        format > 0 ? fmt::format("style=\"{}\" ", format) : "",
                        hidden ? " hidden=\"1\"" : "");
  }
  if (!cols.empty()) out += "<cols>" + cols + "</cols>";
}

// The row number is written one-based. The height goes out for any non-default height type, but
// customHeight only for the custom type. A row style is flagged with customFormat. A null record
// gives a bare row.
void TsSpreadOOXMLWriter::AppendRowStart(std::string& out, uint32_t row, const TRow* record) {
  out += "<row r=\"";
  AppendInt(out, int64_t{row} + 1);
  out += '"';
  if (record) {
    if (record->RowHeightType != rhtDefault) {
      out += fmt::format(" ht=\"{:.2f}\"", sheet_->GetRowHeight(row, suPoints));
      if (record->RowHeightType == rhtCustom) out += " customHeight=\"1\"";
    }
    if (record->FormatIndex > 0) out += fmt::format(" s=\"{}\" customFormat=\"1\"", record->FormatIndex);
    if (record->Options.Contains(croHidden)) out += " hidden=\"1\"";
  }
  out += '>';
}

// Cells and row records are walked together. Both must iterate in ascending row order, and all
// cells of one row must be adjacent. A row opens on the first cell of a new row and closes when
// the row changes. Cell writers append to out_, so the stream handed to WriteCell goes unused.
void TsSpreadOOXMLWriter::AppendSheetData(std::string& out, TsWorksheet& sheet) {
  out += "<sheetData>";
  out_ = &out;
  TMemoryStream unused;
  auto rowIt = sheet.Rows.begin();
  const auto rowEnd = sheet.Rows.end();
  // This emits, as empty rows, the non-default row records that come before `row` and have no
  // cells. Records beyond the row limit and default records are passed over.
  auto flushRowsBefore = [&](uint32_t row) {
    for (; rowIt != rowEnd && (*rowIt)->Row < row; ++rowIt) {
      const TRow* rec = *rowIt;
      if (rec->Row >= limits_.MaxRowCount || TsWorksheet::IsDefaultRow(rec)) continue;
      AppendRowStart(out, rec->Row, rec);
      out += "</row>";
    }
  };
  // UNASSIGNED_ROW_COL_INDEX marks "no row open yet". At the end it is passed as the bound, so
  // every remaining record below it is flushed.
  uint32_t currentRow = UNASSIGNED_ROW_COL_INDEX;
  for (TCell* cell : sheet.Cells) {
    if (cell->Row >= limits_.MaxRowCount || cell->Col >= limits_.MaxColCount) continue;
    if (cell->Row != currentRow) {
      if (currentRow != UNASSIGNED_ROW_COL_INDEX) out += "</row>";
      flushRowsBefore(cell->Row);
      const TRow* rec = nullptr;
      // A record for the cell's own row is consumed here so that its attributes go on the opening
      // tag. Example: records at rows 0 and 3 and cells in rows 1 and 5 give an empty r="1", then
      // r="2" with cells, an empty r="4", then r="6".
      if (rowIt != rowEnd && (*rowIt)->Row == cell->Row) rec = *rowIt++;
      currentRow = cell->Row;
      AppendRowStart(out, currentRow, rec);
    }
    WriteCell(unused, cell);
  }
  if (currentRow != UNASSIGNED_ROW_COL_INDEX) out += "</row>";
  flushRowsBefore(UNASSIGNED_ROW_COL_INDEX);
  out += "</sheetData>";
}

// Only a protected sheet gets the element; its flags are written where they differ from the
// values a missing attribute has.
void TsSpreadOOXMLWriter::AppendSheetProtection(std::string& out, const TsWorksheet& sheet) {
  if (!sheet.IsProtected()) return;
  out += "<sheetProtection";
  const TsCryptoInfo& info = sheet.CryptoInfo;
  // A known algorithm name gives the hash, salt and spin-count attributes. The legacy 16-bit
  // algorithm gives a password attribute zero-padded to four characters, e.g. "ABC" becomes
  // "0ABC". An invalid hash or an unlisted algorithm only adds a warning; the element is still
  // written, without any password.
  if (HasProtectionPassword(info)) {
    const char* algorithm = nullptr;
    for (const TPasswordAlgorithmName& name : kPasswordAlgorithmNames)
      if (info.Algorithm == name.Algorithm) algorithm = name.Name;
    if (!IsValidProtectionHash(info) || (!algorithm && info.Algorithm != caExcel16Bit)) {
      workbook_.AddErrorMsg(fmt::sprintf(msg::kProtectionHashNotWritable, sheet.Name(), "XLSX"));
    } else if (algorithm) {
      out += fmt::format(" algorithmName=\"{}\" hashValue=\"{}\" saltValue=\"{}\" spinCount=\"{}\"",
                         algorithm, info.PasswordHash, info.SaltValue, info.SpinCount);
    } else {
      out += fmt::format(" password=\"{:0>4}\"", info.PasswordHash);
    }
  }
  out += " sheet=\"1\"";
  // A flag is written only when its state differs from flag.Default, as 1 or 0.
  for (const TSheetProtectionFlag& flag : kSheetProtectionFlags) {
    bool on = sheet.Protection.Contains(flag.Item);
    if (on != flag.Default) out += fmt::format(" {}=\"{}\"", flag.Name, on ? 1 : 0);
  }
  out += " />";
}

void TsSpreadOOXMLWriter::AppendMergeCells(std::string& out, const TsWorksheet& sheet) {
  if (sheet.MergedCells.Empty()) return;
  out += fmt::format("<mergeCells count=\"{}\">", sheet.MergedCells.Count());
  // The range ends are clamped to the last row and column of the format; the starts are written as
  // stored.
  for (const TsCellRange* r : sheet.MergedCells)
    out += "<mergeCell ref=\"" + GetCellRangeString(r->Row1, r->Col1, std::min(r->Row2, kMaxRows - 1), std::min(r->Col2, kMaxCols - 1)) + "\" />";
  out += "</mergeCells>";
}

std::string TsSpreadOOXMLWriter::AppendHyperlinks(std::string& out, const TsWorksheet& sheet,
                                                  std::set<std::string>& usedIds) {
  std::string rels;
  if (sheet.Hyperlinks.Empty()) return rels;
  out += "<hyperlinks>";
  for (const TsHyperlink* link : sheet.Hyperlinks) {
    if (link->Row >= limits_.MaxRowCount || link->Col >= limits_.MaxColCount) continue;
    std::string address, location;
    // The target splits into an external address and an in-document location; a link may have
    // either one or both.
    SplitHyperlink(link->Target, address, location);
    out += "<hyperlink ref=\"";
    AppendCellRef(out, link->Row, link->Col);
    out += '"';
    // An external address becomes a relationship with TargetMode="External" under a new id drawn
    // from usedIds. The hyperlink element refers to it by r:id, and the relationship goes into the
    // returned string.
    if (!address.empty()) {
      const std::string id = NextRelId(usedIds);
      out += fmt::format(" r:id=\"{}\"", id);
      rels += fmt::format("<Relationship Id=\"{}\" Target=\"", id);
      AppendXMLEscaped(rels, address, true);
      rels += fmt::format("\" TargetMode=\"External\" Type=\"{}\" />", RelType("hyperlink"));
    }
    if (!location.empty()) {
      out += " location=\"";
      AppendXMLEscaped(out, location, true);
      out += '"';
    }
    if (!link->Tooltip.empty()) {
      out += " tooltip=\"";
      AppendXMLEscaped(out, link->Tooltip, true);
      out += '"';
    }
    out += " />";
  }
  out += "</hyperlinks>";
  return rels;
}

void TsSpreadOOXMLWriter::AppendPageBreaks(std::string& out, const TsWorksheet& sheet) {
  std::vector<uint32_t> rows, cols;
  // Row 0 and column 0 are never written as breaks, nor are indices at or beyond the format's
  // limits.
  for (const TRow* r : sheet.Rows)
    if (r->Options.Contains(croPageBreak) && r->Row > 0 && r->Row < kMaxRows) rows.push_back(r->Row);
  for (const TCol* c : sheet.Cols)
    if (c->Options.Contains(croPageBreak) && c->Col > 0 && c->Col < kMaxCols) cols.push_back(c->Col);
  // count and manualBreakCount are both the number of breaks. max is the last column index for a
  // row break and the last row index for a column break.
  auto breaks = [&out](const char* name, const std::vector<uint32_t>& ids, uint32_t max) {
    if (ids.empty()) return;
    out += fmt::format("<{} count=\"{}\" manualBreakCount=\"{}\">", name, ids.size(), ids.size());
    for (uint32_t id : ids) out += fmt::format("<brk id=\"{}\" max=\"{}\" man=\"1\" />", id, max);
    out += fmt::format("</{}>", name);
  };
  breaks("rowBreaks", rows, kMaxCols - 1);
  breaks("colBreaks", cols, kMaxRows - 1);
}

// --- Cells ---------------------------------------------------------------------------------------

void TsSpreadOOXMLWriter::CellStart(uint32_t row, uint32_t col, const TCell* cell, std::string_view type) {
  std::string& out = *out_;
  out += "<c r=\"";
  AppendCellRef(out, row, col);
  out += '"';
  if (cell && cell->FormatIndex > 0) {
    out += " s=\"";
    AppendInt(out, cell->FormatIndex);
    out += '"';
  }
  if (!type.empty()) {
    out += " t=\"";
    out += type;
    out += '"';
  }
}

// A blank cell keeps its style and has no type or value.
void TsSpreadOOXMLWriter::WriteBlank(TStream&, uint32_t row, uint32_t col, const TCell* cell) {
  CellStart(row, col, cell, {});
  *out_ += " />";
}

// The boolean value is written as 1 or 0.
void TsSpreadOOXMLWriter::WriteBool(TStream&, uint32_t row, uint32_t col, bool value, const TCell* cell) {
  CellStart(row, col, cell, "b");
  *out_ += value ? "><v>1</v></c>" : "><v>0</v></c>";
}

void TsSpreadOOXMLWriter::WriteError(TStream&, uint32_t row, uint32_t col, TsErrorValue value,
                                     const TCell* cell) {
  CellStart(row, col, cell, "e");
  *out_ += "><v>";
  *out_ += ErrorText(value);
  *out_ += "</v></c>";
}

void TsSpreadOOXMLWriter::WriteNumber(TStream& stream, uint32_t row, uint32_t col, double value,
                                      const TCell* cell) {
  // NaN and infinities cannot be stored as numbers. They produce a warning and an errOverflow
  // error cell in the same place.
  if (!std::isfinite(value)) {
    workbook_.AddErrorMsg(fmt::sprintf(msg::kXlsxNumberNotFinite, GetCellString(row, col), sheet_->Name()));
    WriteError(stream, row, col, errOverflow, cell);
    return;
  }
  CellStart(row, col, cell, {});
  *out_ += "><v>";
  AppendDouble(*out_, value);
  *out_ += "</v></c>";
}

// Dates are written as serials of the workbook's date system (1900 or 1904), as its formulas
// read them.
void TsSpreadOOXMLWriter::WriteDateTime(TStream& stream, uint32_t row, uint32_t col, double value,
                                        const TCell* cell) {
  // With a cell, its date serial is written; without one, the value goes out unchanged.
  WriteNumber(stream, row, col, cell ? CellDateSerial(*cell) : value, cell);
}

// Plain text is deduplicated by its complete <t> markup. The map gives each new entry the next
// index, e.g. "abc" gets 0, another "abc" gets 0 again, and "x" gets 1. Rich text is never
// deduplicated; it always becomes a new entry. The cell must not be null.
int32_t TsSpreadOOXMLWriter::SharedStringIndex(std::string_view text, const TCell* cell) {
  const std::vector<TsRichTextParam>& runs = cell->RichTextParams();
  std::string entry;
  if (runs.empty()) {
    entry += "<t xml:space=\"preserve\">";
    AppendCellText(entry, text);
    entry += "</t>";
    auto [it, added] = sharedStringIndex_.try_emplace(std::move(entry), static_cast<int32_t>(sharedStrings_.size()));
    if (added) sharedStrings_.push_back(it->first);
    return it->second;
  }
  // Runs: cut the text at the run starts (character positions counted from 0).
  std::vector<size_t> starts;
  size_t chars = 0;
  // byteOfChar[k] is the byte offset of character k. A final entry equal to text.size() lets the
  // end be addressed. Example: "héllo" gives [0,1,3,4,5,6].
  std::vector<size_t> byteOfChar;
  for (size_t i = 0; i < text.size(); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) byteOfChar.push_back(i), ++chars;
  byteOfChar.push_back(text.size());
  // Run starts are clamped to 0 and the character count, so a negative start maps to the first
  // byte and an oversized one to the end.
  auto byteAt = [&](int32_t firstIndex) {
    size_t c = static_cast<size_t>(std::clamp<int64_t>(firstIndex, 0, static_cast<int64_t>(chars)));
    return byteOfChar[c];
  };
  // Text before the first run's start goes in as an unformatted run.
  size_t firstByte = byteAt(runs.front().FirstIndex);
  if (firstByte > 0) {
    entry += "<r><t xml:space=\"preserve\">";
    AppendCellText(entry, text.substr(0, firstByte));
    entry += "</t></r>";
  }
  // Each run reaches up to the next run's start, and the last run reaches the end of the text.
  // Example: starts 0 and 2 in "héllo" cut bytes 0–3 ("hé") and 3–6 ("llo"). A run that comes out
  // empty or reversed is skipped. An unknown font index falls back to the default font.
  for (size_t i = 0; i < runs.size(); ++i) {
    size_t from = byteAt(runs[i].FirstIndex);
    size_t to = i + 1 < runs.size() ? byteAt(runs[i + 1].FirstIndex) : text.size();
    if (to <= from) continue;
    entry += "<r>";
    const TsFont* font = workbook_.GetFont(runs[i].FontIndex);
    AppendFont(entry, font ? *font : *workbook_.GetDefaultFont(), true);
    entry += "<t xml:space=\"preserve\">";
    AppendCellText(entry, text.substr(from, to - from));
    entry += "</t></r>";
  }
  sharedStrings_.push_back(std::move(entry));
  return static_cast<int32_t>(sharedStrings_.size() - 1);
}

void TsSpreadOOXMLWriter::WriteLabel(TStream&, uint32_t row, uint32_t col, std::string_view value,
                                     const TCell* cell) {
  std::string_view text = value;
  // The byte size is only a quick check; truncation is decided by characters. Example: with a
  // limit of 4, "héllo" is 6 bytes, so FirstChars returns "héll". A multibyte text longer than the
  // limit in bytes but not in characters comes back whole and is left alone.
  if (text.size() > static_cast<size_t>(kMaxTextLength)) {
    std::string_view cut = FirstChars(text, kMaxTextLength);
    if (cut.size() < text.size()) {
      workbook_.AddErrorMsg(fmt::sprintf(msg::kTextTruncated, kMaxTextLength, GetCellString(row, col)));
      text = cut;
    }
  }
  // Control characters only add a warning. AppendCellText escapes them when the entry is built.
  if (HasInvalidChars(text))
    workbook_.AddErrorMsg(fmt::sprintf(msg::kInvalidCharsInCell, GetCellString(row, col)));
  int32_t index = SharedStringIndex(text, cell);
  CellStart(row, col, cell, "s");
  *out_ += "><v>";
  AppendInt(*out_, index);
  *out_ += "</v></c>";
}

void TsSpreadOOXMLWriter::WriteFormula(TStream&, uint32_t row, uint32_t col, const TCell* cell) {
  std::string formula = sheet_->ReadFormula(cell);
  std::string_view type;
  std::string value;
  // The cached result sets t and <v>. Numbers carry no type; dates are written as serials;
  // non-finite numbers become an errOverflow error. Strings are written inline as "str", booleans
  // as "b". Any other content type writes no <v>.
  switch (cell->ContentType) {
    case cctNumber:
    case cctDateTime:
      if (std::isfinite(cell->NumberValue)) {
        AppendDouble(value, cell->ContentType == cctDateTime ? CellDateSerial(*cell) : cell->NumberValue);
      } else {
        type = "e";
        value = ErrorText(errOverflow);
      }
      break;
    case cctUTF8String:
      type = "str";
      AppendCellText(value, cell->UTF8StringValue());
      break;
    case cctBool:
      type = "b";
      value = cell->BoolValue ? "1" : "0";
      break;
    case cctError:
      // A formula in a circular reference is saved with 0, as other programs expect.
      if (cell->ErrorValue == errCircularRef) {
        value = "0";
        break;
      }
      type = "e";
      value = ErrorText(cell->ErrorValue);
      break;
    default:
      break;
  }
  CellStart(row, col, cell, type);
  std::string& out = *out_;
  // The formula is looked up by the cell's own position, but its ref is written from the row and
  // column passed in.
  const TsFormula* f = sheet_->Formulas.FindFormula(cell->Row, cell->Col);
  if (f && f->IsArray()) {
    out += "><f t=\"array\" ref=\"";
    AppendCellRef(out, row, col);
    // The ref spans ArrayRows × ArrayCols from this cell. Example: 2 rows by 3 columns at B2 gives
    // "B2:D3"; a single-cell array gives just "B2".
    if (f->ArrayRows > 1 || f->ArrayCols > 1) {
      out += ':';
      AppendCellRef(out, row + f->ArrayRows - 1, col + f->ArrayCols - 1);
    }
    out += "\">";
  } else {
    out += "><f>";
  }
  AppendXMLEscaped(out, formula);
  out += "</f>";
  if (!type.empty() || !value.empty()) {
    out += "<v>";
    out += value;
    out += "</v>";
  }
  out += "</c>";
}

// --- Comments ------------------------------------------------------------------------------------

std::string TsSpreadOOXMLWriter::CommentsPart(const TsWorksheet& sheet) {
  // All comments share one empty author with authorId 0 and the same fixed run formatting. The
  // text is XML-escaped but does not get the control-character escaping that cells get.
  std::string out(kXmlDecl);
  out += fmt::format("<comments xmlns=\"{}\"><authors><author /></authors><commentList>", kSchemaMain);
  for (const TsComment* c : sheet.Comments) {
    out += "<comment ref=\"";
    AppendCellRef(out, c->Row, c->Col);
    out += "\" authorId=\"0\"><text><r><rPr><sz val=\"9\"/><color rgb=\"000000\" /><rFont val=\"Arial\" />"
           "<charset val=\"1\" /></rPr><t xml:space=\"preserve\">";
    AppendXMLEscaped(out, c->Text);
    out += "</t></r></text></comment>";
  }
  out += "</commentList></comments>";
  return out;
}

std::string TsSpreadOOXMLWriter::VmlPart(const TsWorksheet& sheet) {
  std::string out =
      "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
      "xmlns:x=\"urn:schemas-microsoft-com:office:excel\">\r\n"
      "<o:shapelayout v:ext=\"edit\"><o:idmap v:ext=\"edit\" data=\"1\" /></o:shapelayout>\r\n"
      "<v:shapetype id=\"_x0000_t202\" coordsize=\"21600,21600\" o:spt=\"202\" path=\"m,l,21600r21600,l21600,xe\">"
      "<v:stroke joinstyle=\"miter\" /><v:path gradientshapeok=\"t\" o:connecttype=\"rect\" /></v:shapetype>\r\n";
  // The increment comes before use, so the first shape id is 1025.
  int32_t id = 1024;
  for (const TsComment* c : sheet.Comments) {
    // The anchor starts one column right of the comment's cell, at its row, and ends three columns
    // and three rows on. The offsets are fixed. Row and Column are written zero-based. Example: a
    // comment at C5 (row 4, col 2) gives an anchor of "3, 15, 4, 2, 5, 31, 7, 1", Row 4 and Column
    // 2.
    out += fmt::format(
        "<v:shape id=\"_x0000_s{}\" type=\"#_x0000_t202\" style=\"position:absolute;margin-left:71.25pt;"
        "margin-top:1.5pt;width:108pt;height:52.5pt;z-index:1;visibility:hidden\" fillcolor=\"#ffffe1\" "
        "o:insetmode=\"auto\"><v:fill color2=\"#ffffe1\" /><v:shadow on=\"t\" color=\"black\" obscured=\"t\" />"
        "<v:path o:connecttype=\"none\" /><v:textbox style=\"mso-direction-alt:auto\"><div style=\"text-align:left\"></div></v:textbox>"
        "<x:ClientData ObjectType=\"Note\"><x:MoveWithCells /><x:SizeWithCells />"
        "<x:Anchor>{}, 15, {}, 2, {}, 31, {}, 1</x:Anchor><x:AutoFill>False</x:AutoFill>"
        "<x:Row>{}</x:Row><x:Column>{}</x:Column></x:ClientData></v:shape>\r\n",
        ++id, c->Col + 1, c->Row, c->Col + 3, c->Row + 3, c->Row, c->Col);
  }
  out += "</xml>";
  return out;
}

// --- Workbook-level parts ------------------------------------------------------------------------

std::string TsSpreadOOXMLWriter::WorkbookPart() {
  std::string out(kXmlDecl);
  out += fmt::format("<workbook xmlns=\"{}\" xmlns:r=\"{}\">", kSchemaMain, kSchemaDocRels);
  out += "<fileVersion appName=\"tabulo\" />";
  std::vector<TPiece> pieces;
  // Kept workbook elements are merged in by rank. If one of them is a workbookPr, it replaces the
  // generated one, and the date1904 setting below is not applied.
  const std::set<std::string> written = writeKept_ ? WrittenIds(workbook_.Kept.Relations) : std::set<std::string>();
  if (writeKept_) AppendKeptPieces(pieces, workbook_.Kept, written, WorkbookElementOrder, "");
  const bool keptPr = std::any_of(pieces.begin(), pieces.end(),
                                  [](const TPiece& p) { return p.Order == WorkbookElementOrder("workbookPr"); });
  if (!keptPr)
    pieces.push_back({WorkbookElementOrder("workbookPr"),
                      workbook_.CalcSettings.Date1904 ? "<workbookPr date1904=\"1\" defaultThemeVersion=\"124226\" />"
                                                      : "<workbookPr defaultThemeVersion=\"124226\" />"});
  std::string views = "<bookViews><workbookView xWindow=\"480\" yWindow=\"90\" windowWidth=\"15195\" windowHeight=\"12525\"";
  // activeTab is the index of the active sheet and is left out when there is none.
  if (TsWorksheet* active = workbook_.ActiveWorksheet())
    views += fmt::format(" activeTab=\"{}\"", workbook_.GetWorksheetIndex(active));
  views += "/></bookViews>";
  pieces.push_back({WorkbookElementOrder("bookViews"), std::move(views)});
  std::string sheets = "<sheets>";
  const int32_t count = workbook_.GetWorksheetCount();
  // sheetId is the one-based position. r:id comes from sheetParts_, which WriteToStream must have
  // filled in the same sheet order.
  for (int32_t i = 0; i < count; ++i) {
    const TsWorksheet* sheet = workbook_.GetWorksheetByIndex(i);
    sheets += "<sheet name=\"";
    AppendXMLEscaped(sheets, sheet->Name(), true);
    sheets += fmt::format("\" sheetId=\"{}\" r:id=\"{}\"{} />", i + 1, (*sheetParts_)[static_cast<size_t>(i)].RelId,
                          sheet->Options.Contains(soHidden) ? " state=\"hidden\"" : "");
  }
  sheets += "</sheets>";
  pieces.push_back({WorkbookElementOrder("sheets"), std::move(sheets)});
  std::string names;
  auto addName = [&](const TsDefinedName& name, int32_t sheetIndex) {
    names += "<definedName name=\"";
    AppendXMLEscaped(names, name.Name, true);
    names += '"';
    if (sheetIndex >= 0) names += fmt::format(" localSheetId=\"{}\"", sheetIndex);
    names += '>';
    AppendXMLEscaped(names, name.IsFormula() ? FormulaNameText(name) : DefinedNameText(workbook_, name));
    names += "</definedName>";
  };
  // Workbook-level names are written first, without localSheetId. Each sheet's local names follow
  // with its index, then its print area and titles.
  for (int32_t i = 0; i < workbook_.DefinedNames.Count(); ++i) addName(workbook_.DefinedNames.Item(i), -1);
  for (int32_t s = 0; s < count; ++s) {
    const TsDefinedNames& local = workbook_.GetWorksheetByIndex(s)->DefinedNames;
    for (int32_t i = 0; i < local.Count(); ++i) addName(local.Item(i), s);
    // Print ranges and titles of a page layout that was not read from this format.
    const TsWorksheet& sheet = *workbook_.GetWorksheetByIndex(s);
    // When the print names are kept, they are written from the kept content instead of being
    // generated here.
    if (KeepsPrintNames(sheet)) continue;
    auto printName = [&](const char* name, const std::string& text) {
      if (text.empty()) return;
      names += fmt::format("<definedName name=\"{}\" localSheetId=\"{}\">", name, s);
      AppendXMLEscaped(names, text);
      names += "</definedName>";
    };
    printName("_xlnm.Print_Area", PrintAreaNameText(sheet.Name(), sheet.PageLayout));
    printName("_xlnm.Print_Titles", PrintTitlesNameText(sheet.Name(), sheet.PageLayout));
  }
  // Kept defined names come after the generated ones. The definedNames element is written only if
  // at least one name exists.
  if (writeKept_) AppendKeptDefinedNames(names);
  if (!names.empty()) pieces.push_back({WorkbookElementOrder("definedNames"), "<definedNames>" + names + "</definedNames>"});
  // calcPr is always present. Its rank puts it in schema order whatever the push order.
  pieces.push_back({WorkbookElementOrder("calcPr"), CalcPrElement(workbook_.CalcSettings)});
  std::stable_sort(pieces.begin(), pieces.end(), [](const TPiece& a, const TPiece& b) { return a.Order < b.Order; });
  for (const TPiece& piece : pieces) out += piece.Text;
  out += "</workbook>";
  return out;
}

// The writer's own relations come first. After them come the kept relations that match fromPackage
// and pass Writes: true gives the package-root relations, false gives a part's relations. Internal
// targets are made relative to sourcePart; external ones are written as stored.
std::string TsSpreadOOXMLWriter::RelationshipsPart(const std::string& sourcePart, const std::string& own,
                                                   const std::vector<TsKeptRelation>& kept, bool fromPackage) {
  std::string out(kXmlDeclCrLf);
  out += fmt::format("<Relationships xmlns=\"{}\">", kSchemaPkgRels);
  out += own;
  if (writeKept_) {
    for (const TsKeptRelation& rel : kept) {
      if (rel.FromPackage != fromPackage || !Writes(rel)) continue;
      out += "<Relationship Id=\"";
      AppendXMLEscaped(out, rel.Id, true);
      out += "\" Target=\"";
      AppendXMLEscaped(out, rel.External ? rel.Target : RelativeTarget(sourcePart, rel.Target), true);
      out += "\" Type=\"";
      AppendXMLEscaped(out, rel.Type, true);
      out += rel.External ? "\" TargetMode=\"External\" />" : "\" />";
    }
  }
  out += "</Relationships>";
  return out;
}

std::string TsSpreadOOXMLWriter::ContentTypesPart(const std::vector<TSheetParts>& sheets) {
  std::string out(kXmlDeclCrLf);
  out += fmt::format("<Types xmlns=\"{}\">", kSchemaContentTypes);
  // Three extensions get defaults. Every writer part is also listed by name in an override.
  std::map<std::string, std::string> defaults = {
      {"rels", "application/vnd.openxmlformats-package.relationships+xml"},
      {"xml", "application/xml"},
      {"vml", "application/vnd.openxmlformats-officedocument.vmlDrawing"}};
  std::string overrides;
  auto override = [&overrides](const std::string& part, std::string_view type) {
    overrides += "<Override PartName=\"/";
    AppendXMLEscaped(overrides, part, true);
    overrides += "\" ContentType=\"";
    AppendXMLEscaped(overrides, type, true);
    overrides += "\" />";
  };
  // The main part's content type depends on macros_.
  override("xl/workbook.xml", macros_ ? "application/vnd.ms-excel.sheet.macroEnabled.main+xml"
                                      : "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml");
  for (const TSheetParts& parts : sheets)
    override(parts.Name, parts.ContentType.empty()
                             ? "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"
                             : parts.ContentType);
  for (const TSheetParts& parts : sheets)
    if (!parts.Comments.empty())
      override(parts.CommentsName, "application/vnd.openxmlformats-officedocument.spreadsheetml.comments+xml");
  for (const TSheetParts& parts : sheets)
    for (const auto& table : parts.Tables) override(table.first, TableContentType());
  override("xl/styles.xml", "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml");
  if (!sharedStrings_.empty())
    override("xl/sharedStrings.xml", "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml");
  override("docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml");
  if (!workbook_.MetaData.Custom.empty())
    override("docProps/custom.xml", "application/vnd.openxmlformats-officedocument.custom-properties+xml");
  // This is the same test that WriteToStream uses, so the override exists exactly when that part
  // is added.
  if (!AIAnswersPart(workbook_).empty()) override(std::string(kAIAnswersPartName), kAIAnswersContentType);
  if (writeKept_) {
    for (const auto& part : workbook_.Kept.Parts) {
      if (!liveParts_.count(part->Name)) continue;
      // The extension is lower-cased, ASCII only. A kept part typed by extension becomes a Default
      // when that extension is new or already maps to the same type. Any conflict becomes an
      // override. Example: "image1.PNG" typed "image/png" adds a png default, while a kept ".xml"
      // part with another type gets an override, because "xml" is taken.
      size_t dot = part->Name.rfind('.');
      std::string ext = dot == std::string::npos ? "" : part->Name.substr(dot + 1);
      for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
      auto known = defaults.find(ext);
      if (part->TypedByExtension && !ext.empty() && (known == defaults.end() || known->second == part->ContentType))
        defaults[ext] = part->ContentType;
      else
        override(part->Name, part->ContentType);
    }
  }
  // The defaults are written in extension order, as the map sorts them, and all of them come
  // before the overrides.
  for (const auto& [ext, type] : defaults) {
    out += "<Default Extension=\"";
    AppendXMLEscaped(out, ext, true);
    out += "\" ContentType=\"";
    AppendXMLEscaped(out, type, true);
    out += "\" />";
  }
  out += overrides;
  out += "</Types>";
  return out;
}

std::string TsSpreadOOXMLWriter::RootRelsPart() {
  // The root ids only need to avoid the kept package-level ids. They have nothing to do with the
  // workbook part's ids.
  std::set<std::string> used = writeKept_ ? RelationIds(workbook_.Kept.Relations) : std::set<std::string>();
  std::string own;
  own += fmt::format("<Relationship Id=\"{}\" Target=\"xl/workbook.xml\" Type=\"{}\" />", NextRelId(used),
                     RelType("officeDocument"));
  own += fmt::format("<Relationship Id=\"{}\" Target=\"docProps/core.xml\" Type=\"{}\" />", NextRelId(used),
                     kRelTypeCore);
  // The custom-properties relation uses the same condition that WriteToStream uses to add the
  // part.
  if (!workbook_.MetaData.Custom.empty())
    own += fmt::format("<Relationship Id=\"{}\" Target=\"docProps/custom.xml\" Type=\"{}\" />",
                       NextRelId(used), RelType("custom-properties"));
  return RelationshipsPart("", own, workbook_.Kept.Relations, true);
}

std::string TsSpreadOOXMLWriter::CorePropsPart() {
  const TsMetaData& meta = workbook_.MetaData;
  std::string out(kXmlDecl);
  out += "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
         "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
         "xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">";
  auto element = [&out](const char* name, std::string_view text) {
    // Empty values are left out entirely instead of being written as empty elements.
    if (text.empty()) return;
    out += fmt::format("<{}>", name);
    AppendXMLEscaped(out, text);
    out += fmt::format("</{}>", name);
  };
  element("dc:title", meta.Title);
  element("dc:subject", meta.Subject);
  element("dc:creator", meta.CreatedBy());
  element("cp:keywords", meta.KeywordsText());
  std::string description;
  for (size_t i = 0; i < meta.Comments.size(); ++i) {
    // Comment lines are joined by an escaped CR followed by an LF.
    if (i > 0) description += "_x000d_\n";
    description += meta.Comments[i];
  }
  element("dc:description", description);
  element("cp:lastModifiedBy", meta.LastModifiedBy);
  // A zero timestamp is treated as unset and gets no element.
  if (meta.CreatedAt != 0)
    out += "<dcterms:created xsi:type=\"dcterms:W3CDTF\">" + FormatIsoDateTime(meta.CreatedAt) + "</dcterms:created>";
  if (meta.ModifiedAt != 0)
    out += "<dcterms:modified xsi:type=\"dcterms:W3CDTF\">" + FormatIsoDateTime(meta.ModifiedAt) + "</dcterms:modified>";
  out += "</cp:coreProperties>";
  return out;
}

std::string TsSpreadOOXMLWriter::CustomPropsPart() {
  std::string out(kXmlDecl);
  out += "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/custom-properties\" "
         "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">";
  int32_t pid = 2;
  for (const std::string& item : workbook_.MetaData.Custom) {
    // Each item is split at its first '='. Example: "Dept=R&D=2" gives the name "Dept" and the
    // value "R&D=2". An item without '=' becomes a name with an empty value.
    size_t eq = item.find('=');
    std::string_view name = std::string_view(item).substr(0, eq);
    std::string_view value = eq == std::string::npos ? std::string_view() : std::string_view(item).substr(eq + 1);
    // The doubled braces are fmt's escape for literal braces. pid counts up from 2, one per
    // property.
    out += fmt::format("<property fmtid=\"{{D5CDD505-2E9C-101B-9397-08002B2CF9AE}}\" pid=\"{}\" name=\"", pid++);
    AppendXMLEscaped(out, name, true);
    out += "\"><vt:lpwstr>";
    AppendXMLEscaped(out, value);
    out += "</vt:lpwstr></property>";
  }
  out += "</Properties>";
  return out;
}

std::string TsSpreadOOXMLWriter::SharedStringsPart() {
  size_t size = 256;
  // The 9 extra bytes per entry are the "<si></si>" wrapper, and 256 covers the header.
  for (const std::string& s : sharedStrings_) size += s.size() + 9;
  std::string out;
  out.reserve(size);
  out += kXmlDecl;
  // count and uniqueCount are both the number of entries in sharedStrings_.
  out += fmt::format("<sst xmlns=\"{}\" count=\"{}\" uniqueCount=\"{}\">", kSchemaMain,
                     sharedStrings_.size(), sharedStrings_.size());
  for (const std::string& s : sharedStrings_) {
    out += "<si>";
    out += s;
    out += "</si>";
  }
  out += "</sst>";
  return out;
}

const TsSpreadWriterClass& OOXMLWriterClass() {
  // A function-local static creates the descriptor once, on first call. Its factory makes a new
  // writer for a given workbook.
  static const TsSpreadWriterClass kClass{
      "TsSpreadOOXMLWriter",
      [](TsWorkbook& book) { return std::make_unique<TsSpreadOOXMLWriter>(book); }};
  return kClass;
}

// A name holding a formula, its relative references counted from A1 as XLSX files store them.
std::string TsSpreadOOXMLWriter::FormulaNameText(const TsDefinedName& name) {
  // The base cell (0, 0) is passed, so relative references come out counted from A1.
  return NameFormulaText(workbook_, name, fdExcelA1, 0, 0);
}

}  // namespace cellora
