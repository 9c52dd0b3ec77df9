/*
 * Wraps zlib for ZIP members: TDeflater feeds input to a raw-deflate stream and writes each filled
 * output buffer to its target stream, while TInflater pulls compressed spans from a TByteSource
 * and inflates them into the caller's buffer. Both keep the CRC-32 of the uncompressed bytes, and
 * both hand zlib at most 1 GiB at a time because its counters are uInt.
 */
#include "formats/zip/zip_compression.h"

#include <algorithm>
#include <climits>
#include <fmt/printf.h>

#include "base/exceptions.h"
#include "base/messages.h"

namespace cellora {

namespace {

// Measured on a 50 MB worksheet part (bench_zip_container, CPU time / packed size):
// level 1 277 ms / 23.7%, 2 328 ms / 22.7%, 4 512 ms / 20.8%, 6 1095 ms / 19.0%.
// Level 2 keeps saving fast; the last few per cent of size cost three times the time.
constexpr int kDefaultDeflateLevel = 2;
// Size of the deflater's output buffer; each time deflate fills it, it is written to the output
// stream.
constexpr size_t kOutBufferSize = 65536;
// zlib counts in uInt; larger inputs are fed in pieces.
constexpr size_t kMaxZlibChunk = size_t{1} << 30;

}  // namespace

// The trailing return covers values outside the enumeration.
int ZlibLevel(TCompressionLevel level) {
  switch (level) {
    case clNone: return 0;
    case clFastest: return 1;
    case clDefault: return kDefaultDeflateLevel;
    case clMax: return 9;
  }
  return kDefaultDeflateLevel;
}

// crc32_z takes a size_t length, so unlike deflate and inflate it needs no chunking.
uint32_t UpdateCrc32(uint32_t crc, const void* data, size_t size) {
  return static_cast<uint32_t>(crc32_z(crc, static_cast<const Bytef*>(data), size));
}

void TCompressor::CompressStream(TStream& source, size_t bufferSize) {
  // A memory source is compressed in place from its position to its end, and its position is then
  // moved to the end, as a read would leave it.
  if (auto* mem = dynamic_cast<TMemoryStream*>(&source)) {
    const uint64_t pos = mem->Position();
    Compress(mem->Data() + pos, static_cast<size_t>(mem->Size() - pos));
    mem->SetPosition(mem->Size());
    return;
  }
  // Requests smaller than 4096 bytes are raised to 4096.
  std::vector<char> buffer(std::max<size_t>(bufferSize, 4096));
  for (;;) {
    const size_t n = source.Read(buffer.data(), buffer.size());
    if (n == 0) break;
    Compress(buffer.data(), n);
  }
}

// ---- TDeflater ------------------------------------------------------------

TDeflater::TDeflater(TStream& output, TCompressionLevel level)
    : TCompressor(output), out_(kOutBufferSize) {
  // Negative window bits: raw deflate, as ZIP stores it.
  const int rc = deflateInit2(&z_, ZlibLevel(level), Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  if (rc != Z_OK) throw EZipError(fmt::sprintf(msg::kZipCompressError, rc));
}

TDeflater::~TDeflater() { deflateEnd(&z_); }

void TDeflater::Run(int flush) {
  for (;;) {
    z_.next_out = out_.data();
    z_.avail_out = static_cast<uInt>(out_.size());
    const int rc = deflate(&z_, flush);
    if (rc == Z_STREAM_ERROR) throw EZipError(fmt::sprintf(msg::kZipCompressError, rc));
    const size_t produced = out_.size() - z_.avail_out;
    if (produced > 0) {
      output_.Write(out_.data(), produced);
      outSize_ += produced;
    }
    // With Z_FINISH this loops until the stream end is written; otherwise it stops once all input
    // is taken and the output buffer was not filled, since a full buffer may mean more output is
    // pending.
    if (flush == Z_FINISH ? rc == Z_STREAM_END : (z_.avail_in == 0 && z_.avail_out != 0)) return;
  }
}

void TDeflater::Compress(const void* data, size_t size) {
  const auto* p = static_cast<const Bytef*>(data);
  // CRC and input size cover the whole call before it is split into pieces.
  crc_ = UpdateCrc32(crc_, p, size);
  inSize_ += size;
  while (size > 0) {
    const size_t n = std::min(size, kMaxZlibChunk);
    z_.next_in = const_cast<Bytef*>(p);
    z_.avail_in = static_cast<uInt>(n);
    Run(Z_NO_FLUSH);
    p += n;
    size -= n;
  }
}

// A second call returns at once.
void TDeflater::Finish() {
  if (finished_) return;
  z_.next_in = nullptr;
  z_.avail_in = 0;
  Run(Z_FINISH);
  finished_ = true;
}

// ---- TInflater ------------------------------------------------------------

void TDeCompressor::Fail() const { throw EZipError(corruptMessage_); }

TInflater::TInflater(TByteSource& source, std::string corruptMessage)
    : TDeCompressor(source, std::move(corruptMessage)) {
  if (inflateInit2(&z_, -MAX_WBITS) != Z_OK) Fail();
}

TInflater::~TInflater() { inflateEnd(&z_); }

size_t TInflater::DecompressInto(uint8_t* target, size_t capacity) {
  size_t done = 0;
  while (done < capacity && !finished_) {
    // New input is fetched only when zlib has consumed the last; pending_ holds the rest of a
    // source span longer than 1 GiB.
    if (z_.avail_in == 0 && !sourceEnded_) {
      if (pending_.empty()) pending_ = source_.Next();
      if (pending_.empty()) {
        sourceEnded_ = true;
      } else {
        const size_t n = std::min(pending_.size(), kMaxZlibChunk);
        z_.next_in = const_cast<Bytef*>(pending_.data());
        z_.avail_in = static_cast<uInt>(n);
        pending_ = pending_.subspan(n);
      }
    }
    const size_t want = std::min(capacity - done, kMaxZlibChunk);
    z_.next_out = target + done;
    z_.avail_out = static_cast<uInt>(want);
    const int rc = inflate(&z_, Z_NO_FLUSH);
    const size_t produced = want - z_.avail_out;
    // The CRC covers exactly the bytes produced in this round.
    crc_ = UpdateCrc32(crc_, target + done, produced);
    done += produced;
    if (rc == Z_STREAM_END) {
      finished_ = true;
    } else if (rc == Z_BUF_ERROR) {
      // No progress possible: the compressed data ended before the deflate stream.
      if (sourceEnded_ && z_.avail_in == 0) Fail();
    } else if (rc != Z_OK) {
      Fail();
    }
  }
  // done is below capacity only when finished_ is set; the loop has no other exit except by
  // throwing.
  return done;
}

}  // namespace cellora
