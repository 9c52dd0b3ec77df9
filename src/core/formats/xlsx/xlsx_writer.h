// Writer of Office Open XML spreadsheet packages (.xlsx).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <functional>

#include "formats/registry.h"
#include "formats/zip/streams.h"
#include "model/kept_content.h"
#include "formats/spread_reader_writer.h"
#include "model/cells.h"

namespace cellora {

class TsWorksheet;
class TsTable;
class TZipper;
class TsDefinedName;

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
    std::string Name;          // of the worksheet (or kept sheet) part
    std::string RelId;         // of the workbook's relationship to it
    std::string RelType;       // "worksheet", or the type of a kept sheet
    std::string ContentType;   // of a kept sheet part
    std::string Sheet, Rels, Comments, Vml;
    std::string CommentsName, VmlName;
    std::vector<std::pair<std::string, std::string>> Tables;  // part name, content
  };
  // A piece of a part in the schema's order (kept elements and the writer's own).
  struct TPiece {
    int Order;
    std::string Text;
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
  std::string FormulaNameText(const TsDefinedName& name);
  TSheetParts SheetParts(TsWorksheet& sheet, int32_t index);
  TSheetParts KeptSheetParts(TsWorksheet& sheet, int32_t index);
  void AppendSheetPr(std::string& out, const TsWorksheet& sheet);
  void AppendSheetViews(std::string& out, const TsWorksheet& sheet);
  void AppendCols(std::string& out, const TsWorksheet& sheet, uint32_t lastCol);
  void AppendSheetData(std::string& out, TsWorksheet& sheet);
  void AppendRowStart(std::string& out, uint32_t row, const TRow* record);
  void AppendSheetProtection(std::string& out, const TsWorksheet& sheet);
  void AppendMergeCells(std::string& out, const TsWorksheet& sheet);
  std::string AppendHyperlinks(std::string& out, const TsWorksheet& sheet, std::set<std::string>& usedIds);
  void AppendPageBreaks(std::string& out, const TsWorksheet& sheet);
  std::string CommentsPart(const TsWorksheet& sheet);
  std::string VmlPart(const TsWorksheet& sheet);
  std::string WorkbookPart();
  std::string ContentTypesPart(const std::vector<TSheetParts>& sheets);
  std::string RootRelsPart();
  std::string CorePropsPart();
  std::string CustomPropsPart();
  std::string SharedStringsPart();
  std::string RelationshipsPart(const std::string& sourcePart, const std::string& own,
                                const std::vector<TsKeptRelation>& kept, bool fromPackage);
  void CellStart(uint32_t row, uint32_t col, const TCell* cell, std::string_view type);
  int32_t SharedStringIndex(std::string_view text, const TCell* cell);

  // --- tables (xlsx_tables.cpp)
  void PlanTableIds();
  // Appends the sheet's "tableParts" element to `out` and its parts to `parts`; returns the
  // relationships to them.
  std::string AppendTableParts(std::string& out, const TsWorksheet& sheet, std::set<std::string>& usedIds,
                               TSheetParts& parts);
  std::string TablePart(const TsTable& table, uint32_t id);
  static const char* TableContentType();

  // --- kept content (xlsx_kept_writer.cpp)
  void PlanKeptContent();
  bool Writes(const TsKeptRelation& rel) const;
  std::set<std::string> WrittenIds(const std::vector<TsKeptRelation>& rels) const;
  std::set<std::string> RelationIds(const std::vector<TsKeptRelation>& rels) const;
  // The fragments of `content` that go into a part (not stale), in the order read.
  std::vector<const TsKeptFragment*> LiveFragments(const TsKeptContent& content) const;
  // The sheet's page setup elements, or its print names, are written back as read from this
  // format; otherwise they come from the sheet's page layout.
  bool KeepsPageSetup(const TsWorksheet& sheet) const;
  bool KeepsPrintNames(const TsWorksheet& sheet) const;
  std::string Render(const TsKeptFragment& fragment, const std::set<std::string>& writtenIds,
                     bool& empty, const std::vector<std::pair<std::string, std::string>>& attrs = {});
  void AppendKeptPieces(std::vector<TPiece>& pieces, const TsKeptContent& content,
                        const std::set<std::string>& writtenIds, int (*order)(std::string_view),
                        std::string_view prefix);
  void AppendKeptDefinedNames(std::string& names);
  void AddKeptParts(TZipper& zipper, const std::function<TMemoryStream*(std::string)>& keep);
  std::string UniquePartName(const char* pattern, int32_t number);
  static std::string NextRelId(std::set<std::string>& used);
  void LogLeftOut(const TsKeptFragment& fragment);

  bool writeKept_ = false;
  bool macros_ = false;                  // written as a macro-enabled workbook
  std::set<std::string> liveParts_;      // kept parts that are written
  std::set<std::string> usedPartNames_;  // names taken by kept parts and the writer's own
  std::set<std::string> loggedLeftOut_;
  std::vector<TSheetParts>* sheetParts_ = nullptr;
  std::map<const TsTable*, uint32_t> tableIds_;
  int32_t tablePartNumber_ = 0;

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
