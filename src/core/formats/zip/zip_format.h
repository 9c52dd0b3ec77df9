// Record layouts of the ZIP file format shared by the writer and the reader.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

namespace cellora::zipfmt {

inline constexpr uint32_t kLocalHeaderSig = 0x04034B50;
inline constexpr uint32_t kCentralHeaderSig = 0x02014B50;
inline constexpr uint32_t kEndOfCentralDirSig = 0x06054B50;
inline constexpr uint32_t kZip64EndOfCentralDirSig = 0x06064B50;
inline constexpr uint32_t kZip64LocatorSig = 0x07064B50;
inline constexpr uint16_t kZip64ExtraId = 0x0001;

// Fixed parts of each record; the variable-length name, extra field and comment follow them.
inline constexpr size_t kLocalHeaderSize = 30;
inline constexpr size_t kCentralHeaderSize = 46;
inline constexpr size_t kEndOfCentralDirSize = 22;
inline constexpr size_t kZip64EndOfCentralDirSize = 56;
inline constexpr size_t kZip64LocatorSize = 20;
// The largest comment a 16-bit length allows; ReadEndRecord looks no further than this before the
// end record.
inline constexpr size_t kMaxCommentSize = 0xFFFF;

// A 32-bit (or 16-bit) field holding this value means the real value is in the ZIP64 extra field.
inline constexpr uint32_t kMax32 = 0xFFFFFFFF;
inline constexpr uint16_t kMax16 = 0xFFFF;

inline constexpr uint16_t kMethodStored = 0;
inline constexpr uint16_t kMethodDeflate = 8;

inline constexpr uint16_t kFlagEncrypted = 1u << 0;
inline constexpr uint16_t kFlagDataDescriptor = 1u << 3;
inline constexpr uint16_t kFlagPatchData = 1u << 5;
inline constexpr uint16_t kFlagUtf8 = 1u << 11;

inline constexpr uint16_t kVersionStored = 10;
inline constexpr uint16_t kVersionDeflate = 20;
inline constexpr uint16_t kVersionZip64 = 45;

// All fields are little-endian; p[1] << 8 is computed in int, so no bits are lost before the cast.
inline uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
// The low 32 bits come first.
inline uint64_t Get64(const uint8_t* p) {
  return static_cast<uint64_t>(Get32(p)) | (static_cast<uint64_t>(Get32(p + 4)) << 32);
}

// Appends little-endian fields to a record under construction.
class TRecordWriter {
 public:
  // Writes the low byte first, matching Get16; U32 and U64 build on it, so the fields of a record
  // come out in call order.
  void U16(uint16_t v) {
    const char b[2] = {static_cast<char>(v), static_cast<char>(v >> 8)};
    bytes_.append(b, 2);
  }
  void U32(uint32_t v) {
    U16(static_cast<uint16_t>(v));
    U16(static_cast<uint16_t>(v >> 16));
  }
  void U64(uint64_t v) {
    U32(static_cast<uint32_t>(v));
    U32(static_cast<uint32_t>(v >> 32));
  }
  // Appends raw bytes with no length prefix.
  void Bytes(const std::string& s) { bytes_ += s; }
  const std::string& Data() const { return bytes_; }
  void Clear() { bytes_.clear(); }

 private:
  std::string bytes_;
};

// Date holds year - 1980, month and day in bits 9-15, 5-8 and 0-4; Time holds hours, minutes and
// seconds / 2 in bits 11-15, 5-10 and 0-4.
struct TDosDateTime {
  uint16_t Date = 0;
  uint16_t Time = 0;
};

// Days since 1899-12-30 to MS-DOS date and time (clamped to 1980..2107).
TDosDateTime DateTimeToDos(double dateTime);
// The result has two-second resolution, as DOS time stores it.
double DosToDateTime(uint16_t date, uint16_t time);

}  // namespace cellora::zipfmt
