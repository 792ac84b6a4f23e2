// A PNG encoder that needs no library: the image data goes into stored (uncompressed) deflate
// blocks, which every PNG reader accepts. The Windows build writes its pictures with it, since the
// cross toolchain has no libpng; the files are larger than compressed ones but decode to the same
// pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ruvo::capture {

// `width` x `height` pixels of four bytes each (red, green, blue, alpha), top row first, rows
// `rowBytes` apart, as an 8-bit truecolour PNG of three channels (alpha dropped) or four.
std::vector<uint8_t> encodeStoredPng(const uint8_t* pixels, uint32_t width, uint32_t height,
                                     size_t rowBytes, bool keepAlpha);

}  // namespace ruvo::capture
