// Reader of Office Open XML spreadsheet packages (.xlsx, .xlsm).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <pugixml.hpp>

#include "formats/registry.h"
#include "formats/spread_reader_writer.h"
#include "formats/zip/streams.h"
#include "model/cells.h"
#include "model/workbook.h"

namespace cellora {

class TUnZipper;
class TsWorksheet;

namespace xlsx {
class TXmlPullScanner;
struct TXmlTag;
}  // namespace xlsx

class TsSpreadOOXMLReader : public TsCustomSpreadReader {
 public:
  explicit TsSpreadOOXMLReader(TsWorkbook& workbook);
  ~TsSpreadOOXMLReader() override;

  // True for a ZIP package.
  static bool ProbeStream(TStream& stream);

  void ReadFromStream(TStream& stream, const std::string& password,
                      TsStreamOptions options) override;
  // An encrypted package is a compound document; this reader cannot decrypt it.
  bool StreamIsEncrypted(TStream& stream) override;

 private:
  struct TRelationship {
    std::string Id;
    std::string Type;
    std::string Target;  // the resolved part name, or the text as given for external targets
    bool External = false;
  };
  using TRelationships = std::vector<TRelationship>;

  struct TSheetInfo {
    std::string Name;
    std::string RelId;
    std::string RelType;  // the last segment of the workbook relationship's type
    bool Hidden = false;
    TsWorksheet* Sheet = nullptr;
    std::string Part;
    TRelationships Rels;
  };

  struct TBorder {
    TsCellBorders Borders;
    TsCellBorderStyles Styles{};
  };

  // One xf of cellXfs: the record, what its number format means for cell values, and the index
  // of the equal workbook record once a cell used it.
  struct TXf {
    TsCellFormat Format;
    bool IsDateTime = false;
    bool IsTimeInterval = false;
    int32_t BookIndex = -1;
  };

  struct TSharedFormula {
    uint32_t Row = 0;
    uint32_t Col = 0;
    std::string Text;
  };

  // --- package (xlsx_reader.cpp)
  bool ReadPart(const std::string& name, TMemoryStream& target);
  bool LoadPart(const std::string& name, pugi::xml_document& doc);
  TRelationships ReadRelationships(const std::string& sourcePart);
  void ReadWorkbookPart(const pugi::xml_node& root);
  void ReadCalcSettings(const pugi::xml_node& root);
  void ReadSheetList(const pugi::xml_node& sheets);
  void ReadDefinedNames(const pugi::xml_node& names);
  bool ReadDefinedName(const pugi::xml_node& node, bool lastTry);
  bool ReadFormulaName(const std::string& name, std::string_view text, int32_t sheetIndex);
  void ReadMetadata();
  void ReadCustomMetadata();
  void LogNotKept(std::string_view kind);
  void LogProblem(const std::string& message);
  std::string PartOfType(std::string_view typeName, const std::string& fallback) const;
  void ReadPackage(TStream& stream);

  // --- what the model does not hold, kept for writing back (xlsx_kept_reader.cpp)
  void ReadContentTypes();
  std::string ContentTypeOf(const std::string& part, bool& byExtension) const;
  // Keeps the targets of the relationships that lead to content the model does not hold, and
  // records the relationships in `target`. `sheet` is the sheet they hang from (or nullptr).
  void KeepRelations(const TRelationships& rels, TsKeptContent& target, TsWorksheet* sheet,
                     bool fromPackage);
  TsKeptPart* KeepPart(const std::string& name, const TRelationship& via, TsWorksheet* sheet);
  void AnalyseDrawing(TsKeptPart& part, TsWorksheet* sheet);
  void AnalyseChart(TsKeptPart& part, TsWorksheet* sheet);
  // Slots for the references in a kept element: ranges in sqref/ref attributes and elements,
  // formulas of conditions, validations and sparklines. False when a formula does not parse.
  bool AddSheetSlots(TsKeptFragment& fragment, TsWorksheet* sheet);
  bool AddFormulaSlot(TsKeptFragment& fragment, uint32_t element, std::string attribute,
                      std::string_view text, TsWorksheet* sheet);
  void KeepWorkbookElements(const pugi::xml_node& root);
  void KeepSheetElements(const pugi::xml_node& root, const TSheetInfo& info);
  void KeepStyleElements(const pugi::xml_node& root);
  void KeepDefinedName(const pugi::xml_node& node, int32_t sheetIndex);
  void KeepChartSheet(TSheetInfo& info);

  // --- styles (xlsx_styles_reader.cpp)
  void ReadTheme();
  void ReadStyles();
  void ReadPalette(const pugi::xml_node& colors);
  void ReadFonts(const pugi::xml_node& fonts);
  void ReadFills(const pugi::xml_node& fills);
  void ReadBorders(const pugi::xml_node& borders);
  void ReadNumFormats(const pugi::xml_node& numFmts);
  void ReadCellXfs(const pugi::xml_node& cellXfs);
  void ReadXfAlignment(const pugi::xml_node& xf, TsCellFormat& format);
  void ReadXfProtection(const pugi::xml_node& xf, TsCellFormat& format);
  void ApplyNumFormat(int64_t id, TXf& xf);
  TsColor ReadColor(const pugi::xml_node& node, bool isForeground = false);
  TsFont ReadFont(const pugi::xml_node& node);
  int32_t BookFormatIndex(int64_t styleIndex);

  // --- shared strings and worksheets (xlsx_sheet_reader.cpp)
  void ReadSharedStrings();
  // The runs of a string item (<si> of the shared strings or <is> of a cell) given as its markup.
  std::vector<TsRichTextParam> ReadRichRuns(std::string_view xml, std::string_view part);
  void ReadWorksheet(TSheetInfo& info, int32_t position);
  void ReadSheetElements(const pugi::xml_node& root, const TSheetInfo& info);
  // --- tables (xlsx_tables.cpp)
  void ReadTableParts(const pugi::xml_node& tableParts, const TSheetInfo& info);
  void ReadTable(const pugi::xml_node& root, const std::string& partName);
  void ReadSheetViews(const pugi::xml_node& views);
  void ReadSheetFormat(const pugi::xml_node& node);
  void ReadCols(const pugi::xml_node& cols);
  void ReadSheetData(std::string_view xml, const std::string& partName);
  void ReadRow(const xlsx::TXmlTag& tag, uint32_t& rowIndex);
  void ReadCell(xlsx::TXmlPullScanner& scanner, const xlsx::TXmlTag& tag, uint32_t row,
                uint32_t& nextCol);
  void StoreValue(PCell cell, std::string_view type, bool hasValue, const std::string& value);
  void StoreFormula(PCell cell, const xlsx::TXmlTag& tag, const std::string& text);
  void StoreArrayRange(PCell cell, const xlsx::TXmlTag& tag);
  bool StoreSharedFormula(PCell cell, uint32_t masterRow, uint32_t masterCol);
  void ReadSheetProtection(const pugi::xml_node& node);
  TsCryptoInfo ReadSheetPassword(const pugi::xml_node& node);
  void ReadMergeCells(const pugi::xml_node& merges);
  void ReadHyperlinks(const pugi::xml_node& links, const TSheetInfo& info);
  void ReadComments(const TSheetInfo& info);
  void ClampRange(TsCellRange& range) const;

  std::unique_ptr<TUnZipper> unzipper_;
  std::map<std::string, std::string, std::less<>> typeDefaults_;   // extension (lower case) -> type
  std::map<std::string, std::string, std::less<>> typeOverrides_;  // part name -> type
  TMemoryStream partBuffer_;
  bool date1904_ = false;
  int32_t activeTab_ = -1;
  std::vector<TSheetInfo> sheets_;
  std::string workbookPart_ = "xl/workbook.xml";
  TRelationships workbookRels_;
  std::vector<TsColor> themeColors_;
  std::vector<TsColor> palette_;
  std::vector<int32_t> fontIndexes_;  // font of styles.xml -> workbook font
  std::vector<TsFillPattern> fills_;
  std::vector<TBorder> borders_;
  std::map<int64_t, std::string> numFormats_;
  std::vector<std::string> builtinNumFormats_;
  std::vector<TXf> xfs_;
  std::vector<TsCellText> sharedStrings_;  // shared by the cells that use them
  std::unordered_map<size_t, std::vector<TsRichTextParam>> richStrings_;
  std::map<uint32_t, TSharedFormula> sharedFormulas_;  // of the current sheet, by "si"
  std::set<std::string, std::less<>> loggedKinds_;
  std::vector<pugi::xml_node> pendingDefinedNames_;
  pugi::xml_document workbookDoc_;
  TsWorksheet* sheet_ = nullptr;
  uint32_t lastRow_ = UNASSIGNED_ROW_COL_INDEX;  // from the dimension element
  uint32_t lastCol_ = UNASSIGNED_ROW_COL_INDEX;
  bool readFormulas_ = false;
  std::string scratch_;
};

const TsSpreadReaderClass& OOXMLReaderClass();

}  // namespace cellora
