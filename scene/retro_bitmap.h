// Compile-time writer of Windows bitmap file headers, shared by the retro screen's picture and
// font sources.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "scene/retro_assets.h"

namespace ruvo::retro_bitmap {

constexpr uint32_t rowBytes(int32_t width, int32_t bitsPerPixel) {
  return (static_cast<uint32_t>(width) * bitsPerPixel + 31) / 32 * 4;
}

constexpr uint32_t pixelOffset(int32_t paletteEntries) {
  return kBitmapFileHeaderBytes + kBitmapInfoHeaderBytes + 4 * paletteEntries;
}

constexpr uint32_t fileSize(int32_t width, int32_t height, int32_t bitsPerPixel,
                            int32_t paletteEntries) {
  return pixelOffset(paletteEntries) + rowBytes(width, bitsPerPixel) * height;
}

template <std::size_t N>
constexpr void putWord(std::array<uint8_t, N>& file, uint32_t at, uint32_t value) {
  for (uint32_t i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

template <std::size_t N>
constexpr void putHalf(std::array<uint8_t, N>& file, uint32_t at, uint32_t value) {
  file[at] = static_cast<uint8_t>(value);
  file[at + 1] = static_cast<uint8_t>(value >> 8);
}

// File header and BITMAPINFOHEADER of a bottom-up, uncompressed bitmap; the palette and the
// pixels are the caller's.
template <std::size_t N>
constexpr void writeHeaders(std::array<uint8_t, N>& file, int32_t width, int32_t height,
                            int32_t bitsPerPixel, int32_t paletteEntries) {
  file[0] = 'B';
  file[1] = 'M';
  putWord(file, 2, static_cast<uint32_t>(N));
  putWord(file, kBitmapPixelOffsetField, pixelOffset(paletteEntries));
  const uint32_t info = kBitmapFileHeaderBytes;
  putWord(file, info, kBitmapInfoHeaderBytes);
  putWord(file, info + 4, static_cast<uint32_t>(width));
  putWord(file, info + 8, static_cast<uint32_t>(height));  // positive: bottom row first
  putHalf(file, info + 12, 1);                             // planes
  putHalf(file, info + 14, static_cast<uint32_t>(bitsPerPixel));
  putWord(file, info + 20, rowBytes(width, bitsPerPixel) * height);
  putWord(file, info + 24, 2835);  // 72 dots per inch, for viewers that care
  putWord(file, info + 28, 2835);
  putWord(file, info + 32, static_cast<uint32_t>(paletteEntries));
}

}  // namespace ruvo::retro_bitmap
