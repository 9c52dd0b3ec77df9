/*
 * Reads ZIP archives. Examine finds the end record by scanning backwards from the end of the
 * input, follows a ZIP64 locator when one sits just before it, and parses each central-directory
 * record into entries_, checking every offset against the archive and the directory's start.
 * UnZipOneFile rereads a member's local header to find its data, then either copies stored bytes
 * or inflates them through a TZipByteSource, and compares the CRC-32. All archive reads go through
 * ReadAt, which checks each range against the size taken by Examine and, for a TMemoryStream
 * input, points straight into its memory instead of reading. Entries, FindEntry, UnZipOneFile and
 * UnZipAllFiles run Examine first, and its results (size_, memory_, dirOffset_, entries_) serve
 * all later calls.
 */
#include "formats/zip/unzipper.h"

#include <sys/stat.h>

#include <algorithm>
#include <limits>
#include <unordered_set>
#include <fmt/printf.h>

#include "base/exceptions.h"
#include "base/messages.h"
#include "formats/zip/zip_compression.h"
#include "formats/zip/zip_format.h"

namespace cellora {

using namespace zipfmt;

namespace {

// The largest value an int64_t holds; CheckOffset rejects any recorded offset or size above it
// before that value takes part in arithmetic or casts.
constexpr uint64_t kMaxOffset = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
// Upper bound on the directory's entry count, checked in ReadDirectory before anything is
// reserved.
constexpr uint64_t kMaxEntries = 2147483647;
// Block size for streamed reads in TZipByteSource and for the output buffer in Inflate when the
// target is not in memory.
constexpr size_t kChunkSize = 65536;
// Deflate cannot expand data more than about 1032 times; a recorded size beyond
// that cannot come from the compressed bytes and is not worth allocating.
constexpr uint64_t kMaxDeflateRatio = 1032;

// Values up to kMaxOffset pass silently; larger ones throw a message showing both the value and
// the limit.
void CheckOffset(uint64_t offset) {
  if (offset > kMaxOffset) {
    // Printed as text: printf's %d would show the value as negative.
    std::string text = msg::kZipOffsetTooLarge;
    for (size_t at; (at = text.find("%d")) != std::string::npos;) text.replace(at, 2, "%s");
    throw EZipError(fmt::sprintf(text, std::to_string(offset), std::to_string(kMaxOffset)));
  }
}

// True when [offset, offset + count) lies within [0, limit), written so no sum can wrap: with
// limit 100, offset 90 and count 10 pass, count 11 fails, and offset 101 fails before the
// subtraction is reached.
bool FitsWithin(uint64_t offset, uint64_t count, uint64_t limit) {
  return offset <= limit && count <= limit - offset;
}

}  // namespace

// Hands out a member's compressed bytes: the whole span when the archive is in
// memory, otherwise blocks read from the stream.
class TZipByteSource : public TByteSource {
 public:
  // The range is not checked again here: callers pass one that DataOffset has already confined to
  // the bytes before the directory.
  TZipByteSource(TUnZipper& owner, uint64_t offset, uint64_t count)
      : owner_(owner), offset_(offset), remaining_(count) {}

  std::span<const uint8_t> Next() override {
    if (remaining_ == 0) return {};
    // An in-memory archive is handed out in one span with no copying, so the second call returns
    // empty.
    if (owner_.memory_ != nullptr) {
      const auto* p = owner_.memory_ + offset_;
      const size_t n = static_cast<size_t>(remaining_);
      remaining_ = 0;
      return {p, n};
    }
    // From a stream, at most 64 KiB per call; the span points into buffer_ and holds only until
    // the next call.
    const size_t n = static_cast<size_t>(std::min<uint64_t>(kChunkSize, remaining_));
    const uint8_t* p = owner_.ReadAt(offset_, n, buffer_);
    offset_ += n;
    remaining_ -= n;
    return {p, n};
  }

 private:
  TUnZipper& owner_;
  uint64_t offset_;
  uint64_t remaining_;
  std::string buffer_;
};

// The stream is borrowed and must outlive the unzipper; FileName stays empty, so messages name the
// stream instead.
TUnZipper::TUnZipper(TStream& input) : input_(&input) {}

TUnZipper::TUnZipper(const std::string& fileName) : FileName(fileName) {
  if (fileName.empty()) throw EZipError(msg::kZipNoExamineFileName);
  struct stat st {};
  // Fails early with a not-found message for a missing path or for anything that is not a regular
  // file, such as a directory.
  if (::stat(fileName.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    throw EZipError(fmt::sprintf(msg::kZipFileNotFound, fileName));
  }
  // The opened file is owned here and input_ points at it, so both constructors leave the rest of
  // the class reading through input_.
  ownedInput_ = std::make_unique<TFileStream>(fileName, fmOpenRead);
  input_ = ownedInput_.get();
}

TUnZipper::~TUnZipper() = default;

// Structural failures end here; the archive is named by FileName, or by a generic stream name when
// it came from a stream.
void TUnZipper::Corrupt() const {
  throw EZipError(fmt::sprintf(msg::kZipCorruptFile, FileName.empty() ? msg::kZipStreamName : FileName));
}

// The pointer points into the archive's memory when it is in memory, otherwise into scratch after
// reading, and stays valid only until scratch changes. The range check uses size_, so Examine must
// have set it first.
const uint8_t* TUnZipper::ReadAt(uint64_t offset, size_t count, std::string& scratch) {
  if (!FitsWithin(offset, count, size_)) Corrupt();
  if (memory_ != nullptr) return memory_ + offset;
  scratch.resize(count);
  input_->SetPosition(offset);
  // Read may return fewer bytes than asked, so this loops until count bytes have arrived.
  for (size_t done = 0; done < count;) {
    const size_t n = input_->Read(scratch.data() + done, count - done);
    if (n == 0) Corrupt();  // the stream is shorter than it said
    done += n;
  }
  return reinterpret_cast<const uint8_t*>(scratch.data());
}

// entries_ is filled once, by the first successful Examine, so this reference and pointers into it
// stay valid for the unzipper's lifetime.
const TFullZipFileEntries& TUnZipper::Entries() {
  Examine();
  return entries_;
}

// Linear search in directory order, so with duplicate names the first record wins; names compare
// byte for byte.
const TFullZipFileEntry* TUnZipper::FindEntry(std::string_view archiveFileName) {
  Examine();
  for (const TFullZipFileEntry& e : entries_) {
    if (e.ArchiveFileName == archiveFileName) return &e;
  }
  return nullptr;
}

// examined_ is set only at the end, so a failed Examine throws again on the next call instead of
// leaving a half-read directory in use.
void TUnZipper::Examine() {
  if (examined_) return;
  if (input_ == nullptr) throw EZipError(msg::kZipNoStream);
  // The size is taken once; reads beyond it are refused even if the stream grows later.
  size_ = input_->Size();
  // A memory stream's buffer is read in place, so that stream must not be resized or freed while
  // the unzipper uses it.
  if (auto* mem = dynamic_cast<TMemoryStream*>(input_)) {
    memory_ = reinterpret_cast<const uint8_t*>(mem->Data());
  }
  const TEndRecord end = ReadEndRecord();
  ReadDirectory(end);
  examined_ = true;
}

// Scans backwards from the last position where the fixed part fits and takes the first signature
// whose comment also ends within the file. Example: a 100-byte archive with no comment gives tail
// 100, the scan starts at i 78, and 78 + 22 + 0 <= 100 accepts it at once.
TUnZipper::TEndRecord TUnZipper::ReadEndRecord() {
  if (size_ < kEndOfCentralDirSize) Corrupt();
  // The end record sits at the end, followed only by its comment.
  const size_t tail = static_cast<size_t>(std::min<uint64_t>(size_, kEndOfCentralDirSize + kMaxCommentSize));
  const uint64_t tailStart = size_ - tail;
  std::string scratch;
  const uint8_t* t = ReadAt(tailStart, tail, scratch);
  size_t found = std::string::npos;
  for (size_t i = tail - kEndOfCentralDirSize + 1; i-- > 0;) {
    if (Get32(t + i) == kEndOfCentralDirSig && i + kEndOfCentralDirSize + Get16(t + i + 20) <= tail) {
      found = i;
      break;
    }
  }
  if (found == std::string::npos) Corrupt();
  const uint8_t* e = t + found;
  // Absolute position of the end record; the classic directory must end here, and the ZIP64
  // locator is looked for just before it.
  const uint64_t endPos = tailStart + found;
  TEndRecord end;
  const uint16_t disk = Get16(e + 4), dirDisk = Get16(e + 6);
  const uint16_t onDisk = Get16(e + 8);
  end.EntryCount = Get16(e + 10);
  end.DirSize = Get32(e + 12);
  end.DirOffset = Get32(e + 16);
  end.DirLimit = endPos;
  // A ZIP64 locator, when present, overrides the 16- and 32-bit counts read above, and the classic
  // disk check is then not applied.
  if (endPos >= kZip64LocatorSize) {
    std::string locScratch;
    const uint8_t* loc = ReadAt(endPos - kZip64LocatorSize, kZip64LocatorSize, locScratch);
    if (Get32(loc) == kZip64LocatorSig) {
      ReadZip64EndRecord(endPos - kZip64LocatorSize, end);
      return end;
    }
  }
  // Only single-disk archives are accepted: both disk numbers zero and the disk's entry count
  // equal to the total.
  if (disk != 0 || dirDisk != 0 || onDisk != end.EntryCount) throw EZipError(msg::kZipMultiDisk);
  return end;
}

// The ZIP64 end record must lie wholly before the locator; its 64-bit count, size and offset
// replace the classic values, and the directory must then end at that record.
void TUnZipper::ReadZip64EndRecord(uint64_t locatorPos, TEndRecord& end) {
  std::string scratch;
  const uint8_t* loc = ReadAt(locatorPos, kZip64LocatorSize, scratch);
  const uint32_t recordDisk = Get32(loc + 4);
  const uint64_t recordPos = Get64(loc + 8);
  const uint32_t totalDisks = Get32(loc + 16);
  if (recordDisk != 0 || totalDisks > 1) throw EZipError(msg::kZipMultiDisk);
  CheckOffset(recordPos);
  if (!FitsWithin(recordPos, kZip64EndOfCentralDirSize, locatorPos)) Corrupt();
  std::string recScratch;
  const uint8_t* r = ReadAt(recordPos, kZip64EndOfCentralDirSize, recScratch);
  if (Get32(r) != kZip64EndOfCentralDirSig) Corrupt();
  const uint32_t disk = Get32(r + 16), dirDisk = Get32(r + 20);
  const uint64_t onDisk = Get64(r + 24);
  end.EntryCount = Get64(r + 32);
  end.DirSize = Get64(r + 40);
  end.DirOffset = Get64(r + 48);
  end.DirLimit = recordPos;
  if (disk != 0 || dirDisk != 0 || onDisk != end.EntryCount) throw EZipError(msg::kZipMultiDisk);
}

// Reads the whole directory in one block and parses records back to back, each record's returned
// length giving where the next one starts.
void TUnZipper::ReadDirectory(const TEndRecord& end) {
  if (end.EntryCount > kMaxEntries) {
    throw EZipError(fmt::sprintf(msg::kZipTooManyEntries, end.EntryCount, kMaxEntries));
  }
  CheckOffset(end.DirOffset);
  CheckOffset(end.DirSize);
  // The directory must end at or before DirLimit; DirSize is cast to size_t only after this.
  if (!FitsWithin(end.DirOffset, end.DirSize, end.DirLimit)) Corrupt();
  // Every record takes at least its fixed part: checked before reserving.
  if (end.EntryCount > end.DirSize / kCentralHeaderSize) Corrupt();
  dirOffset_ = end.DirOffset;
  std::string scratch;
  const uint8_t* dir = ReadAt(end.DirOffset, static_cast<size_t>(end.DirSize), scratch);
  entries_.clear();
  // Thanks to the count check above, a 460-byte directory admits at most 10 records of 46 bytes,
  // so a large recorded count cannot inflate this reserve.
  entries_.reserve(static_cast<size_t>(end.EntryCount));
  size_t pos = 0;
  // The loop follows EntryCount; bytes left after the last record are ignored.
  for (uint64_t i = 0; i < end.EntryCount; ++i) {
    TFullZipFileEntry& entry = entries_.emplace_back();
    pos += ParseDirectoryRecord(dir + pos, static_cast<size_t>(end.DirSize) - pos, entry);
  }
}

// Returns the record's full length, reading only after the fixed 46 bytes, and then the name,
// extra field and comment, are known to fit in available.
size_t TUnZipper::ParseDirectoryRecord(const uint8_t* p, size_t available, TFullZipFileEntry& entry) {
  if (available < kCentralHeaderSize || Get32(p) != kCentralHeaderSig) Corrupt();
  // All three lengths are 16-bit, so a record is at most 46 + 3 × 65535 bytes.
  const size_t nameLen = Get16(p + 28), extraLen = Get16(p + 30), commentLen = Get16(p + 32);
  const size_t total = kCentralHeaderSize + nameLen + extraLen + commentLen;
  if (total > available) Corrupt();
  entry.OS = p[5];
  entry.BitFlag = Get16(p + 8);
  entry.CompressMethod = Get16(p + 10);
  entry.DateTime = DosToDateTime(Get16(p + 14), Get16(p + 12));
  entry.CRC32 = Get32(p + 16);
  entry.CompressedSize = Get32(p + 20);
  entry.Size = Get32(p + 24);
  entry.Attributes = Get32(p + 38);
  entry.HdrPos = Get32(p + 42);
  // Held in 32 bits so a ZIP64 extra field can replace the 16-bit disk number.
  uint32_t disk = Get16(p + 34);
  entry.ArchiveFileName.assign(reinterpret_cast<const char*>(p + kCentralHeaderSize), nameLen);

  // ZIP64 values replace the fields that hold the 0xFFFFFFFF (0xFFFF) marker, in order.
  const uint8_t* x = p + kCentralHeaderSize + nameLen;
  const uint8_t* xEnd = x + extraLen;
  // The extra field is a run of blocks, each a 4-byte id/length header plus data; fewer than 4
  // trailing bytes are skipped.
  while (xEnd - x >= 4) {
    const uint16_t id = Get16(x), len = Get16(x + 2);
    // A block whose length runs past the extra field is treated as corruption.
    if (static_cast<size_t>(xEnd - x - 4) < len) Corrupt();
    if (id == kZip64ExtraId) {
      const uint8_t* f = x + 4;
      const uint8_t* fEnd = f + len;
      // Each marked field takes the next 8 bytes of the ZIP64 block, so with Size and HdrPos
      // marked the block needs 16 bytes, read as Size then HdrPos.
      auto take = [&](uint64_t& field) {
        if (fEnd - f < 8) Corrupt();
        field = Get64(f);
        f += 8;
      };
      if (entry.Size == kMax32) take(entry.Size);
      if (entry.CompressedSize == kMax32) take(entry.CompressedSize);
      if (entry.HdrPos == kMax32) take(entry.HdrPos);
      if (disk == kMax16) {
        if (fEnd - f < 4) Corrupt();
        disk = Get32(f);
      }
    }
    x += 4 + len;
  }
  // Checked after the extra field so that a ZIP64 disk number is the one tested.
  if (disk != 0) throw EZipError(msg::kZipMultiDisk);
  // Below, the local header's fixed 30 bytes and the compressed data must fit before dirOffset_:
  // with dirOffset_ 1000 and HdrPos 900, at most 70 compressed bytes are allowed. The local name
  // and extra lengths are added later, in DataOffset.
  CheckOffset(entry.HdrPos);
  CheckOffset(entry.CompressedSize);
  // The member's local header and data lie before the directory.
  if (!FitsWithin(entry.HdrPos, kLocalHeaderSize, dirOffset_) ||
      entry.CompressedSize > dirOffset_ - entry.HdrPos - kLocalHeaderSize) {
    Corrupt();
  }
  return total;
}

// The data position uses the local header's own name and extra lengths, which may differ from the
// central record's, and the data must still end before the directory.
uint64_t TUnZipper::DataOffset(const TFullZipFileEntry& entry) {
  std::string scratch;
  const uint8_t* h = ReadAt(entry.HdrPos, kLocalHeaderSize, scratch);
  if (Get32(h) != kLocalHeaderSig) Corrupt();
  const uint64_t dataPos = entry.HdrPos + kLocalHeaderSize + Get16(h + 26) + Get16(h + 28);
  if (!FitsWithin(dataPos, entry.CompressedSize, dirOffset_)) Corrupt();
  return dataPos;
}

// Stored data must have equal recorded sizes; the CRC is computed over the bytes as they are
// copied.
uint32_t TUnZipper::CopyStored(const TFullZipFileEntry& entry, uint64_t dataPos, TStream& target) {
  if (entry.CompressedSize != entry.Size) Corrupt();
  TZipByteSource source(*this, dataPos, entry.Size);
  uint32_t crc = 0;
  for (std::span<const uint8_t> chunk; !(chunk = source.Next()).empty();) {
    crc = UpdateCrc32(crc, chunk.data(), chunk.size());
    target.Write(chunk.data(), chunk.size());
  }
  return crc;
}

uint32_t TUnZipper::Inflate(const TFullZipFileEntry& entry, uint64_t dataPos, TStream& target) {
  // Rejects a Size deflate could not reach from CompressedSize: with 1000 compressed bytes,
  // 1,032,999 passes (1,032,999 / 1032 is 1000) but 2,000,000 fails (1937 > 1000).
  if (entry.Size / kMaxDeflateRatio > entry.CompressedSize) Corrupt();
  // Built once and handed to the inflater, which throws it on any zlib error.
  const std::string corrupt =
      fmt::sprintf(msg::kZipCorruptFile, FileName.empty() ? msg::kZipStreamName : FileName);
  TZipByteSource source(*this, dataPos, entry.CompressedSize);
  TInflater inflater(source, corrupt);
  auto produce = [&](uint8_t* out, size_t count) {
    if (inflater.DecompressInto(out, count) != count) Corrupt();  // data ended early
  };
  // A memory target grows once to pos + Size and inflation writes into its buffer; Size has
  // already been capped by MaxMemberSize in UnZipOneFile.
  if (auto* mem = dynamic_cast<TMemoryStream*>(&target)) {
    // Straight into the target's memory, sized once.
    const uint64_t pos = mem->Position();
    const size_t size = static_cast<size_t>(entry.Size);
    if (pos + size > mem->Size()) mem->SetSize(static_cast<size_t>(pos + size));
    produce(reinterpret_cast<uint8_t*>(mem->Data()) + pos, size);
    mem->SetPosition(pos + size);
  } else {
    // Any other target gets the data block by block, each block written before the next is
    // produced.
    std::vector<uint8_t> buffer(kChunkSize);
    for (uint64_t left = entry.Size; left > 0;) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(left, buffer.size()));
      produce(buffer.data(), n);
      target.Write(buffer.data(), n);
      left -= n;
    }
  }
  // The deflate data must end exactly at the recorded size.
  uint8_t extra = 0;
  // One more requested byte tells the cases apart: zero bytes means the deflate stream ended
  // exactly at Size, any byte means it holds more than recorded.
  if (!inflater.Finished() && inflater.DecompressInto(&extra, 1) != 0) {
    throw EZipError(fmt::sprintf(msg::kZipInflatesBeyondSize, entry.ArchiveFileName));
  }
  return inflater.Crc32();
}

// Flags, method and the size limit are checked before the local header is read, so an unsupported
// member is refused before its data is touched.
void TUnZipper::UnZipOneFile(const TFullZipFileEntry& entry, TStream& target) {
  Examine();
  if (entry.BitFlag & kFlagEncrypted) {
    throw EZipError(fmt::sprintf(msg::kZipEncrypted, entry.ArchiveFileName));
  }
  if (entry.BitFlag & kFlagPatchData) {
    throw EZipError(fmt::sprintf(msg::kZipPatchSet, entry.ArchiveFileName));
  }
  if (entry.CompressMethod != kMethodStored && entry.CompressMethod != kMethodDeflate) {
    throw EZipError(fmt::sprintf(msg::kZipUnsupportedMethod, entry.CompressMethod));
  }
  if (entry.Size > MaxMemberSize) {
    throw EZipError(fmt::sprintf(msg::kZipMemberTooLarge, entry.ArchiveFileName, entry.Size, MaxMemberSize));
  }
  const uint64_t dataPos = DataOffset(entry);
  // For a memory target the size and position are saved so a failure can undo partial output;
  // other targets keep whatever was written.
  auto* mem = dynamic_cast<TMemoryStream*>(&target);
  const uint64_t oldSize = mem != nullptr ? mem->Size() : 0;
  const uint64_t oldPos = mem != nullptr ? mem->Position() : 0;
  // The CRC is compared only after all bytes are written, so a mismatch also triggers the rollback
  // below.
  try {
    const uint32_t crc = entry.CompressMethod == kMethodStored ? CopyStored(entry, dataPos, target)
                                                               : Inflate(entry, dataPos, target);
    if (crc != entry.CRC32) throw EZipError(fmt::sprintf(msg::kZipInvalidCrc, entry.ArchiveFileName));
  } catch (...) {
    // No half-written member is left in a memory target.
    if (mem != nullptr) {
      mem->SetSize(static_cast<size_t>(oldSize));
      mem->SetPosition(oldPos);
    }
    throw;
  }
}

void TUnZipper::UnZipAllFiles() {
  Examine();
  // These views point into Files, so Files must not change while this runs; duplicate requested
  // names collapse into one.
  std::unordered_set<std::string_view> wanted(Files.begin(), Files.end());
  for (const TFullZipFileEntry& entry : entries_) {
    if (!Files.empty()) {
      // Only the first member of each requested name.
      if (wanted.erase(entry.ArchiveFileName) == 0) continue;
    }
    // Without OnCreateStream, or when it returns null, the member is skipped and OnDoneStream is
    // not called.
    TStream* target = OnCreateStream ? OnCreateStream(entry) : nullptr;
    if (target == nullptr) continue;
    UnZipOneFile(entry, *target);
    if (OnDoneStream) OnDoneStream(entry, *target);
  }
}

// Every selected member goes to the same target, and found_ records that at least one was
// selected.
TStreamUnzipper::TStreamUnzipper(TStream& input, TStream& target) : TUnZipper(input), target_(target) {
  OnCreateStream = [this](const TFullZipFileEntry&) {
    found_ = true;
    return &target_;
  };
}

bool UnzipToStream(TStream& package, std::string_view archiveFileName, TStream& target) {
  const uint64_t pos = target.Position();
  TStreamUnzipper unzipper(package, target);
  unzipper.Files.emplace_back(archiveFileName);
  unzipper.UnZipAllFiles();
  // Reached only when extraction succeeds; an exception skips this restore.
  target.SetPosition(pos);
  return unzipper.Found();
}

}  // namespace cellora
