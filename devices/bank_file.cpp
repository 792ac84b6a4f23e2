/*
 * Checks in 64-bit arithmetic that a wave's even byte count, starting 4 bytes past its offset,
 * ends within the file.
 */
#include "devices/bank_file.h"

namespace ruvo {

bool bankWaveFits(uint64_t fileSize, uint32_t offset, uint32_t byteCount, uint32_t& bytesToRead) {
  const uint64_t dataStart = static_cast<uint64_t>(offset) + 4;
  const uint32_t even = byteCount & ~1u;
  if (dataStart > fileSize || even == 0 || even > fileSize - dataStart) return false;
  bytesToRead = even;
  return true;
}

}  // namespace ruvo
