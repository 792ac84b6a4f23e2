// libFuzzer target: song bytes through the loader, the standard devices and the offline renderer.
#include <cstdlib>

#include "fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const ruvo::fuzz::Outcome outcome = ruvo::fuzz::loadAndRenderSong(data, size);
  if (!outcome.accepted && !ruvo::fuzz::isOneLineReason(outcome.reason)) std::abort();
  return 0;
}
