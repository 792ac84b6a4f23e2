// GSM 6.10 streams for the tests, encoded here with libgsm in its WAV framing (65-byte blocks).
#pragma once

#include <gsm.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace ruvo::test {

// The 20-byte format block stored with a compressed sample: a GSM 6.10 WAVEFORMATEX (tag 0x31,
// mono, 65-byte blocks) with its two extra bytes, 320 samples per block.
inline std::vector<uint8_t> gsmFormat(uint32_t rate, uint16_t tag = 0x31) {
  std::vector<uint8_t> f(20, 0);
  auto put16 = [&](int at, uint32_t v) {
    f[at] = static_cast<uint8_t>(v);
    f[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  auto put32 = [&](int at, uint32_t v) {
    put16(at, v & 0xFFFF);
    put16(at + 2, v >> 16);
  };
  put16(0, tag);
  put16(2, 1);
  put32(4, rate);
  put32(8, rate * 65 / 320);
  put16(12, 65);
  put16(14, 0);
  put16(16, 2);
  put16(18, 320);
  return f;
}

// Encodes whole blocks of 320 samples (the tail padded with zeros).
inline std::vector<uint8_t> encodeGsm(std::vector<int16_t> pcm) {
  pcm.resize((pcm.size() + 319) / 320 * 320, 0);
  gsm encoder = gsm_create();
  int wav49 = 1;
  gsm_option(encoder, GSM_OPT_WAV49, &wav49);
  std::vector<uint8_t> out;
  for (size_t at = 0; at < pcm.size(); at += 320) {
    gsm_byte block[65];
    gsm_encode(encoder, pcm.data() + at, block);
    gsm_encode(encoder, pcm.data() + at + 160, block + 32);
    out.insert(out.end(), block, block + 65);
  }
  gsm_destroy(encoder);
  return out;
}

// A tone of `hz` at a sample rate of 8000 at amplitude 8000.
inline std::vector<int16_t> gsmTone(size_t samples, double hz = 440.0) {
  std::vector<int16_t> pcm(samples);
  for (size_t i = 0; i < samples; ++i) {
    pcm[i] = static_cast<int16_t>(8000.0 * std::sin(2.0 * 3.141592653589793 * hz * i / 8000.0));
  }
  return pcm;
}

}  // namespace ruvo::test
