// Temporary streams for large intermediate parts of the XML-based formats.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "formats/zip/streams.h"

namespace cellora {

class TsWorkbook;

// Where a temporary stream keeps its bytes. The workbook options map onto it:
// boFileStream -> tskFile, boBufStream -> tskBufferedFile, neither -> tskMemory.
enum TTempStreamKind : uint8_t { tskMemory, tskBufferedFile, tskFile };

// Folder for temporary files: $TMPDIR when set, else /tmp.
std::string TempFolder();

// Creates a new temporary file, exclusively and readable only by the user, named from
// the prefix in TempFolder(). The file is unlinked at once: it lives only as long as
// the returned stream and disappears even when the process dies.
std::unique_ptr<TFileStream> CreateTempFileStream(std::string_view prefix, bool buffered);

std::unique_ptr<TStream> CreateTempStream(TTempStreamKind kind, std::string_view prefix);
// The kind the workbook's options ask for (boFileStream before boBufStream).
TTempStreamKind TempStreamKindOf(const TsWorkbook& workbook);
std::unique_ptr<TStream> CreateTempStream(const TsWorkbook& workbook, std::string_view prefix);
// Frees the stream (and with it any temporary file) and clears the pointer.
void DestroyTempStream(std::unique_ptr<TStream>& stream);

}  // namespace cellora
