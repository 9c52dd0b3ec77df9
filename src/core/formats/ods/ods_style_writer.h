// The styles the OpenDocument writer produces: the lists it builds before writing, the member
// "styles.xml", the font declarations, the number styles, and the automatic styles of
// "content.xml" (column, row, table, cell and rich-text styles).
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/types.h"
#include "formats/ods/ods_common.h"

namespace cellora {

class TsWorkbook;
class TsWorksheet;
struct TCell;
class TsFont;

struct TsOdsColumnStyle {
  std::string Name;
  double Width = 0;  // workbook units
  bool PageBreak = false;
};

struct TsOdsRowStyle {
  std::string Name;
  double Height = 0;  // workbook units
  TsRowHeightType HeightType = rhtDefault;
  bool PageBreak = false;
};

struct TsOdsRichTextStyle {
  std::string Name;
  int32_t FontIndex = 0;
};

class TsOdsStyleWriter {
 public:
  // numFormatList: entries "name:format string" ("N0:" first).
  // writeKept: the page styles and named styles kept from the file the workbook came from are
  // written back.
  TsOdsStyleWriter(TsWorkbook& workbook, const std::vector<std::string>& numFormatList,
                   bool writeKept = false);

  void BuildColumnStyles();
  void BuildRowStyles();
  void BuildRichTextStyles();

  void WriteFontFaces(TsOdsTextBuffer& out) const;
  void WriteStylesPart(TsOdsTextBuffer& out) const;
  // Number, column, row, table, cell and rich-text styles, in this order.
  void WriteAutomaticStyles(TsOdsTextBuffer& out) const;

  // The column style for a width (workbook units) and page-break flag; "co1" when none fits.
  const std::string& ColumnStyleName(double width, bool pageBreak) const;
  // The row style of a row of the sheet; "ro1" for a row without record or when none fits.
  const std::string& RowStyleName(const TsWorksheet& sheet, uint32_t row) const;
  // The style of a row style name, or nullptr.
  const TsOdsRowStyle* FindRowStyle(const std::string& name) const;
  // "ce" + format index, or empty when the format uses no formatting field.
  bool CellStyleName(int32_t formatIndex, std::string& name) const;
  // The rich-text style made for the font; empty when there is none.
  const std::string& RichTextStyleName(int32_t fontIndex) const;
  // The number style name of a format string (empty when it is not in the list).
  const std::string& NumberStyleName(const std::string& formatString) const;

  // Font properties as attributes, each followed by a blank.
  std::string FontProperties(const TsFont& font) const;

 private:
  void WriteNumberStyles(TsOdsTextBuffer& out) const;
  void WriteColumnStyles(TsOdsTextBuffer& out) const;
  void WriteRowStyles(TsOdsTextBuffer& out) const;
  void WriteTableStyles(TsOdsTextBuffer& out) const;
  void WriteCellStyles(TsOdsTextBuffer& out) const;
  void WriteCellStyle(TsOdsTextBuffer& out, int32_t index) const;
  std::string TableCellProperties(int32_t index) const;
  std::string ParagraphProperties(int32_t index) const;
  void WriteRichTextStyles(TsOdsTextBuffer& out) const;
  std::vector<std::string> FontNames() const;

  // The page style of a sheet: the one kept from the file, or one made for it.
  std::string MasterPageName(const TsWorksheet& sheet) const;

  TsWorkbook& workbook_;
  bool writeKept_ = false;
  const std::vector<std::string>& numFormatList_;
  std::unordered_map<std::string, std::string> numStyleByFormat_;
  std::vector<TsOdsColumnStyle> columnStyles_;
  std::vector<TsOdsRowStyle> rowStyles_;
  std::vector<TsOdsRichTextStyle> richTextStyles_;
  std::unordered_map<int32_t, size_t> richTextByFont_;
};

}  // namespace cellora
