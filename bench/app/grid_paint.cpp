// Repainting the worksheet grid: a full-screen viewport over a sheet of 1,000,000 cells with
// formats, scrolled to a new place before every paint. Renders offscreen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <memory>
#include <string>

#include "controls/workbook_source.h"
#include "controls/worksheet_grid.h"
#include "model/worksheet.h"

namespace {

using namespace cellora;
using namespace cellora::app;

// 50,000 rows by 20 columns gives the 1,000,000 cells.
constexpr uint32_t kRows = 50000;
constexpr uint32_t kCols = 20;

// Ten formatted prototypes in the first row; the other cells share their formats.
void FillSheet(TsWorksheet& sheet) {
  for (uint32_t r = 0; r < kRows; ++r)
    for (uint32_t c = 0; c < kCols; ++c) {
      // Columns cycle by c % 4 through number, short text, date and long text, so column 3 holds
      // the overflowing text.
      switch (c % 4) {
        case 0: sheet.WriteNumber(r, c, r * 1.25 + c); break;
        // Taking the value modulo 1000 keeps the short texts to at most 1,000 distinct strings.
        case 1: sheet.WriteText(r, c, "item " + std::to_string((r * 7 + c) % 1000)); break;
        case 2: sheet.WriteDateTime(r, c, 40000.0 + (r % 5000)); break;
        default: sheet.WriteText(r, c, "a longer text that overflows into its neighbour"); break;
      }
    }
  // Only columns 0 to 9 of row 0 get formats. Column 0 matches all four conditions, while columns
  // 1 and 7 match none and stay unformatted.
  for (uint32_t c = 0; c < 10; ++c) {
    PCell cell = sheet.GetCell(0, c);
    if (c % 2 == 0) sheet.WriteFontStyle(cell, TsFontStyles{fssBold});
    if (c % 3 == 0) sheet.WriteBackgroundColor(cell, 0xCCFFFF);
    if (c % 5 == 0) sheet.WriteBorders(cell, TsCellBorders{cbSouth, cbEast});
    if (c % 4 == 0) sheet.WriteNumberFormat(cell, nfFixedTh, "#,##0.00");
  }
  // Rows 1 onward copy the FormatIndex of row 0, column c % 10, so column 13 shares column 3's
  // format. FindCell(0, ...) is never null because every cell was written above.
  for (uint32_t r = 1; r < kRows; ++r)
    for (uint32_t c = 0; c < kCols; ++c)
      if (PCell cell = sheet.FindCell(r, c)) cell->FormatIndex = sheet.FindCell(0, c % 10)->FormatIndex;
}

void BM_GridRepaintFullScreen(benchmark::State& state) {
  TsWorkbookSource source;
  auto book = std::make_unique<TsWorkbook>();
  FillSheet(*book->AddWorksheet("Sheet1"));
  source.SetWorkbook(std::move(book));
  TsWorksheetGrid grid;
  grid.SetWorkbookSource(&source);
  grid.resize(1920, 1080);
  grid.show();
  // The image is sized to the viewport after the grid has been resized, so each render fills it
  // exactly.
  QImage image(grid.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  uint32_t step = 0;
  for (auto _ : state) {
    // Each iteration advances by 997 rows modulo 49,940, for example 997, 1994, 2991, which keeps
    // the top row at least 60 rows above the last row.
    grid.verticalScrollBar()->setValue(static_cast<int>((++step * 997) % (kRows - 60)));
    grid.viewport()->render(&image);
    // Using the rendered bits keeps the render call from being treated as unused.
    benchmark::DoNotOptimize(image.constBits());
  }
  // This reports the viewport's pixel count.
  state.counters["viewport_px"] = grid.viewport()->width() * grid.viewport()->height();
}
BENCHMARK(BM_GridRepaintFullScreen)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  // The offscreen platform is chosen only when none is already set, and it must be set before
  // QApplication is constructed.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The QApplication has to exist before any benchmark creates widgets, so it lives for the whole
  // run.
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
