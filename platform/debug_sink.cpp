/*
 * Keeps one process-wide receiver for OutputDebugStringA behind a mutex; setDebugSink swaps it,
 * and OutputDebugStringA calls it under the same lock.
 */
#include "debug_sink.h"

#include <mutex>
#include <utility>

namespace kiv::platform {
namespace {
std::mutex g_sinkLock;
DebugSink g_sink;
}  // namespace

DebugSink setDebugSink(DebugSink sink) {
  std::lock_guard<std::mutex> guard(g_sinkLock);
  return std::exchange(g_sink, std::move(sink));
}

}  // namespace kiv::platform

void OutputDebugStringA(const char* text) {
  using namespace kiv::platform;
  if (!text) return;
  // The receiver runs with the lock held, so it must not call setDebugSink or OutputDebugStringA
  // itself.
  std::lock_guard<std::mutex> guard(g_sinkLock);
  if (g_sink) g_sink(text);
}
