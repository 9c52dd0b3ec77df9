// The one registry of spreadsheet formats: which reader and writer class serves an identifier,
// which formats fit a file name or a file's content, and the file-dialog filter text.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "formats/spread_format.h"
#include "formats/spread_reader_writer.h"

namespace cellora {

// A "class reference": how to create a reader for one workbook and how the class recognises a
// stream. Descriptors are static objects; pointers to them compare as class identity.
struct TsSpreadReaderClass {
  const char* ClassName;
  std::function<std::unique_ptr<TsBasicSpreadReader>(TsWorkbook&)> Create;
  std::function<bool(TStream&)> ProbeStream;  // leaves the stream position where it was
};

struct TsSpreadWriterClass {
  const char* ClassName;
  std::function<std::unique_ptr<TsBasicSpreadWriter>(TsWorkbook&)> Create;
};

struct TsSpreadFormatData {
  TsSpreadFormatID FormatID = sfidUnknown;
  std::string FormatName;
  std::string TechnicalName;
  std::vector<std::string> FileExtensions;
  const TsSpreadReaderClass* ReaderClass = nullptr;
  const TsSpreadWriterClass* WriterClass = nullptr;

  bool Supports(TsFormatAccess access) const;
};

class TsSpreadFormatRegistry {
 public:
  TsSpreadFormatID Register(TsSpreadsheetFormat format, const TsSpreadReaderClass* reader,
                            const TsSpreadWriterClass* writer, std::string formatName,
                            std::string technicalName, std::vector<std::string> extensions);
  // nullptr for an unregistered identifier.
  const TsSpreadFormatData* Find(TsSpreadFormatID id);
  int32_t IndexOf(TsSpreadFormatID id) const;
  // Moves the registered ones of `priority` to the front, in the order given.
  void BringToFront(const TsSpreadFormatIDArray& priority);
  const std::vector<std::unique_ptr<TsSpreadFormatData>>& Items() const { return items_; }
  std::vector<std::unique_ptr<TsSpreadFormatData>>& MutableItems() { return items_; }

 private:
  std::vector<std::unique_ptr<TsSpreadFormatData>> items_;
  TsSpreadFormatID cachedID_ = sfidUnknown;
  const TsSpreadFormatData* cachedData_ = nullptr;
};

// The process-wide registry; the built-in formats are registered on first use.
TsSpreadFormatRegistry& SpreadFormatRegistry();

TsSpreadFormatID RegisterSpreadFormat(TsSpreadsheetFormat format,
                                      const TsSpreadReaderClass* reader,
                                      const TsSpreadWriterClass* writer, std::string formatName,
                                      std::string technicalName,
                                      std::vector<std::string> extensions);

const TsSpreadReaderClass* ReaderClassOf(TsSpreadFormatID id);
const TsSpreadWriterClass* WriterClassOf(TsSpreadFormatID id);
std::string DefaultExtensionOf(TsSpreadFormatID id);
std::string TechnicalNameOf(TsSpreadFormatID id);
std::string FormatNameOf(TsSpreadFormatID id);
// First format with this technical name (letter case ignored) that supports the access, or -1.
TsSpreadFormatID FormatIDFromTechnicalName(std::string_view name, TsFormatAccess access);

TsSpreadFormatIDArray ListSpreadFormats(TsFormatAccess access,
                                        const TsSpreadFormatIDArray& priorityFormats = {});
TsSpreadFormatIDArray FormatsForFileName(TsFormatAccess access, const std::string& fileName,
                                         TsSpreadFormatID priorityFormat = sfidUnknown);
TsSpreadFormatIDArray FormatsFromFileContent(const std::string& fileName);
TsSpreadFormatIDArray FormatsFromStreamContent(TStream& stream);
std::string BuildFileFilter(char listSeparator, char extensionSeparator, TsFormatAccess access,
                            const TsSpreadFormatIDArray& priorityFormats,
                            bool allSpreadsheetFiles, bool allExcelFiles);

// The lower-cased extension of a file name with its dot ("" when there is none).
std::string LowerExtension(const std::string& fileName);

// Identifiers of the formats registered as user formats.
extern TsSpreadFormatID sfidSYLK;
extern TsSpreadFormatID sfidOOXML_Crypto;

}  // namespace cellora
