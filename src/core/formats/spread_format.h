// Identifiers, access kinds, stream options and limits shared by the format registry and every
// reader and writer.
#pragma once

#include <cstdint>
#include <vector>

#include "base/set.h"

namespace cellora {

// Built-in formats; the ordinal is the format identifier. sfUser asks the registry for a new
// negative identifier.
enum TsSpreadsheetFormat : uint8_t {
  sfExcel2,
  sfExcel5,
  sfExcel8,
  sfExcelXML,
  sfOOXML,
  sfOpenDocument,
  sfCSV,
  sfHTML,
  sfWikiTable_Pipes,
  sfWikiTable_WikiMedia,
  sfUser
};

using TsSpreadFormatID = int32_t;
using TsSpreadFormatIDArray = std::vector<TsSpreadFormatID>;
inline constexpr TsSpreadFormatID sfidUnknown = -1;

enum TsFormatAccess : uint8_t { accRead, accWrite, accAny };

enum TsStreamOption : uint8_t { soClipboard };
using TsStreamOptions = TSet<TsStreamOption>;

struct TsFormatLimits {
  uint32_t MaxRowCount = 65536;
  uint32_t MaxColCount = 256;
  int32_t MaxPaletteSize = 2147483647;
  int32_t MaxSheetNameLength = 2147483647;
  int32_t MaxCharsInTextCell = 0;  // 0: not set
};

}  // namespace cellora
