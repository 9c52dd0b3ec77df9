// The window stays responsive while AI answers arrive: 200 AI cells recalculated in the desktop
// app (offscreen) against the test suite's fake server, which answers each request after
// 300 ms. A 10 ms timer ticks meanwhile; the counter max_gap_ms is the largest time between two
// ticks, i.e. the longest the event loop was held.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

#include "ai/ai_request_queue.h"
#include "ai_functions_hook.h"
#include "configuration.h"
#include "controls/workbook_source.h"
#include "fake_ai_server.h"
#include "formula/formula_engine.h"
#include "main_form.h"
#include "message_box.h"
#include "model/worksheet.h"

namespace {

using namespace cellora;
using namespace cellora::app;

constexpr uint32_t kCells = 200;

bool AllAnswered(TsWorksheet& sheet) {
  for (uint32_t r = 0; r < kCells; ++r)
    if (sheet.ReadAsText(r, 1) != "yes") return false;
  return true;
}

void BM_EventLoopGapDuringAIRun(benchmark::State& state) {
  InstallFormulaEngine();
  QTemporaryDir dir;
  SetConfigurationFileName(dir.filePath(QStringLiteral("bench.cfg")));
  SetCredentialStore(std::make_unique<TMemoryCredentialStore>());
  SetMessageSink([](TMessageKind, const QString&) {});
  testing::TFakeAIServer server;
  testing::TFakeReply reply = testing::PerplexityAnswer("yes");
  reply.Delay = std::chrono::milliseconds(300);
  server.SetDefaultReply(reply);
  double worstGap = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto form = std::make_unique<TMainForm>();
    form->ReadConfiguration();
    form->PerplexitySettings.ApiUrl = server.Url("/chat/completions");
    form->PerplexitySettings.ApiKey = "bench-key";
    RegisterAIFunctions(*form);
    form->DeferCalculation = false;
    TsWorksheet& sheet = *form->WorkbookSource->Worksheet();
    for (uint32_t r = 0; r < kCells; ++r) {
      sheet.WriteText(r, 0, "item " + std::to_string(r));
      sheet.WriteFormula(r, 1, "=PERPLEXITY1(A" + std::to_string(r + 1) + ",\"Is it fine?\")");
    }
    state.ResumeTiming();

    QElapsedTimer clock;
    clock.start();
    qint64 last = 0, maxGap = 0;
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, [&] {
      const qint64 now = clock.elapsed();
      maxGap = std::max(maxGap, now - last);
      last = now;
      if (AllAnswered(sheet)) loop.quit();
    });
    tick.start();
    // The recalculation itself runs inside the loop, as a command does.
    QTimer::singleShot(0, [&] { form->RecalculateFormulas(); });
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    tick.stop();
    worstGap = std::max(worstGap, static_cast<double>(maxGap));
    if (!AllAnswered(sheet)) state.SkipWithError("not every AI cell was answered within 60 s");

    state.PauseTiming();
    StopAIRequests(*form);
    form.reset();
    state.ResumeTiming();
  }
  state.counters["max_gap_ms"] = worstGap;
  SetMessageSink({});
  SetCredentialStore(nullptr);
  SetConfigurationFileName({});
}
BENCHMARK(BM_EventLoopGapDuringAIRun)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
