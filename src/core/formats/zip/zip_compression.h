// Raw deflate and inflate (zlib) for ZIP members, with the CRC-32 of the plain data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <zlib.h>

#include "formats/zip/streams.h"
#include "formats/zip/zip_entries.h"

namespace cellora {

// zlib level used for a compression level (clNone: 0).
int ZlibLevel(TCompressionLevel level);
uint32_t UpdateCrc32(uint32_t crc, const void* data, size_t size);

// Compresses one member into an output stream, counting sizes and the CRC-32 of the
// input as it passes.
class TCompressor {
 public:
  explicit TCompressor(TStream& output) : output_(output) {}
  TCompressor(const TCompressor&) = delete;
  TCompressor& operator=(const TCompressor&) = delete;
  virtual ~TCompressor() = default;

  virtual void Compress(const void* data, size_t size) = 0;
  // Writes what is still pending; call once after the last Compress.
  virtual void Finish() = 0;
  // Feeds the source from its current position to its end, in blocks of bufferSize
  // (a memory stream in one piece).
  void CompressStream(TStream& source, size_t bufferSize);

  uint32_t Crc32() const { return crc_; }
  uint64_t InputSize() const { return inSize_; }
  uint64_t OutputSize() const { return outSize_; }

 protected:
  TStream& output_;
  uint32_t crc_ = 0;
  uint64_t inSize_ = 0;
  uint64_t outSize_ = 0;
};

class TDeflater : public TCompressor {
 public:
  TDeflater(TStream& output, TCompressionLevel level);
  ~TDeflater() override;

  void Compress(const void* data, size_t size) override;
  void Finish() override;

 private:
  void Run(int flush);

  z_stream z_{};
  std::vector<unsigned char> out_;
  bool finished_ = false;
};

// Hands out the compressed bytes of a member chunk by chunk; an empty span means
// the data ended.
class TByteSource {
 public:
  virtual ~TByteSource() = default;
  virtual std::span<const uint8_t> Next() = 0;
};

// Decompresses one member. Errors are raised as EZipError with the message given at
// construction.
class TDeCompressor {
 public:
  explicit TDeCompressor(TByteSource& source, std::string corruptMessage)
      : source_(source), corruptMessage_(std::move(corruptMessage)) {}
  TDeCompressor(const TDeCompressor&) = delete;
  TDeCompressor& operator=(const TDeCompressor&) = delete;
  virtual ~TDeCompressor() = default;

  // Produces up to capacity bytes; fewer only when the data ended.
  virtual size_t DecompressInto(uint8_t* target, size_t capacity) = 0;
  bool Finished() const { return finished_; }
  uint32_t Crc32() const { return crc_; }

 protected:
  [[noreturn]] void Fail() const;

  TByteSource& source_;
  std::string corruptMessage_;
  uint32_t crc_ = 0;
  bool finished_ = false;
};

class TInflater : public TDeCompressor {
 public:
  TInflater(TByteSource& source, std::string corruptMessage);
  ~TInflater() override;

  size_t DecompressInto(uint8_t* target, size_t capacity) override;

 private:
  z_stream z_{};
  std::span<const uint8_t> pending_;
  bool sourceEnded_ = false;
};

}  // namespace cellora
