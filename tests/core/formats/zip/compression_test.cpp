/*
 * Tests of TDeflater and TInflater: text compressed at three levels is inflated from sources that
 * hand out 1 byte, 100 bytes or 1 MiB at a time, and content, CRC-32 and size counters must agree;
 * cut-off compressed data must throw EZipError.
 */
#include <gtest/gtest.h>

#include <random>

#include "base/exceptions.h"
#include "formats/zip/zip_compression.h"
#include "zip_test_support.h"

namespace cellora {
namespace {

// Feeds the inflater in small pieces to cross chunk borders everywhere.
class TPiecewiseSource : public TByteSource {
 public:
  // Hands out the data in pieces of at most piece bytes per Next call, then empty spans once all
  // of it is used up.
  TPiecewiseSource(std::string_view data, size_t piece) : data_(data), piece_(piece) {}
  std::span<const uint8_t> Next() override {
    const size_t n = std::min(piece_, data_.size());
    const auto* p = reinterpret_cast<const uint8_t*>(data_.data());
    data_.remove_prefix(n);
    return {p, n};
  }

 private:
  std::string_view data_;
  size_t piece_;
};

// Compresses plain in 7777-byte calls, so Compress runs many times and the last call gets the
// remainder; crc receives the CRC-32 of the input, and the input and output counters must equal
// the bytes passed in and written out.
std::string Deflate(const std::string& plain, TCompressionLevel level, uint32_t& crc) {
  TMemoryStream out;
  TDeflater deflater(out, level);
  for (size_t i = 0; i < plain.size(); i += 7777) {
    deflater.Compress(plain.data() + i, std::min<size_t>(7777, plain.size() - i));
  }
  deflater.Finish();
  crc = deflater.Crc32();
  EXPECT_EQ(deflater.InputSize(), plain.size());
  EXPECT_EQ(deflater.OutputSize(), out.Size());
  return out.TakeString();
}

TEST(Compression, RoundTripAtEveryLevelAndPieceSize) {
  const std::string plain = ziptest::SheetLikeXml(100000);
  for (TCompressionLevel level : {clFastest, clDefault, clMax}) {
    uint32_t crc = 0;
    const std::string packed = Deflate(plain, level, crc);
    EXPECT_EQ(crc, UpdateCrc32(0, plain.data(), plain.size()));
    for (size_t piece : {size_t{1}, size_t{100}, size_t{1} << 20}) {
      SCOPED_TRACE(std::to_string(level) + "/" + std::to_string(piece));
      TPiecewiseSource source(packed, piece);
      TInflater inflater(source, "corrupt");
      std::string out(plain.size(), '\0');
      ASSERT_EQ(inflater.DecompressInto(reinterpret_cast<uint8_t*>(out.data()), out.size()), out.size());
      // Once the whole text is out, a further request must yield nothing and the inflater must
      // report that the stream ended.
      uint8_t extra = 0;
      EXPECT_EQ(inflater.DecompressInto(&extra, 1), 0u);
      EXPECT_TRUE(inflater.Finished());
      EXPECT_EQ(out, plain);
      EXPECT_EQ(inflater.Crc32(), crc);
    }
  }
}

TEST(Compression, TruncatedDataFails) {
  uint32_t crc = 0;
  const std::string packed = Deflate(ziptest::SheetLikeXml(10000), clDefault, crc);
  // Only the first half of the compressed data, fed 64 bytes at a time, against a buffer big
  // enough for the full output.
  TPiecewiseSource source(std::string_view(packed).substr(0, packed.size() / 2), 64);
  TInflater inflater(source, "corrupt");
  std::string out(20000, '\0');
  EXPECT_THROW(inflater.DecompressInto(reinterpret_cast<uint8_t*>(out.data()), out.size()), EZipError);
}

TEST(Compression, KnownCrc) {
  // The check value of CRC-32.
  EXPECT_EQ(UpdateCrc32(0, "123456789", 9), 0xCBF43926u);
}

}  // namespace
}  // namespace cellora
