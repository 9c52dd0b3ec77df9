// Reader of delimited text into one new worksheet.
#pragma once

#include "formats/csv/csv_params.h"
#include "formats/registry.h"
#include "formats/spread_reader_writer.h"
#include "model/cells.h"

namespace cellora {

class TsCSVReader : public TsCustomSpreadReader {
 public:
  explicit TsCSVReader(TsWorkbook& workbook);

  // Names the new sheet after the file, without folder and extension; ReadFromStream uses "Sheet1"
  // when the workbook rejects that name.
  void ReadFromFile(const std::string& fileName, const std::string& password,
                    TsStreamOptions options) override;
  void ReadFromStream(TStream& stream, const std::string& password,
                      TsStreamOptions options) override;
  void ReadFromStringList(const std::vector<std::string>& lines,
                          TsStreamOptions options) override;

  // Set by ReadFromStream: the parameters' encoding, else one guessed from the first 1000 bytes,
  // else "utf8".
  const std::string& Encoding() const { return encoding_; }

 private:
  class TTypedTextMemo;

  // Tries the true and false texts and plain decimals before full detection; texts with no digit
  // that don't start with an apostrophe stay text.
  void ReadCellValue(uint32_t row, uint32_t col, std::string_view text);
  void WriteDetected(PCell cell, std::string_view text);

  std::string worksheetName_ = "Sheet1";
  TFormatSettings formatSettings_;
  std::string encoding_;
  TsWorksheet* worksheet_ = nullptr;
  TTypedTextMemo* memo_ = nullptr;  // while reading the stream
};

const TsSpreadReaderClass& CsvReaderClass();

}  // namespace cellora
