// Writer of OpenDocument spreadsheet packages: the members are written as text into temporary
// streams, then zipped with the uncompressed "mimetype" member first.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "formats/ods/ods_common.h"
#include "formats/ods/ods_style_writer.h"
#include "formats/registry.h"
#include "formats/spread_reader_writer.h"
#include "model/defined_names.h"
#include "model/kept_content.h"

namespace cellora {

// Declared here only so AddKeptMembers can take them by reference.
class TZipper;
class TMemoryStream;

// The fields below hold the state of one write. PlanKeptContent resets the kept-content sets,
// while sheet_, out_ and extras_ describe the sheet and the content.xml text being produced. The
// kept-content methods dereference sheet_ and out_, so they must run only while both are set.
class TsSpreadOpenDocWriter : public TsCustomSpreadWriter {
 public:
  explicit TsSpreadOpenDocWriter(TsWorkbook& workbook);
  ~TsSpreadOpenDocWriter() override;

  void WriteToStream(TStream& stream, TsStreamOptions options) override;

  void InitNumFormatList() override;
  void CollectNumFormats() override;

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
  void WriteMimetype(TStream& stream);
  void WriteManifest(TStream& stream);
  void WriteMeta(TStream& stream);
  void WriteSettings(TStream& stream);
  void WriteSheetSettings(TsOdsTextBuffer& out, const TsWorksheet& sheet);
  void WriteStyles(TStream& stream);
  void WriteContent(TStream& stream);
  void WriteWorksheet(int32_t index);
  void WriteTableProtection();
  void WriteColumns();
  void WriteRows();
  void WriteVirtualRows();
  void WriteCoveredCell(const TCell* cell);
  // The markup WriteCell (or WriteCoveredCell) gives the cell, captured instead of written.
  std::string CellMarkup(const TCell* cell, bool covered);
  void WriteEmptyRows(uint32_t row, uint32_t count);
  void WriteEmptyRun(uint32_t row, uint32_t fromCol, uint32_t toCol);
  void WritePlainEmptyRun(uint32_t row, uint32_t fromCol, uint32_t toCol);
  void WriteDefinedNames(const TsDefinedNames& names, const TsKeptContent& kept);
  void WriteFormulaName(const TsDefinedName& n);
  void WriteCalcSettings(TsOdsTextBuffer& out);
  void WriteDatabaseRanges();  // ods_tables.cpp

  // content kept from the file the workbook came from (ods_writer_kept.cpp)
  struct TCellExtra {
    // The cells the entry covers, inclusive at both ends. A shape's entry always covers one cell.
    // A validation's entry covers the whole range of its slot.
    TsCellRange Range;
    std::string Attributes;  // " name=\"value\"" pieces for every cell of the range
    std::string Children;    // markup inside the cell (a single-cell range only)
  };
  // Must run before AddKeptMembers, KeptManifestEntries, LiveFragments and Render, which all read
  // the writeKept_ and writtenMembers_ values it sets.
  void PlanKeptContent();
  // Each member's bytes go into a memory stream owned by `streams`, not by this function or the
  // zipper call.
  void AddKeptMembers(TZipper& zipper, std::vector<std::unique_ptr<TMemoryStream>>& streams);
  // One manifest line for each kept part, folders included, whose name (without a trailing slash)
  // is in writtenMembers_.
  std::string KeptManifestEntries() const;
  void WriteKeptValidations();
  void WriteKeptTableAttributes();
  void WriteKeptTableStart();
  void WriteKeptTableEnd();
  // Writes the opening database-ranges element only while `any` is false, then sets it, so the
  // caller learns whether that element was opened.
  void WriteKeptDatabaseRanges(bool& any);
  void PrepareCellExtras();
  // The fragments called `name`, in stored order. Stale ones are reported through LogLeftOut and
  // dropped, and the list is empty when writeKept_ is false.
  std::vector<const TsKeptFragment*> LiveFragments(const TsKeptContent& content, std::string_view name);
  // Sets `empty` when nothing of the fragment is left to write. A failed render returns the text
  // as it was read.
  std::string Render(const TsKeptFragment& fragment, bool& empty);
  // Reports each kind at most once per write, since PlanKeptContent clears loggedLeftOut_.
  void LogLeftOut(const TsKeptFragment& fragment);
  // These three queries look only at extras_, so they answer for the sheet that PrepareCellExtras
  // last prepared.
  bool RowHasExtras(uint32_t row) const;
  bool SameExtras(uint32_t row1, uint32_t row2) const;
  const TCellExtra* ExtraAt(uint32_t row, uint32_t col) const;
  // `extra` must not be null. Its attributes go into the start tag and its children inside the
  // cell element.
  void WriteCellWithExtras(const TCell* cell, bool covered, const TCellExtra* extra);
  // Writes one cell per column when the extra has children or columns carry formats, otherwise one
  // repeated cell.
  void WriteEmptyCells(uint32_t row, uint32_t fromCol, uint32_t toCol, const TCellExtra& extra);

  // Attribute pieces of a cell.
  void AppendStyle(const TCell* cell);
  void AppendSpans(const TCell* cell);
  void AppendComment(const TCell* cell);
  void AppendParagraphs(std::string_view text, const TCell* cell);
  void AppendRichParagraphs(std::string_view text, const TCell* cell);
  void AppendRunText(std::string_view text, bool atParagraphStart, bool atParagraphEnd);
  void AppendDisplayText(const TCell* cell);
  const char* NumberValueType(double value, const TCell* cell) const;
  void LogHyperlinkOnNonText(const TCell* cell);

  std::unique_ptr<TsOdsStyleWriter> styles_;
  std::unique_ptr<TsOdsTextBuffer> out_;  // content.xml while it is written
  TStream* contentStream_ = nullptr;
  TsWorksheet* sheet_ = nullptr;
  // When hasColFormats_ is set, WriteEmptyCells looks up each column's format and so writes one
  // cell per column.
  bool hasRowFormats_ = false;
  bool hasColFormats_ = false;
  uint32_t lastRow_ = 0, lastCol_ = 0;
  uint32_t firstCol_ = 0;
  std::string scratch_;
  // True only when the workbook was read from an OpenDocument file; when false, nothing kept is
  // written.
  bool writeKept_ = false;
  std::set<std::string> writtenMembers_;  // kept members written, and their folders
  // Kinds of kept content already reported as left out in this write.
  std::set<std::string> loggedLeftOut_;
  // Entries that carry children come first, so ExtraAt finds a shape's entry before any range
  // entry around it.
  std::vector<TCellExtra> extras_;  // of the sheet being written
};

const TsSpreadWriterClass& OpenDocWriterClass();

}  // namespace cellora
