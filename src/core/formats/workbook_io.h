// The workbook's file entry points: reading and writing files and streams with a format chosen
// by identifier, by file extension or by content detection (with retry over the candidates).
// They live here because the model library cannot depend on the formats.
#pragma once

#include <string>

#include "formats/spread_format.h"
#include "formats/zip/streams.h"

namespace cellora {

class TsWorkbook;

// Detects the format from the content, then the extension; tries the candidates in order.
void ReadFromFile(TsWorkbook& book, const std::string& fileName,
                  const std::string& password = {}, TsStreamOptions options = {});
void ReadFromFile(TsWorkbook& book, const std::string& fileName, TsSpreadFormatID formatID,
                  const std::string& password = {}, TsStreamOptions options = {});
void ReadFromFile(TsWorkbook& book, const std::string& fileName, TsSpreadsheetFormat format,
                  const std::string& password = {}, TsStreamOptions options = {});
void ReadFromStream(TsWorkbook& book, TStream& stream, TsSpreadFormatID formatID,
                    const std::string& password = {}, TsStreamOptions options = {});
void ReadFromStream(TsWorkbook& book, TStream& stream, TsSpreadsheetFormat format,
                    const std::string& password = {}, TsStreamOptions options = {});

// Chooses the format by the file's extension (".xls" prefers BIFF8).
void WriteToFile(TsWorkbook& book, const std::string& fileName, bool overwriteExisting,
                 TsStreamOptions options = {});
void WriteToFile(TsWorkbook& book, const std::string& fileName, TsSpreadFormatID formatID,
                 bool overwriteExisting, TsStreamOptions options = {});
void WriteToFile(TsWorkbook& book, const std::string& fileName, TsSpreadsheetFormat format,
                 bool overwriteExisting, TsStreamOptions options = {});
void WriteToStream(TsWorkbook& book, TStream& stream, TsSpreadFormatID formatID,
                   TsStreamOptions options = {});
void WriteToStream(TsWorkbook& book, TStream& stream, TsSpreadsheetFormat format,
                   TsStreamOptions options = {});

}  // namespace cellora
