// Writer of OpenDocument spreadsheet packages: the members are written as text into temporary
// streams, then zipped with the uncompressed "mimetype" member first.
#pragma once

#include <memory>
#include <string>

#include "formats/ods/ods_common.h"
#include "formats/ods/ods_style_writer.h"
#include "formats/registry.h"
#include "formats/spread_reader_writer.h"
#include "model/defined_names.h"

namespace cellora {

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
  void WriteEmptyRows(uint32_t row, uint32_t count);
  void WriteEmptyRun(uint32_t row, uint32_t fromCol, uint32_t toCol);
  void WriteDefinedNames(const TsDefinedNames& names);
  void WriteFormulaName(const TsDefinedName& n);
  void WriteCalcSettings(TsOdsTextBuffer& out);
  void WriteDatabaseRanges();  // ods_tables.cpp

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
  bool hasRowFormats_ = false;
  bool hasColFormats_ = false;
  uint32_t lastRow_ = 0, lastCol_ = 0;
  uint32_t firstCol_ = 0;
  std::string scratch_;
};

const TsSpreadWriterClass& OpenDocWriterClass();

}  // namespace cellora
