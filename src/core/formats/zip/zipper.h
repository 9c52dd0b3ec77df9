// Writes ZIP archives: members in the order added, stored or deflated, ZIP64 records
// where sizes, offsets or the member count need them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "formats/zip/streams.h"
#include "formats/zip/zip_entries.h"

namespace cellora {

class TZipper {
 public:
  static constexpr size_t kDefaultBufferSize = 16384;
  static constexpr uint64_t kDefaultInMemSize = 262144;

  // The source stream stays owned by the caller and must live until SaveToStream
  // has finished. The entry is stamped with the current local time and the default
  // compression level; both may be changed through the returned reference.
  TZipFileEntry& AddFileEntry(TStream& stream, const std::string& archiveFileName);
  // Writes the archive from the target's current position; offsets in the archive
  // count from there.
  void SaveToStream(TStream& target);
  // Stops SaveToStream after the member being written; the directory of the members
  // written so far still completes the archive.
  void Terminate() { terminated_ = true; }
  bool Terminated() const { return terminated_; }

  TZipFileEntries& Entries() { return entries_; }

  size_t BufferSize = kDefaultBufferSize;
  // Members larger than this are compressed through a temporary file.
  uint64_t InMemSize = kDefaultInMemSize;
  // Writes ZIP64 fields and records although nothing needs them (exercises readers).
  bool ForceZip64 = false;

 private:
  struct TWrittenMember {
    std::string Name;
    uint16_t Version = 0;
    uint16_t Flags = 0;
    uint16_t Method = 0;
    uint16_t DosTime = 0;
    uint16_t DosDate = 0;
    uint32_t Crc = 0;
    uint64_t CompressedSize = 0;
    uint64_t Size = 0;
    uint64_t Offset = 0;
    uint8_t OS = 0;
    uint32_t Attributes = 0;
    bool Sizes64 = false;
    bool Offset64 = false;
  };

  TWrittenMember WriteMember(size_t index, TZipFileEntry& entry, TStream& target, uint64_t base);
  void WriteCentralDirectory(TStream& target, uint64_t base);

  TZipFileEntries entries_;
  std::vector<TWrittenMember> written_;
  bool terminated_ = false;
};

}  // namespace cellora
