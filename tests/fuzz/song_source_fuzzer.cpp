// libFuzzer target: song source text through the compiler; what compiles must load.
#include <cstdlib>
#include <string>

#include "fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const ruvo::fuzz::Outcome outcome = ruvo::fuzz::compileSource(data, size);
  if (outcome.accepted) return 0;
  // A refusal names its problem on one line, and never blames the compiler's own output.
  if (!ruvo::fuzz::isOneLineReason(outcome.reason)) std::abort();
  if (outcome.reason.rfind("compiled song does not load", 0) == 0) std::abort();
  return 0;
}
