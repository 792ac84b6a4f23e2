#include "runtime/probe.h"

#include <atomic>
#include <cstdarg>

#include "runtime/format.h"

namespace ruvo {

namespace {

struct Sink {
  ProbeSink call;
  void* context;
};

std::atomic<const Sink*> activeSink{nullptr};
Sink installedSink;

}  // namespace

void installProbeSink(ProbeSink sink, void* context) {
  activeSink.store(nullptr, std::memory_order_release);
  if (!sink) return;
  installedSink = {sink, context};
  activeSink.store(&installedSink, std::memory_order_release);
}

bool probing() { return activeSink.load(std::memory_order_acquire) != nullptr; }

void probeEvent(const char* format, ...) {
  const Sink* sink = activeSink.load(std::memory_order_acquire);
  if (!sink || !format) return;
  va_list arguments;
  va_start(arguments, format);
  const int32_t length = formatStringV(nullptr, format, arguments);
  va_end(arguments);
  if (length < 0 || length > 255) return;  // the formatter cannot truncate; skip an overlong line
  char line[256];
  va_start(arguments, format);
  formatStringV(line, format, arguments);
  va_end(arguments);
  sink->call(line, sink->context);
}

}  // namespace ruvo
