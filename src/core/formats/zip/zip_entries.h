// Archive members as the ZIP writer and reader see them.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "formats/zip/streams.h"

namespace cellora {

enum TCompressionLevel : uint8_t { clNone, clFastest, clDefault, clMax };

// One member to write: its archive name (forward slashes) and its data source.
struct TZipFileEntry {
  std::string ArchiveFileName;
  TStream* Stream = nullptr;  // not owned
  double DateTime = 0;        // days since 1899-12-30, local time
  TCompressionLevel CompressionLevel = clDefault;
  uint8_t OS = 0;
  uint32_t Attributes = 0;
};

// A member as recorded in an archive's central directory.
struct TFullZipFileEntry : TZipFileEntry {
  uint16_t CompressMethod = 0;
  uint64_t CompressedSize = 0;
  uint64_t Size = 0;
  uint32_t CRC32 = 0;
  uint16_t BitFlag = 0;
  uint64_t HdrPos = 0;  // offset of the local header
};

// A deque keeps the references handed out by TZipper::AddFileEntry valid.
using TZipFileEntries = std::deque<TZipFileEntry>;
using TFullZipFileEntries = std::vector<TFullZipFileEntry>;

// The current local time as days since 1899-12-30.
double NowAsDateTime();

}  // namespace cellora
