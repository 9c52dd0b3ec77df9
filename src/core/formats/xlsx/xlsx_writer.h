// Writer of Office Open XML spreadsheet packages (.xlsx).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "formats/registry.h"
#include "formats/spread_reader_writer.h"
#include "model/cells.h"

namespace cellora {

class TsWorksheet;
class TZipper;

class TsSpreadOOXMLWriter : public TsCustomSpreadWriter {
 public:
  explicit TsSpreadOOXMLWriter(TsWorkbook& workbook);
  ~TsSpreadOOXMLWriter() override;

  void WriteToStream(TStream& stream, TsStreamOptions options) override;

  // The cell operations append to the worksheet part being written (the stream is unused).
  void WriteBlank(TStream& stream, uint32_t row, uint32_t col, const TCell* cell) override;
  void WriteBool(TStream& stream, uint32_t row, uint32_t col, bool value,
                 const TCell* cell) override;
  void WriteDateTime(TStream& stream, uint32_t row, uint32_t col, double value,
                     const TCell* cell) override;
  void WriteError(TStream& stream, uint32_t row, uint32_t col, TsErrorValue value,
                  const TCell* cell) override;
  void WriteFormula(TStream& stream, uint32_t row, uint32_t col, const TCell* cell) override;
  void WriteLabel(TStream& stream, uint32_t row, uint32_t col, std::string_view value,
                  const TCell* cell) override;
  void WriteNumber(TStream& stream, uint32_t row, uint32_t col, double value,
                   const TCell* cell) override;

 private:
  struct TBorderSet {
    TsCellBorders Borders;
    TsCellBorderStyles Styles{};
    bool operator==(const TBorderSet&) const = default;
  };
  struct TSheetParts {
    std::string Sheet, Rels, Comments, Vml;
  };

  // --- styles (xlsx_styles_writer.cpp)
  void CollectStyles();
  std::string StylesPart();
  void AppendNumFormats(std::string& out);
  void AppendFonts(std::string& out);
  void AppendFont(std::string& out, const TsFont& font, bool runFont);
  void AppendFills(std::string& out);
  void AppendBorders(std::string& out);
  void AppendCellXfs(std::string& out);
  int32_t NumFormatId(const TsCellFormat& format) const;

  // --- parts (xlsx_writer.cpp)
  TSheetParts SheetParts(TsWorksheet& sheet, int32_t index);
  void AppendSheetViews(std::string& out, const TsWorksheet& sheet);
  void AppendCols(std::string& out, const TsWorksheet& sheet, uint32_t lastCol);
  void AppendSheetData(std::string& out, TsWorksheet& sheet);
  void AppendRowStart(std::string& out, uint32_t row, const TRow* record);
  void AppendSheetProtection(std::string& out, const TsWorksheet& sheet);
  void AppendMergeCells(std::string& out, const TsWorksheet& sheet);
  std::string AppendHyperlinks(std::string& out, const TsWorksheet& sheet, int32_t& nextRelId);
  void AppendPageBreaks(std::string& out, const TsWorksheet& sheet);
  std::string CommentsPart(const TsWorksheet& sheet);
  std::string VmlPart(const TsWorksheet& sheet);
  std::string WorkbookPart();
  std::string WorkbookRelsPart(int32_t sheetCount);
  std::string ContentTypesPart(const std::vector<TSheetParts>& sheets);
  std::string RootRelsPart();
  std::string CorePropsPart();
  std::string CustomPropsPart();
  std::string SharedStringsPart();
  void CellStart(uint32_t row, uint32_t col, const TCell* cell, std::string_view type);
  int32_t SharedStringIndex(std::string_view text, const TCell* cell);

  std::vector<TsFillPattern> fills_;
  std::vector<TBorderSet> borders_;
  std::vector<std::string> sharedStrings_;  // escaped <si> contents
  std::unordered_map<std::string, int32_t> sharedStringIndex_;
  std::string* out_ = nullptr;  // the worksheet part being written
  TsWorksheet* sheet_ = nullptr;
  bool loggedInvalidChars_ = false;
};

const TsSpreadWriterClass& OOXMLWriterClass();

}  // namespace cellora
