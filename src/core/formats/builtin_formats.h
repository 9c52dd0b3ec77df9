// Registration of the built-in formats, in the order that decides filters and detection.
#pragma once

#include "formats/registry.h"

namespace cellora {

void RegisterBuiltinFormats(TsSpreadFormatRegistry& registry);

// Probes shared by several readers.
bool StreamStartsWith(TStream& stream, std::string_view signature);
bool IsZipStream(TStream& stream);
bool IsCompoundDocument(TStream& stream);

}  // namespace cellora
