// Reader of OpenDocument spreadsheet packages into an empty workbook. Every member is extracted
// into memory and parsed with pugixml; the cell data of "content.xml" is parsed in place.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <tuple>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <pugixml.hpp>

#include "formats/ods/ods_common.h"
#include "formats/ods/ods_number_styles.h"
#include "formats/registry.h"
#include "formats/spread_reader_writer.h"
#include "formats/zip/unzipper.h"
#include "model/page_layout.h"
#include "model/workbook.h"

namespace cellora {

class TsSpreadOpenDocReader : public TsCustomSpreadReader {
 public:
  // Copies that table:number-rows-repeated and table:number-columns-repeated may create in one
  // read; beyond it repetitions are dropped and logged, so a small file cannot exhaust memory.
  static constexpr uint64_t kMaxRepeatedCells = 4000000;
  // Package members larger than this are refused before anything is inflated.
  static constexpr uint64_t kMaxPartSize = uint64_t{1} << 30;

  explicit TsSpreadOpenDocReader(TsWorkbook& workbook);

  static bool ProbeStream(TStream& stream);

  void ReadFromStream(TStream& stream, const std::string& password,
                      TsStreamOptions options) override;
  bool StreamIsEncrypted(TStream& stream) override;

 private:
  struct TColumnStyle {
    double Width = -1;  // points; below 0 when not given
    bool PageBreak = false;
  };
  struct TRowStyle {
    double Height = -1;  // points
    bool Optimal = true;
    bool PageBreak = false;
  };
  struct TCellValue;  // attributes of one table:table-cell

  // package members
  bool Extract(TStream& package, std::string_view name, TMemoryStream& target);
  void ReadStylesPart(TStream& package);
  void ReadContentPart(TStream& package);
  void ReadMetaPart(TStream& package);
  void ReadSettingsPart(TStream& package);
  void ReadViewSettings(const pugi::xml_node& views);
  void ReadSheetSettings(const pugi::xml_node& entry, TsWorksheet& sheet);

  // styles
  void ReadFontFaces(const pugi::xml_node& decls);
  void ReadStyles(const pugi::xml_node& parent, bool contentPart);
  void ReadCellStyle(const pugi::xml_node& style);
  void ReadTextProperties(const pugi::xml_node& props, TsFont& font) const;
  void ReadTableCellProperties(const pugi::xml_node& props, TsCellFormat& format) const;
  void ReadParagraphProperties(const pugi::xml_node& props, TsCellFormat& format) const;
  int32_t CellFormatIndex(const char* styleName);
  int8_t FormatKind(int32_t formatIndex);

  // content
  bool SplitRowRuns(std::string_view xml, std::string& skeleton);
  void ReadRowRun(size_t index);
  void ReadDateMode(const pugi::xml_node& spreadsheet);
  void ReadCalcSettings(const pugi::xml_node& spreadsheet);
  void ReadMatrixSpan(PCell cell, const pugi::xml_node& node);
  void ReadNamedExpressions(const pugi::xml_node& parent, int32_t sheetIndex);
  void ReadDatabaseRanges(const pugi::xml_node& ranges);  // ods_tables.cpp
  bool ReadNamedExpression(const pugi::xml_node& n, int32_t sheetIndex, bool lastTry);
  bool ReadFormulaName(const pugi::xml_node& n, std::string_view body, int32_t sheetIndex);
  void ReadTable(const pugi::xml_node& table, TsWorksheet& sheet);
  void ReadTableProtection(const pugi::xml_node& table, TsWorksheet& sheet);
  TsCryptoInfo ReadProtectionKey(const pugi::xml_node& table, const TsWorksheet& sheet);
  void ReadTableChildren(const pugi::xml_node& parent);
  void ReadColumn(const pugi::xml_node& column);
  void ReadRow(const pugi::xml_node& row);
  void ReadRowCells(const pugi::xml_node& row, uint32_t rowIndex);
  void ReadCellRun(const pugi::xml_node& node, const TCellValue& v, uint32_t row, uint32_t col);
  void ReadCell(const pugi::xml_node& node, const TCellValue& v, uint32_t row, uint32_t col);
  void ReadFormulaCell(PCell cell, const pugi::xml_node& node, const TCellValue& v);
  void StoreFloat(PCell cell, double value, int32_t formatIndex, const pugi::xml_node& node);
  void StoreDateTime(PCell cell, const TCellValue& v);
  void LogSubTable(uint32_t row, uint32_t col);
  void ReadTextCell(PCell cell, const pugi::xml_node& node, int32_t formatIndex);
  void CollectText(const pugi::xml_node& parent, std::string& text,
                   std::vector<TsRichTextParam>* runs, std::string* href,
                   const TsFont* cellFont);
  std::string ParagraphsText(const pugi::xml_node& parent);
  void ReadAnnotation(PCell cell, const pugi::xml_node& annotation);
  bool TakeRepeatBudget(uint64_t copies);

  // content kept beyond the model (ods_reader_kept.cpp)
  void KeepPackageMembers();
  void KeepStyles(const pugi::xml_node& root);
  void KeepTableContent(const pugi::xml_node& table, TsWorksheet& sheet, const std::string& masterPage);
  void ReadTablePageLayout(const pugi::xml_node& table, TsWorksheet& sheet, const std::string& masterPage);
  void KeepCellShapes(const pugi::xml_node& cell, uint32_t row, uint32_t col);
  void NoteValidationCells(const pugi::xml_node& row, uint32_t firstRow, uint32_t lastRow);
  void KeepValidations(const pugi::xml_node& validations);
  void KeepDatabaseRange(const pugi::xml_node& range);
  void KeepNamedExpression(const pugi::xml_node& name, int32_t sheetIndex);

  std::unique_ptr<TUnZipper> unzipper_;  // the package being read, examined once
  TsFormatLimits readLimits_;
  int dateMode_ = 0;
  bool readFormulas_ = false;
  std::unordered_map<std::string, std::string> fontFaces_;
  TsOdsNumberStyles numStyles_;
  std::unordered_map<std::string, TsCellFormat> cellStyles_;
  std::unordered_map<std::string, int32_t> cellStyleIndex_;
  // text-properties of the text styles of "content.xml" (valid while it is being read)
  std::unordered_map<std::string, pugi::xml_node> textStyles_;
  struct TTableStyle {
    bool Hidden = false;
    TsColor TabColor = scNotDefined;
    TsBiDiMode BiDiMode = bdDefault;  // the sheet's reading direction
    std::string MasterPage;           // the page style
  };
  std::unordered_map<std::string, TTableStyle> tableStyles_;
  std::unordered_map<std::string, TColumnStyle> columnStyles_;
  std::unordered_map<std::string, TRowStyle> rowStyles_;
  std::vector<int8_t> formatKinds_;  // per cell format index; -1 unknown

  // state of the table being read
  TsWorksheet* sheet_ = nullptr;
  uint32_t nextRow_ = 0;
  uint32_t nextCol_ = 0;
  std::vector<int32_t> colDefaultFormat_;
  uint64_t repeatedCells_ = 0;
  bool limitLogged_ = false;
  bool repeatingRow_ = false;  // the row being read repeats the previous one
  std::string lastStyleName_;
  int32_t lastStyleIndex_ = 0;
  int depth_ = 0;  // nesting of groups and text spans being read

  // Runs of sibling rows cut out of "content.xml" (byte ranges of each row); the rest of the
  // part is parsed as one document with a placeholder per run, the rows in small batches, so
  // that a large sheet never exists as one document tree.
  std::string_view content_;
  char* contentData_ = nullptr;  // the same bytes, parsed in place batch by batch
  std::vector<std::vector<std::pair<size_t, size_t>>> rowRuns_;
  std::string runTag_;  // the placeholder's element name: one the part does not contain
  std::string activeSheetName_;
  // Cells that name each content validation, as ranges; the last range of each column span
  // grows while the rows below name the same validation.
  std::unordered_map<std::string, std::vector<TsKeptRange>> validationCells_;
  std::map<std::tuple<std::string, TsWorksheet*, uint32_t, uint32_t>, size_t> validationTail_;
  std::vector<std::string> masterPageNames_;  // the page styles of styles.xml
  std::map<std::string, TsPageLayout, std::less<>> pageLayouts_;  // by page style name
  // Page styles that set more than the margins (orientation, paper, scaling, headers...).
  std::set<std::string> setupPages_;
};

const TsSpreadReaderClass& OpenDocReaderClass();

}  // namespace cellora
