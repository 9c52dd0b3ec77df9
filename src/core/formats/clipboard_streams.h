// Cell transfers of the grid's copy and paste: the selection of the active sheet is written to a
// stream in a registered format, and such a stream is pasted into the active sheet's selection.
// They live beside the file entry points because the model cannot depend on the formats.
#pragma once

#include <cstdint>

#include "formats/spread_format.h"
#include "formats/zip/streams.h"

namespace cellora {

class TsWorkbook;

// What a paste applies from each clipboard cell.
enum TsPasteOperation : uint8_t {
  poNone = 0,
  poFormats = 1,
  poValues = 2,
  poFormulas = 3,
  poCells = 4
};

// Writes the cells of every selected range of the active sheet (merge bases for merged cells)
// into `stream`, which is left at position 0. CSV data ends with one zero byte.
void CopyToClipboardStream(TsWorkbook& book, TStream& stream, TsSpreadFormatID formatID,
                           TsStreamOptions options = {});

// Reads `stream` and applies its cells to the active sheet: anchored at the active cell when
// the selection is one cell, otherwise tiled into every selected range.
void PasteFromClipboardStream(TsWorkbook& book, TStream* stream, TsSpreadFormatID formatID,
                              TsPasteOperation operation, TsStreamOptions options = {});

}  // namespace cellora
