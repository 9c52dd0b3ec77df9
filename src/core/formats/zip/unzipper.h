// Reads ZIP archives from a stream (memory or file). Every offset, size, name length
// and count is checked against the archive before anything is allocated or read,
// inflating stops at the member's recorded size, and every failure is an EZipError.
// Member names are only compared, never used as paths.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "formats/zip/streams.h"
#include "formats/zip/zip_entries.h"

namespace cellora {

class TUnZipper {
 public:
  using TOnCreateStream = std::function<TStream*(const TFullZipFileEntry&)>;
  using TOnDoneStream = std::function<void(const TFullZipFileEntry&, TStream&)>;

  // Members larger than this are refused instead of being inflated.
  static constexpr uint64_t kDefaultMaxMemberSize = uint64_t{2} << 30;

  // Reads from a stream owned by the caller.
  explicit TUnZipper(TStream& input);
  // Opens the named archive file.
  explicit TUnZipper(const std::string& fileName);
  TUnZipper(const TUnZipper&) = delete;
  TUnZipper& operator=(const TUnZipper&) = delete;
  virtual ~TUnZipper();

  // Reads the central directory (once).
  void Examine();
  const TFullZipFileEntries& Entries();
  // The first member of that name, or null.
  const TFullZipFileEntry* FindEntry(std::string_view archiveFileName);
  // Extracts the members named in Files (all when Files is empty; the first member
  // of each name only) into the streams that OnCreateStream hands out.
  void UnZipAllFiles();
  // Extracts one member at the target's position, leaving the position after it.
  void UnZipOneFile(const TFullZipFileEntry& entry, TStream& target);

  std::vector<std::string> Files;
  TOnCreateStream OnCreateStream;
  TOnDoneStream OnDoneStream;
  uint64_t MaxMemberSize = kDefaultMaxMemberSize;
  // Shown in messages; set by the file constructor.
  std::string FileName;

 private:
  struct TEndRecord {
    uint64_t EntryCount = 0;
    uint64_t DirSize = 0;
    uint64_t DirOffset = 0;
    uint64_t DirLimit = 0;  // where the directory must end
  };

  [[noreturn]] void Corrupt() const;
  // The bytes [offset, offset + count) of the archive; throws when outside it.
  const uint8_t* ReadAt(uint64_t offset, size_t count, std::string& scratch);
  TEndRecord ReadEndRecord();
  void ReadZip64EndRecord(uint64_t locatorPos, TEndRecord& end);
  void ReadDirectory(const TEndRecord& end);
  size_t ParseDirectoryRecord(const uint8_t* p, size_t available, TFullZipFileEntry& entry);
  uint64_t DataOffset(const TFullZipFileEntry& entry);
  uint32_t CopyStored(const TFullZipFileEntry& entry, uint64_t dataPos, TStream& target);
  uint32_t Inflate(const TFullZipFileEntry& entry, uint64_t dataPos, TStream& target);

  std::unique_ptr<TStream> ownedInput_;
  TStream* input_ = nullptr;
  const uint8_t* memory_ = nullptr;  // the whole archive when it is in memory
  uint64_t size_ = 0;
  uint64_t dirOffset_ = 0;
  bool examined_ = false;
  TFullZipFileEntries entries_;

  friend class TZipByteSource;
};

// Extracts the requested member into one target stream.
class TStreamUnzipper : public TUnZipper {
 public:
  TStreamUnzipper(TStream& input, TStream& target);
  bool Found() const { return found_; }

 private:
  TStream& target_;
  bool found_ = false;
};

// Extracts the member into target; false (target untouched) when there is none.
// The target's position is restored to where it was before the call.
bool UnzipToStream(TStream& package, std::string_view archiveFileName, TStream& target);

}  // namespace cellora
