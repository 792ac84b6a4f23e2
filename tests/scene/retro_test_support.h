// Shared set-up for the retro screen tests: the static initialisers run once, in their order, as
// the process entry runs them before the show.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "scene/retro_screen.h"

namespace ruvo::retro_test {

inline void runRetroInitialisers() {
  initRetroFontPixels();
  initRetroSolidVertices();
  initRetroTriangleCount();
  initRetroCameraEye();
  initRetroCameraTarget();
  initRetroCameraUp();
  initRetroStars();
}

struct Rgba {
  uint8_t r, g, b, a;
  bool operator==(const Rgba&) const = default;
};

inline Rgba bytesOf(uint32_t word) {
  Rgba c;
  std::memcpy(&c, &word, sizeof(word));
  return c;
}

inline uint32_t wordOf(Rgba c) {
  uint32_t word;
  std::memcpy(&word, &c, sizeof(word));
  return word;
}

inline std::vector<uint32_t> filledPicture(uint32_t word) {
  return std::vector<uint32_t>(kRetroPixelCount, word);
}

inline uint32_t& pixelAt(std::vector<uint32_t>& pixels, int32_t x, int32_t y) {
  return pixels[y * kRetroWidth + x];
}

}  // namespace ruvo::retro_test
