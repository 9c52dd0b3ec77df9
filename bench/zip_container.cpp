// ZIP container throughput on a worksheet-sized XML member (~50 MB).
#include <benchmark/benchmark.h>

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "formats/zip/unzipper.h"
#include "formats/zip/zipper.h"

namespace {

using namespace cellora;

// Rows of numbers and shared-string cells, as a worksheet part looks.
const std::string& SheetXml() {
  static const std::string xml = [] {
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet><sheetData>";
    // Reserved past the 50 MiB stop so appending never reallocates; the size is checked once per
    // row, so the text ends a little over 50 MiB.
    s.reserve(52u << 20);
    uint32_t seed = 2463534242u;
    for (uint32_t row = 1; s.size() < (50u << 20); ++row) {
      s += "<row r=\"" + std::to_string(row) + "\" spans=\"1:10\">";
      for (char col = 'A'; col <= 'J'; ++col) {
        // One 32-bit xorshift step per cell from a fixed seed, so the member is the same in every
        // run.
        seed ^= seed << 13, seed ^= seed >> 17, seed ^= seed << 5;
        const std::string ref = std::string(1, col) + std::to_string(row);
        // Columns A to C are shared-string cells with an index below 5,000; D to J are styled
        // numbers whose decimals are seed % 97 unpadded, e.g. 345678 and 5 give 345678.5.
        if (col < 'D') {
          s += "<c r=\"" + ref + "\" t=\"s\"><v>" + std::to_string(seed % 5000) + "</v></c>";
        } else {
          s += "<c r=\"" + ref + "\" s=\"2\"><v>" + std::to_string(seed % 1000000) + "." +
               std::to_string(seed % 97) + "</v></c>";
        }
      }
      s += "</row>";
    }
    return s + "</sheetData></worksheet>";
  }();
  return xml;
}

void BM_DeflateAndWrite(benchmark::State& state) {
  // The argument is the level, registered as clFastest, clDefault and clMax.
  const auto level = static_cast<TCompressionLevel>(state.range(0));
  TMemoryStream source(SheetXml());
  size_t archiveSize = 0;
  for (auto _ : state) {
    // A new zipper and output stream each iteration, so their allocation falls inside the timing.
    TZipper zipper;
    zipper.AddFileEntry(source, "xl/worksheets/sheet1.xml").CompressionLevel = level;
    TMemoryStream out;
    zipper.SaveToStream(out);
    archiveSize = out.Size();
    benchmark::DoNotOptimize(out.Data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * SheetXml().size()));
  // Archive bytes from the last iteration, headers included, as a percentage of the XML, e.g. a 5
  // MiB archive of 50 MiB gives 10.
  state.counters["ratio%"] = 100.0 * static_cast<double>(archiveSize) / static_cast<double>(SheetXml().size());
}
BENCHMARK(BM_DeflateAndWrite)->Arg(clFastest)->Arg(clDefault)->Arg(clMax)->Unit(benchmark::kMillisecond);

// Raw zlib levels, to choose the default level.
void BM_ZlibLevel(benchmark::State& state) {
  const std::string& xml = SheetXml();
  // compressBound leaves room for the whole output, so one deflate call with Z_FINISH completes
  // the stream.
  std::vector<unsigned char> out(compressBound(static_cast<uLong>(xml.size())));
  size_t packed = 0;
  for (auto _ : state) {
    z_stream z{};
    // Negative window bits give a raw deflate stream without the zlib header, the form ZIP stores;
    // init and end are inside the timing.
    deflateInit2(&z, static_cast<int>(state.range(0)), Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(xml.data()));
    z.avail_in = static_cast<uInt>(xml.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    packed = z.total_out;
    deflateEnd(&z);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * xml.size()));
  state.counters["ratio%"] = 100.0 * static_cast<double>(packed) / static_cast<double>(xml.size());
}
BENCHMARK(BM_ZlibLevel)->DenseRange(1, 6)->Unit(benchmark::kMillisecond);

void BM_ReadAndInflate(benchmark::State& state) {
  TMemoryStream source(SheetXml());
  TZipper zipper;
  // The package is built once, outside the timing, without setting a level on the entry.
  zipper.AddFileEntry(source, "xl/worksheets/sheet1.xml");
  TMemoryStream package;
  zipper.SaveToStream(package);
  for (auto _ : state) {
    // A fresh target each iteration must grow and fault in its pages again.
    TMemoryStream target;
    if (!UnzipToStream(package, "xl/worksheets/sheet1.xml", target)) state.SkipWithError("missing");
    benchmark::DoNotOptimize(target.Data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * SheetXml().size()));
}
BENCHMARK(BM_ReadAndInflate)->Unit(benchmark::kMillisecond);

// A target cleared and reused keeps its memory: no fresh pages to fault in.
void BM_ReadAndInflateReusedTarget(benchmark::State& state) {
  TMemoryStream source(SheetXml());
  TZipper zipper;
  zipper.AddFileEntry(source, "xl/worksheets/sheet1.xml");
  TMemoryStream package;
  zipper.SaveToStream(package);
  TMemoryStream target;
  for (auto _ : state) {
    target.Clear();
    if (!UnzipToStream(package, "xl/worksheets/sheet1.xml", target)) state.SkipWithError("missing");
    benchmark::DoNotOptimize(target.Data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * SheetXml().size()));
}
BENCHMARK(BM_ReadAndInflateReusedTarget)->Unit(benchmark::kMillisecond);

// zlib alone on the same data: the floor under BM_ReadAndInflate.
void BM_ZlibInflateOnly(benchmark::State& state) {
  const std::string& xml = SheetXml();
  std::vector<unsigned char> packed(compressBound(static_cast<uLong>(xml.size())));
  z_stream d{};
  // Compressed once at level 6 outside the loop; resizing to total_out makes avail_in the exact
  // stream length.
  deflateInit2(&d, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  d.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(xml.data()));
  d.avail_in = static_cast<uInt>(xml.size());
  d.next_out = packed.data();
  d.avail_out = static_cast<uInt>(packed.size());
  deflate(&d, Z_FINISH);
  packed.resize(d.total_out);
  deflateEnd(&d);
  // Sized to the exact inflated length, so one inflate call with Z_FINISH can finish.
  std::vector<unsigned char> out(xml.size());
  for (auto _ : state) {
    z_stream z{};
    // Raw inflate, matching the raw deflate above.
    inflateInit2(&z, -MAX_WBITS);
    z.next_in = packed.data();
    z.avail_in = static_cast<uInt>(packed.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    inflate(&z, Z_FINISH);
    inflateEnd(&z);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * xml.size()));
}
BENCHMARK(BM_ZlibInflateOnly)->Unit(benchmark::kMillisecond);

}  // namespace
