// Writer of one worksheet as delimited text.
#pragma once

#include <string>
#include <vector>

#include "formats/csv/csv_handler.h"
#include "formats/csv/csv_params.h"
#include "formats/registry.h"
#include "formats/spread_reader_writer.h"

namespace cellora {

class TsCSVWriter : public TsCustomSpreadWriter {
 public:
  explicit TsCSVWriter(TsWorkbook& workbook);

  void WriteToStream(TStream& stream, TsStreamOptions options) override;
  void WriteToStringList(std::vector<std::string>& lines, TsStreamOptions options) override;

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
  void WriteSheet(TStream& output);
  void WriteRows(uint32_t firstRow, uint32_t firstCol, uint32_t lastRow, uint32_t lastCol,
                 TMemoryStream* memory);
  void ReserveOutput(TMemoryStream& memory, uint64_t rowsDone, uint64_t rowCount);
  void AddField(std::string_view text) { builder_.AddField(text); }

  // The text of a date/time cell, remembered by format and value: a column of dates repeats
  // its days, and formatting a date costs more than the rest of writing it.
  const std::string& DateTimeText(const TCell* cell);

  struct TDateTimeText {
    uint64_t ValueBits = 0;
    int32_t FormatIndex = -1;  // -1: unused
    std::string Text;
  };
  static constexpr size_t kDateTimeTexts = 256;

  TFormatSettings formatSettings_;
  std::string encoding_;
  TCSVBuilder builder_;
  TsWorksheet* worksheet_ = nullptr;
  bool clipboardMode_ = false;
  bool numberFormatUsable_ = false;
  std::string scratch_;
  std::vector<TDateTimeText> dateTimeTexts_;  // kDateTimeTexts entries once a date is written
};

// True when a printf pattern holds exactly one floating-point conversion (besides "%%") with at
// most two-digit width and precision, so that formatting one double with it is safe.
bool IsSafeFloatPattern(std::string_view pattern);
// The number formatted with a pattern that passed IsSafeFloatPattern.
std::string FormatWithFloatPattern(const std::string& pattern, double value,
                                   char decimalSeparator);

const TsSpreadWriterClass& CsvWriterClass();

}  // namespace cellora
