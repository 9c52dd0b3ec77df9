// Reader of delimited text into one new worksheet.
#pragma once

#include "formats/csv/csv_params.h"
#include "formats/registry.h"
#include "formats/spread_reader_writer.h"

namespace cellora {

class TsCSVReader : public TsCustomSpreadReader {
 public:
  explicit TsCSVReader(TsWorkbook& workbook);

  void ReadFromFile(const std::string& fileName, const std::string& password,
                    TsStreamOptions options) override;
  void ReadFromStream(TStream& stream, const std::string& password,
                      TsStreamOptions options) override;
  void ReadFromStringList(const std::vector<std::string>& lines,
                          TsStreamOptions options) override;

  const std::string& Encoding() const { return encoding_; }

 private:
  void ReadCellValue(uint32_t row, uint32_t col, const std::string& text);

  std::string worksheetName_ = "Sheet1";
  TFormatSettings formatSettings_;
  std::string encoding_;
  TsWorksheet* worksheet_ = nullptr;
};

const TsSpreadReaderClass& CsvReaderClass();

}  // namespace cellora
