// Events that a test build records: the Windows smoke executable installs a sink and writes each
// event as a line of its log. The shipping program installs none, so every event costs one test
// of a pointer. Events may come from any thread; the sink serialises them.
#pragma once

namespace ruvo {

using ProbeSink = void (*)(const char* line, void* context);

void installProbeSink(ProbeSink sink, void* context);
bool probing();
constexpr unsigned kMaxProbeLine = 255;

// Formats with formatString (%s %c %d %u %x %X) into one line; a longer one is cut at
// kMaxProbeLine characters.
void probeEvent(const char* format, ...);

}  // namespace ruvo
