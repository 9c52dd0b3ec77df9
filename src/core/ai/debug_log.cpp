#include "ai/debug_log.h"

#include <cstdlib>
#include <fstream>
#include <mutex>

namespace cellora {

namespace {

std::mutex& SinkMutex() {
  static std::mutex mutex;
  return mutex;
}

TDebugLogSink& CustomSink() {
  static TDebugLogSink sink;
  return sink;
}

// The variable is read for every line so that logging can be switched on without a restart.
void AppendToLogFile(std::string_view line) {
  const char* path = std::getenv(kAIDebugLogVariable);
  if (path == nullptr || *path == '\0') return;
  std::ofstream file(path, std::ios::binary | std::ios::app);
  if (file) file << line << '\n';
}

}  // namespace

void DebugLog(std::string_view line) {
  std::lock_guard lock(SinkMutex());
  if (CustomSink())
    CustomSink()(line);
  else
    AppendToLogFile(line);
}

void SetDebugLogSink(TDebugLogSink sink) {
  std::lock_guard lock(SinkMutex());
  CustomSink() = std::move(sink);
}

}  // namespace cellora
