// GSM 6.10 decoding on Linux: libgsm with its WAV49 option, which reads the WAV framing (a 65-byte
// block holds two frames: libgsm takes the first 33 bytes, then the remaining 32).
#include <gsm.h>

#include <cstring>

#include "devices/dsp.h"

namespace ruvo {

namespace {

constexpr uint32_t kFirstFrameBytes = 33;

uint16_t readU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Copies one decoded frame into the output, as far as the capacity allows; returns bytes written.
uint32_t copyFrame(const gsm_signal* frame, uint8_t* output, uint32_t written, uint32_t capacity) {
  uint32_t bytes = kGsmFrameSamples * 2;
  if (bytes > capacity - written) bytes = capacity - written;
  std::memcpy(output + written, frame, bytes);
  return bytes;
}

}  // namespace

uint32_t decodeGsm(const uint8_t* format, const uint8_t* data, uint32_t size, uint8_t* output,
                   uint32_t capacity) {
  // Only mono GSM 6.10 is this codec's; anything else plays as silence, as with no codec.
  if (format == nullptr || readU16(format) != kGsmFormatTag || readU16(format + 2) != 1) return 0;
  capacity &= ~1u;  // whole samples only
  if (data == nullptr || output == nullptr || capacity == 0) return 0;
  gsm decoder = gsm_create();
  if (decoder == nullptr) return 0;
  int wav49 = 1;
  gsm_option(decoder, GSM_OPT_WAV49, &wav49);
  gsm_signal frame[kGsmFrameSamples];
  uint32_t written = 0;
  // Whole blocks only, as the Windows codec decodes them: a block cut short gives nothing.
  for (uint32_t at = 0; written < capacity && at + kGsmBlockBytes <= size; at += kGsmBlockBytes) {
    const uint8_t* block = data + at;
    if (gsm_decode(decoder, const_cast<gsm_byte*>(block), frame) != 0) break;
    written += copyFrame(frame, output, written, capacity);
    if (written >= capacity) break;
    if (gsm_decode(decoder, const_cast<gsm_byte*>(block + kFirstFrameBytes), frame) != 0) break;
    written += copyFrame(frame, output, written, capacity);
  }
  gsm_destroy(decoder);
  return written;
}

}  // namespace ruvo
