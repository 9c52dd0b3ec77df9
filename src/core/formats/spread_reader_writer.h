// Base classes of every reader and writer. A reader or writer lives for one read or write of one
// workbook, which it fills or serialises through the model's public interface.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/spread_format.h"
#include "formats/zip/streams.h"
#include "model/cells.h"

namespace cellora {

class TsWorkbook;
class TsWorksheet;

// Reads items that may use items written after them (names using later names): an item whose
// `read(item, false)` says it does not read yet is tried again while a round reads one more; the
// items left then get `read(item, true)`, which settles them for good.
template <class T, class F>
void ReadInRounds(std::vector<T> items, F read) {
  while (!items.empty()) {
    std::vector<T> waiting;
    for (const T& item : items)
      if (!read(item, false)) waiting.push_back(item);
    if (waiting.size() == items.size()) {
      for (const T& item : waiting) read(item, true);
      return;
    }
    items.swap(waiting);
  }
}

class TsBasicSpreadReaderWriter {
 public:
  explicit TsBasicSpreadReaderWriter(TsWorkbook& workbook) : workbook_(workbook) {}
  virtual ~TsBasicSpreadReaderWriter() = default;
  TsBasicSpreadReaderWriter(const TsBasicSpreadReaderWriter&) = delete;
  TsBasicSpreadReaderWriter& operator=(const TsBasicSpreadReaderWriter&) = delete;

  TsWorkbook& Workbook() const { return workbook_; }
  const TsFormatLimits& Limits() const { return limits_; }

 protected:
  TsWorkbook& workbook_;
  TsFormatLimits limits_;
};

class TsBasicSpreadReader : public TsBasicSpreadReaderWriter {
 public:
  using TsBasicSpreadReaderWriter::TsBasicSpreadReaderWriter;

  virtual void ReadFromFile(const std::string& fileName, const std::string& password,
                            TsStreamOptions options) = 0;
  virtual void ReadFromStream(TStream& stream, const std::string& password,
                              TsStreamOptions options) = 0;
  virtual void ReadFromStringList(const std::vector<std::string>& lines,
                                  TsStreamOptions options) = 0;
  // Asks for a password through the workbook's event when the stream is encrypted.
  virtual void ObtainPassword(TStream& stream, std::string& password);
  virtual bool StreamIsEncrypted(TStream& /*stream*/) { return false; }
  virtual bool CanDecrypt() { return false; }
};

class TsBasicSpreadWriter : public TsBasicSpreadReaderWriter {
 public:
  using TsBasicSpreadReaderWriter::TsBasicSpreadReaderWriter;

  // Logs rows and columns beyond the limits; a sheet name that is too long throws.
  virtual void CheckFormatLimits();
  virtual void WriteToFile(const std::string& fileName, bool overwriteExisting,
                           TsStreamOptions options) = 0;
  virtual void WriteToStream(TStream& stream, TsStreamOptions options) = 0;
  virtual void WriteToStringList(std::vector<std::string>& lines, TsStreamOptions options) = 0;
};

class TsCustomSpreadReader : public TsBasicSpreadReader {
 public:
  explicit TsCustomSpreadReader(TsWorkbook& workbook);

  // Default probe of the text formats: anything that is neither a ZIP package nor a
  // compound document (the container of the legacy binary formats).
  static bool ProbeStream(TStream& stream);

  void ReadFromFile(const std::string& fileName, const std::string& password,
                    TsStreamOptions options) override;
  // Reads the whole stream as text lines and hands them to ReadFromStringList.
  void ReadFromStream(TStream& stream, const std::string& password,
                      TsStreamOptions options) override;
  void ReadFromStringList(const std::vector<std::string>& lines,
                          TsStreamOptions options) override;

  virtual void InitNumFormatList() {}

 protected:
  std::vector<std::string> numFormatList_;
  bool isVirtualMode_ = false;
};

class TsCustomSpreadWriter : public TsBasicSpreadWriter {
 public:
  explicit TsCustomSpreadWriter(TsWorkbook& workbook);

  void WriteToFile(const std::string& fileName, bool overwriteExisting,
                   TsStreamOptions options) override;
  void WriteToStream(TStream& stream, TsStreamOptions options) override;
  void WriteToStringList(std::vector<std::string>& lines, TsStreamOptions options) override;

  virtual void InitNumFormatList() {}
  virtual void GetSheetBounds(const TsWorksheet& sheet, uint32_t& firstRow, uint32_t& lastRow,
                              uint32_t& firstCol, uint32_t& lastCol);
  virtual void CollectNumFormats();
  virtual void WriteCell(TStream& stream, const TCell* cell);

  virtual void WriteBlank(TStream& stream, uint32_t row, uint32_t col, const TCell* cell) = 0;
  virtual void WriteBool(TStream& stream, uint32_t row, uint32_t col, bool value,
                         const TCell* cell) = 0;
  virtual void WriteComment(TStream& /*stream*/, const TCell* /*cell*/) {}
  virtual void WriteDateTime(TStream& stream, uint32_t row, uint32_t col, double value,
                             const TCell* cell) = 0;
  virtual void WriteError(TStream& stream, uint32_t row, uint32_t col, TsErrorValue value,
                          const TCell* cell) = 0;
  virtual void WriteFormula(TStream& stream, uint32_t row, uint32_t col, const TCell* cell) = 0;
  virtual void WriteLabel(TStream& stream, uint32_t row, uint32_t col, std::string_view value,
                          const TCell* cell) = 0;
  virtual void WriteNumber(TStream& stream, uint32_t row, uint32_t col, double value,
                           const TCell* cell) = 0;

  const std::vector<std::string>& NumFormatList() const { return numFormatList_; }

 protected:
  std::vector<std::string> numFormatList_;
  bool isVirtualMode_ = false;
};

// Opens a file for reading the way the workbook options ask (whole file in memory by default).
std::unique_ptr<TStream> OpenReadStream(const std::string& fileName, const TsWorkbook& workbook);

}  // namespace cellora
