/*
 * Writes a ZIP archive to a target stream in one pass. SaveToStream sends each added entry through
 * WriteMember, which deflates or stores the data, writes its local header and data, and returns a
 * TWrittenMember. These records collect in written_, and WriteCentralDirectory then writes them
 * out as the central directory and end records. All offsets count from the target position at the
 * start of SaveToStream, so an archive can be appended after other data. ZIP64 fields are added
 * per member, and ZIP64 end records per archive, only when a size, offset or count passes its 16-
 * or 32-bit field, or when ForceZip64 is set.
 */
#include "formats/zip/zipper.h"

#include <algorithm>
#include <memory>
#include <fmt/printf.h>

#include "base/exceptions.h"
#include "base/messages.h"
#include "formats/zip/temp_streams.h"
#include "formats/zip/zip_compression.h"
#include "formats/zip/zip_format.h"

namespace cellora {

using namespace zipfmt;

namespace {

std::string NormalizedName(const std::string& name) {
  std::string out = name;
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

bool IsAscii(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Maps the level to the general-purpose flag bits 1–2 that the ZIP format uses to describe deflate
// speed; clDefault leaves them 0.
uint16_t LevelFlag(TCompressionLevel level) {
  switch (level) {
    case clMax: return 2;
    case clFastest: return 4;
    case clNone: return 6;
    case clDefault: break;
  }
  return 0;
}

// With use64 the header field gets the kMax32 marker, which tells readers to take the real value
// from the ZIP64 extra field.
uint32_t Clip32(uint64_t v, bool use64) { return use64 ? kMax32 : static_cast<uint32_t>(v); }

// CRC-32 of the stream from position 0 to its end; the position ends at 0.
uint32_t StreamCrc(TStream& source, size_t bufferSize, uint64_t& size) {
  // Reads from the start whatever the current position is, and returns to position 0 so that the
  // data can be copied right after.
  source.SetPosition(0);
  uint32_t crc = 0;
  size = 0;
  // A memory stream is hashed in one call over its buffer; other streams are read in chunks of at
  // least 4096 bytes.
  if (auto* mem = dynamic_cast<TMemoryStream*>(&source)) {
    size = mem->Size();
    crc = UpdateCrc32(0, mem->Data(), mem->Size());
  } else {
    std::vector<char> buffer(std::max<size_t>(bufferSize, 4096));
    for (size_t n; (n = source.Read(buffer.data(), buffer.size())) > 0;) {
      crc = UpdateCrc32(crc, buffer.data(), n);
      size += n;
    }
  }
  source.SetPosition(0);
  return crc;
}

}  // namespace

TZipFileEntry& TZipper::AddFileEntry(TStream& stream, const std::string& archiveFileName) {
  TZipFileEntry& entry = entries_.emplace_back();
  entry.Stream = &stream;
  entry.ArchiveFileName = archiveFileName;
  entry.DateTime = NowAsDateTime();
  return entry;
}

// index is used only in error messages. The source is read twice at most: once to deflate, and
// once more to copy the data.
TZipper::TWrittenMember TZipper::WriteMember(size_t index, TZipFileEntry& entry, TStream& target,
                                             uint64_t base) {
  if (entry.ArchiveFileName.empty()) {
    throw EZipError(fmt::sprintf(msg::kZipMissingArchiveName, index));
  }
  if (entry.Stream == nullptr) throw EZipError(msg::kZipNoStream);
  TWrittenMember m;
  m.Name = NormalizedName(entry.ArchiveFileName);
  // The name length has to fit the 16-bit name-length field of both headers.
  if (m.Name.size() > kMax16) throw EZipError(fmt::sprintf(msg::kZipNameTooLong, index));
  TStream& source = *entry.Stream;

  // Deflate first: whether the member is stored depends on the result.
  std::unique_ptr<TStream> packed;
  bool deflated = false;
  const uint64_t sourceSize = source.Size();
  if (entry.CompressionLevel != clNone && sourceSize > 0) {
    // Sources up to InMemSize bytes are compressed into memory; larger ones go through a temporary
    // file, so memory use stays bounded.
    if (sourceSize <= InMemSize) {
      packed = std::make_unique<TMemoryStream>();
    } else {
      packed = CreateTempFileStream("cellora-zip", false);
    }
    source.SetPosition(0);
    TDeflater deflater(*packed, entry.CompressionLevel);
    deflater.CompressStream(source, BufferSize);
    deflater.Finish();
    m.Crc = deflater.Crc32();
    m.Size = deflater.InputSize();
    m.CompressedSize = deflater.OutputSize();
    // Deflate output is kept only when it is strictly smaller. For example, 100 bytes that deflate
    // to 120 are stored; the CRC and size are then computed again by reading the source plainly.
    deflated = m.CompressedSize < m.Size;
  }
  // Also covers clNone and an empty source. Neither one is deflated, so both are always stored.
  if (!deflated) {
    packed.reset();
    m.Crc = StreamCrc(source, BufferSize, m.Size);
    m.CompressedSize = m.Size;
  }

  m.Method = deflated ? kMethodDeflate : kMethodStored;
  m.Flags = deflated ? LevelFlag(entry.CompressionLevel) : 0;
  if (!IsAscii(m.Name)) m.Flags |= kFlagUtf8;  // otherwise readers take the name as CP437
  m.Offset = target.Position() - base;
  // The limit is inclusive (>=), because a field equal to kMax32 would read as the ZIP64 marker.
  m.Sizes64 = ForceZip64 || m.Size >= kMax32 || m.CompressedSize >= kMax32;
  m.Offset64 = ForceZip64 || m.Offset >= kMax32;
  m.Version = (m.Sizes64 || m.Offset64) ? kVersionZip64 : deflated ? kVersionDeflate : kVersionStored;
  const TDosDateTime dos = DateTimeToDos(entry.DateTime);
  m.DosDate = dos.Date;
  m.DosTime = dos.Time;
  m.OS = entry.OS;
  m.Attributes = entry.Attributes;

  TRecordWriter rec;
  rec.U32(kLocalHeaderSig);
  rec.U16(m.Version);
  rec.U16(m.Flags);
  rec.U16(m.Method);
  rec.U16(m.DosTime);
  rec.U16(m.DosDate);
  rec.U32(m.Crc);
  rec.U32(Clip32(m.CompressedSize, m.Sizes64));
  rec.U32(Clip32(m.Size, m.Sizes64));
  rec.U16(static_cast<uint16_t>(m.Name.size()));
  // 20 bytes of extra field: a 4-byte id and length, plus the two 8-byte sizes.
  rec.U16(m.Sizes64 ? 20 : 0);
  rec.Bytes(m.Name);
  if (m.Sizes64) {
    // The local ZIP64 field always carries both sizes.
    rec.U16(kZip64ExtraId);
    rec.U16(16);
    rec.U64(m.Size);
    rec.U64(m.CompressedSize);
  }
  target.Write(rec.Data().data(), rec.Data().size());

  TStream& data = deflated ? *packed : source;
  data.SetPosition(0);
  // The copy length is the size measured by the earlier pass. A shorter copy means the source
  // shrank between the passes, and this throws instead of writing a broken member.
  if (target.CopyFrom(data, m.CompressedSize) != m.CompressedSize) {
    throw EZipError(fmt::sprintf(msg::kZipSourceChanged, m.Name));
  }
  return m;
}

// Must run after all members are written: cdOffset is the current position, and written_ supplies
// every entry.
void TZipper::WriteCentralDirectory(TStream& target, uint64_t base) {
  const uint64_t cdOffset = target.Position() - base;
  TRecordWriter rec;
  for (const TWrittenMember& m : written_) {
    rec.Clear();
    // The central ZIP64 field holds only the values that overflowed, each 8 bytes; the 4-byte id
    // and length are added in the extra-length field below.
    const uint16_t extraSize = static_cast<uint16_t>((m.Sizes64 ? 16 : 0) + (m.Offset64 ? 8 : 0));
    rec.U32(kCentralHeaderSig);
    // Version made by: the entry's OS in the high byte and, in the low byte, at least the deflate
    // version.
    rec.U16(static_cast<uint16_t>((m.OS << 8) | std::max<uint16_t>(m.Version, kVersionDeflate)));
    rec.U16(m.Version);
    rec.U16(m.Flags);
    rec.U16(m.Method);
    rec.U16(m.DosTime);
    rec.U16(m.DosDate);
    rec.U32(m.Crc);
    rec.U32(Clip32(m.CompressedSize, m.Sizes64));
    rec.U32(Clip32(m.Size, m.Sizes64));
    rec.U16(static_cast<uint16_t>(m.Name.size()));
    rec.U16(extraSize > 0 ? extraSize + 4 : 0);
    rec.U16(0);  // comment
    rec.U16(0);  // disk
    rec.U16(0);  // internal attributes
    rec.U32(m.Attributes);
    rec.U32(Clip32(m.Offset, m.Offset64));
    rec.Bytes(m.Name);
    if (extraSize > 0) {
      // Only the fields whose header value is 0xFFFFFFFF, in this order.
      rec.U16(kZip64ExtraId);
      rec.U16(extraSize);
      if (m.Sizes64) {
        rec.U64(m.Size);
        rec.U64(m.CompressedSize);
      }
      if (m.Offset64) rec.U64(m.Offset);
    }
    target.Write(rec.Data().data(), rec.Data().size());
  }
  const uint64_t cdSize = target.Position() - base - cdOffset;
  const uint64_t count = written_.size();
  // Any count, directory size or directory offset that does not fit the classic end record
  // switches on the ZIP64 end record and its locator.
  const bool zip64 = ForceZip64 || count >= kMax16 || cdSize >= kMax32 || cdOffset >= kMax32;

  rec.Clear();
  if (zip64) {
    const uint64_t zip64EndOffset = target.Position() - base;
    rec.U32(kZip64EndOfCentralDirSig);
    // The record size counts the bytes after its 4-byte signature and 8-byte size field, hence the
    // minus 12.
    rec.U64(kZip64EndOfCentralDirSize - 12);
    rec.U16(kVersionZip64);
    rec.U16(kVersionZip64);
    rec.U32(0);  // this disk
    rec.U32(0);  // disk of the directory
    rec.U64(count);
    rec.U64(count);
    rec.U64(cdSize);
    rec.U64(cdOffset);
    // The locator follows the ZIP64 end record right away and points back to it, so readers find
    // it just before the classic end record.
    rec.U32(kZip64LocatorSig);
    rec.U32(0);
    rec.U64(zip64EndOffset);
    rec.U32(1);  // total disks
  }
  rec.U32(kEndOfCentralDirSig);
  rec.U16(0);
  rec.U16(0);
  // Overflowing values are written as the all-ones marker; readers then take them from the ZIP64
  // end record.
  const uint16_t count16 = count >= kMax16 ? kMax16 : static_cast<uint16_t>(count);
  rec.U16(count16);
  rec.U16(count16);
  rec.U32(cdSize >= kMax32 ? kMax32 : static_cast<uint32_t>(cdSize));
  rec.U32(cdOffset >= kMax32 ? kMax32 : static_cast<uint32_t>(cdOffset));
  rec.U16(0);  // comment
  target.Write(rec.Data().data(), rec.Data().size());
}

void TZipper::SaveToStream(TStream& target) {
  // Each call starts a new list of written members. The same entries can be saved again, and each
  // save rereads their sources.
  written_.clear();
  const uint64_t base = target.Position();
  size_t index = 0;
  for (TZipFileEntry& entry : entries_) {
    // Checked before each member: a member already started is always finished, and the directory
    // is written in every case. If Terminate was called before this call, the archive holds only
    // an empty directory.
    if (terminated_) break;
    written_.push_back(WriteMember(index++, entry, target, base));
  }
  WriteCentralDirectory(target, base);
  // Buffered file streams are flushed so that the whole archive reaches the file when this
  // returns.
  if (auto* buffered = dynamic_cast<TBufferedFileStream*>(&target)) buffered->Flush();
}

}  // namespace cellora
