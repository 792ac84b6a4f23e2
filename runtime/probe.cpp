/*
 * Routes formatted probe events to at most one installed callback through an atomic pointer, so
 * with no sink installed probeEvent returns after a single load. The release stores pair with the
 * acquire loads in probing and probeEvent: a thread that sees the pointer also sees the fields
 * written before it was published.
 */
#include "runtime/probe.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <string>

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
  // A null sink leaves the pointer cleared, which switches probing off.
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
  // The first pass, with a null buffer, only measures. The va_list is started again for the second
  // pass because the first one used it up.
  const int32_t length = formatStringV(nullptr, format, arguments);
  va_end(arguments);
  if (length < 0) return;
  // The formatter cannot stop early, so the whole text is made and an overlong line cut.
  std::string line(static_cast<size_t>(length) + 1, '\0');
  va_start(arguments, format);
  formatStringV(line.data(), format, arguments);
  va_end(arguments);
  line.resize(std::min<size_t>(static_cast<size_t>(length), kMaxProbeLine));
  sink->call(line.c_str(), sink->context);
}

}  // namespace ruvo
