/*
 * Tests the comparison helpers and the capture tool's stored PNG encoder. The encoder's output is
 * decoded through libpng and compared pixel by pixel with a padded RGBA source. psnr, sideBySide,
 * readXwd and crop are checked on tiny hand-built pictures whose expected values can be worked out
 * by hand.
 */
#include "tests/frame_compare/frame_images.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "apps/ruvo-capture/png_encoding.h"

namespace ruvo::compare {
namespace {

// Decodes a PNG file in memory as RGBA through libpng, alpha as stored.
bool decodeRgba(const std::vector<uint8_t>& file, uint32_t& width, uint32_t& height,
                std::vector<uint8_t>& rgba, bool& hasAlpha) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, file.data(), file.size())) return false;
  // Alpha presence is read from the file's own format before the next line replaces it with RGBA,
  // which always carries alpha.
  hasAlpha = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  png.format = PNG_FORMAT_RGBA;
  width = png.width;
  height = png.height;
  rgba.assign(PNG_IMAGE_SIZE(png), 0);
  return png_image_finish_read(&png, nullptr, rgba.data(), 0, nullptr) != 0;
}

struct EncoderCase {
  const char* name;
  uint32_t width, height;
  // Padding pixels at the end of each source row.
  uint32_t paddingPixels;  // extra pixels at the end of each source row
  bool keepAlpha;
};

// The 200 x 120 cases need two stored blocks (over 65535 bytes of rows).
const EncoderCase kEncoderCases[] = {
    {"one pixel", 1, 1, 0, false},
    {"rgb with row padding", 5, 3, 2, false},
    {"rgba keeps alpha", 4, 4, 0, true},
    {"rgb across two blocks", 200, 120, 0, false},
    {"rgba across two blocks", 200, 120, 1, true},
};

TEST(StoredPngEncoder, DecodesToTheSamePixelsThroughLibpng) {
  for (const EncoderCase& c : kEncoderCases) {
    SCOPED_TRACE(c.name);
    // The stride is in pixels, and the encoder gets it in bytes (× 4), so the padding pixels must
    // be skipped.
    const uint32_t stride = c.width + c.paddingPixels;
    std::vector<uint8_t> pixels(static_cast<size_t>(stride) * c.height * 4);
    // The pattern changes from byte to byte, so a swapped channel or a shifted row shows up as a
    // mismatch.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 37 + i / 7);
    const std::vector<uint8_t> file =
        capture::encodeStoredPng(pixels.data(), c.width, c.height, stride * 4, c.keepAlpha);
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgba;
    bool hasAlpha = false;
    ASSERT_TRUE(decodeRgba(file, width, height, rgba, hasAlpha));
    ASSERT_EQ(width, c.width);
    ASSERT_EQ(height, c.height);
    EXPECT_EQ(hasAlpha, c.keepAlpha);
    size_t mismatches = 0;
    for (uint32_t y = 0; y < c.height; ++y) {
      for (uint32_t x = 0; x < c.width; ++x) {
        const uint8_t* source = &pixels[(static_cast<size_t>(y) * stride + x) * 4];
        const uint8_t* decoded = &rgba[(static_cast<size_t>(y) * c.width + x) * 4];
        // Without kept alpha, the decoded picture must be opaque whatever the source's fourth byte
        // holds.
        const uint8_t alpha = c.keepAlpha ? source[3] : 255;
        // Mismatching pixels are counted over the whole picture and checked once.
        mismatches += std::memcmp(source, decoded, 3) != 0 || decoded[3] != alpha;
      }
    }
    EXPECT_EQ(mismatches, 0u);
  }
}

Image filled(uint32_t width, uint32_t height, uint8_t value) {
  Image image;
  image.width = width;
  image.height = height;
  image.rgb.assign(static_cast<size_t>(width) * height * 3, value);
  return image;
}

TEST(FramePsnr, FollowsTheMeanSquaredError) {
  const Image grey = filled(2, 2, 100);
  Image oneSampleOff = grey;
  // Index 5 is the third sample of the second pixel.
  oneSampleOff.rgb[5] = 110;  // squared error 100 over 12 samples
  Image allOff = grey;
  for (uint8_t& v : allOff.rgb) v = 101;  // squared error 1 everywhere
  EXPECT_TRUE(std::isinf(psnr(grey, grey)));
  EXPECT_NEAR(psnr(grey, oneSampleOff), 10.0 * std::log10(255.0 * 255.0 * 12.0 / 100.0), 1e-9);
  // Every sample off by 1 gives a mean square of 1, so 10 log10(65025) ≈ 48.1 dB.
  EXPECT_NEAR(psnr(grey, allOff), 10.0 * std::log10(255.0 * 255.0), 1e-9);
  // A 2×2 picture against a 2×3 one is a size mismatch, so psnr must return a negative value.
  EXPECT_LT(psnr(grey, filled(2, 3, 100)), 0.0);
}

TEST(FramePairs, PlacesEachPairOnItsRowWithTheGap) {
  const Image joined =
      sideBySide({filled(1, 1, 10), filled(1, 1, 30)}, {filled(1, 1, 20), filled(1, 1, 40)}, 1);
  ASSERT_EQ(joined.width, 3u);
  ASSERT_EQ(joined.height, 3u);
  // Reads the first sample of pixel (x, y) in the three-pixel-wide result.
  const auto at = [&](uint32_t x, uint32_t y) { return joined.rgb[(y * 3 + x) * 3]; };
  EXPECT_EQ(at(0, 0), 10);
  EXPECT_EQ(at(2, 0), 20);
  // Row 1 and column 1 are gap, left at zero by the fill.
  EXPECT_EQ(at(1, 0), 0);  // the gap
  EXPECT_EQ(at(0, 2), 30);
  EXPECT_EQ(at(2, 2), 40);
}

// An XWD file of two 32-bit pixels, red and a blue-green, in the given byte order.
std::vector<uint8_t> twoPixelXwd(uint32_t byteOrder, uint32_t colours) {
  // The fields readXwd reads: 0 header size 100 (no name after it), 1 version 7, 2 format 2, 4–5
  // size 2×1, 7 byte order, 11 32 bits a pixel, 12 eight bytes a line, 14–16 masks and 19 colour
  // count.
  const uint32_t header[25] = {100,       7,       2,  24, 2, 1,        0,        byteOrder, 32,
                               byteOrder, 32,      32, 8,  4, 0xFF0000, 0x00FF00, 0x0000FF,  8,
                               256,       colours, 2,  1,  0, 0,        0};
  std::vector<uint8_t> file;
  for (uint32_t field : header)
    for (int shift = 24; shift >= 0; shift -= 8)
      file.push_back(static_cast<uint8_t>(field >> shift));
  // Zeroed colour-map entries of 12 bytes each, which readXwd must skip to find the pixels.
  file.insert(file.end(), colours * 12, 0);
  for (uint32_t pixel : {0x00FF0000u, 0x000080C0u}) {
    for (int k = 0; k < 4; ++k) {
      // Writes each pixel in the same byte order readXwd is told to expect.
      const int shift = byteOrder == 0 ? 8 * k : 8 * (3 - k);
      file.push_back(static_cast<uint8_t>(pixel >> shift));
    }
  }
  return file;
}

TEST(ScreenDump, ReadsEitherByteOrderPastTheColourMap) {
  for (uint32_t order : {0u, 1u}) {
    for (uint32_t colours : {0u, 3u}) {
      SCOPED_TRACE(testing::Message() << "byte order " << order << ", colours " << colours);
      Image image;
      std::string error;
      ASSERT_TRUE(readXwd(twoPixelXwd(order, colours), image, error)) << error;
      ASSERT_EQ(image.width, 2u);
      ASSERT_EQ(image.height, 1u);
      // 0x00FF0000 under the red mask gives 255; 0x000080C0 gives green 0x80 and blue 0xC0.
      EXPECT_EQ(image.rgb, (std::vector<uint8_t>{255, 0, 0, 0, 0x80, 0xC0}));
    }
  }
  std::vector<uint8_t> truncated = twoPixelXwd(0, 0);
  // One byte short, the pixel data no longer fits the file.
  truncated.pop_back();
  Image image;
  std::string error;
  EXPECT_FALSE(readXwd(truncated, image, error));
  EXPECT_FALSE(error.empty());
}

TEST(ScreenDump, CropsOnlyInside) {
  Image source = filled(4, 3, 0);
  // Marks pixel (2, 1) of the 4-wide picture, which becomes the first pixel of a crop at (2, 1).
  source.rgb[(1 * 4 + 2) * 3] = 99;
  Image part;
  ASSERT_TRUE(crop(source, 2, 1, 2, 2, part));
  EXPECT_EQ(part.width, 2u);
  EXPECT_EQ(part.rgb[0], 99);
  // 3 + 2 = 5 reaches past the width of 4; the next crop has zero width.
  EXPECT_FALSE(crop(source, 3, 0, 2, 1, part));
  EXPECT_FALSE(crop(source, 0, 0, 0, 1, part));
}

}  // namespace
}  // namespace ruvo::compare
