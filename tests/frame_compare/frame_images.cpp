/*
 * Picture helpers for the frame comparison, all using one packed 8-bit RGB layout. PNG files are
 * read and written through libpng's simplified API, with any stored format converted to RGB. psnr
 * measures the error over every sample. sideBySide lays equal-sized pictures out in pairs. readXwd
 * decodes an X screen dump into the same layout, and crop cuts a part of it, so every result can
 * go straight to writePng or psnr.
 */
#include "tests/frame_compare/frame_images.h"

#include <png.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace ruvo::compare {

bool readPng(const std::string& path, Image& image, std::string& error) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) {
    error = "cannot read " + path + ": " + png.message;
    return false;
  }
  // The format is set after begin_read so libpng converts grey, palette or alpha files to three
  // bytes a pixel; PNG_IMAGE_SIZE then sizes the buffer as width × height × 3.
  png.format = PNG_FORMAT_RGB;
  image.width = png.width;
  image.height = png.height;
  image.rgb.assign(PNG_IMAGE_SIZE(png), 0);
  // A row stride of 0 means tightly packed rows. Only the failure path calls png_image_free, since
  // a finished read releases libpng's state itself.
  if (!png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr)) {
    error = "cannot decode " + path + ": " + png.message;
    png_image_free(&png);
    return false;
  }
  return true;
}

bool writePng(const std::string& path, const Image& image, std::string& error) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = image.width;
  png.height = image.height;
  png.format = PNG_FORMAT_RGB;
  // The rows must be packed (stride 0) and `rgb` must hold width × height × 3 bytes.
  if (!png_image_write_to_file(&png, path.c_str(), 0, image.rgb.data(), 0, nullptr)) {
    error = "cannot write " + path + ": " + png.message;
    return false;
  }
  return true;
}

double psnr(const Image& a, const Image& b) {
  // A negative result is the size-mismatch signal that callers test for.
  if (a.width != b.width || a.height != b.height || a.rgb.size() != b.rgb.size()) return -1.0;
  double squares = 0.0;
  for (size_t i = 0; i < a.rgb.size(); ++i) {
    const double d = static_cast<double>(a.rgb[i]) - static_cast<double>(b.rgb[i]);
    squares += d * d;
  }
  // Identical pictures would divide by zero below, so they return infinity.
  if (squares == 0.0) return std::numeric_limits<double>::infinity();
  const double meanSquare = squares / static_cast<double>(a.rgb.size());
  // One sample off by 10 among 12 gives a mean square of 100/12, so 10 log10(65025 × 12 / 100) ≈
  // 38.9 dB.
  return 10.0 * std::log10(255.0 * 255.0 / meanSquare);
}

namespace {

// Copies one row at a time with no bounds check: the source must fit inside the target at (left,
// top).
void paste(Image& target, const Image& source, uint32_t left, uint32_t top) {
  for (uint32_t y = 0; y < source.height; ++y) {
    std::memcpy(&target.rgb[(static_cast<size_t>(top + y) * target.width + left) * 3],
                &source.rgb[static_cast<size_t>(y) * source.width * 3], source.width * 3);
  }
}

// Reads a header field most significant byte first, whatever byte order the dump gives for its
// pixels.
uint32_t readCard32(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) << 24 | static_cast<uint32_t>(at[1]) << 16 |
         static_cast<uint32_t>(at[2]) << 8 | at[3];
}

// The 8-bit value of the bits `mask` selects.
uint8_t channel(uint32_t pixel, uint32_t mask) {
  // An absent mask yields 0 rather than looping forever looking for a set bit.
  if (mask == 0) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  const uint32_t top = mask >> shift;
  return static_cast<uint8_t>(((pixel & mask) >> shift) * 255u / top);
}

}  // namespace

Image sideBySide(const std::vector<Image>& left, const std::vector<Image>& right, uint32_t gap) {
  Image out;
  // An empty or unbalanced pair list gives an empty picture of width 0.
  if (left.empty() || left.size() != right.size()) return out;
  // Every cell takes the first left picture's size; paste does not check, so all pictures must
  // match it.
  const uint32_t cellWidth = left[0].width, cellHeight = left[0].height;
  out.width = 2 * cellWidth + gap;
  // No gap follows the last row: two rows of height 1 with gap 1 give 2 × 2 − 1 = 3. Gap pixels
  // keep the zero fill.
  out.height = static_cast<uint32_t>(left.size()) * (cellHeight + gap) - gap;
  out.rgb.assign(static_cast<size_t>(out.width) * out.height * 3, 0);
  for (size_t row = 0; row < left.size(); ++row) {
    const auto top = static_cast<uint32_t>(row) * (cellHeight + gap);
    paste(out, left[row], 0, top);
    paste(out, right[row], cellWidth + gap, top);
  }
  return out;
}

bool readXwd(const std::vector<uint8_t>& file, Image& image, std::string& error) {
  // 25 four-byte fields make the 100-byte fixed header.
  constexpr size_t kHeaderFields = 25;
  if (file.size() < kHeaderFields * 4) {
    error = "too short for an XWD header";
    return false;
  }
  uint32_t field[kHeaderFields];
  for (size_t i = 0; i < kHeaderFields; ++i) field[i] = readCard32(&file[i * 4]);
  const uint32_t headerSize = field[0], version = field[1], format = field[2];
  const uint32_t width = field[4], height = field[5], byteOrder = field[7];
  const uint32_t bitsPerPixel = field[11], bytesPerLine = field[12];
  const uint32_t redMask = field[14], greenMask = field[15], blueMask = field[16];
  const uint32_t colours = field[19];
  // Format 2 is the ZPixmap form; only whole-byte pixels of 3 or 4 bytes are decoded.
  if (version != 7 || format != 2 || (bitsPerPixel != 32 && bitsPerPixel != 24)) {
    error = "not a 24- or 32-bit ZPixmap XWD file";
    return false;
  }
  // Pixels start after the header and its colour map, at 12 bytes per entry.
  const size_t pixelStart = static_cast<size_t>(headerSize) + static_cast<size_t>(colours) * 12;
  const uint32_t bytesPerPixel = bitsPerPixel / 8;
  // Every row is checked against the file size before any row is read; any padding past width ×
  // bytesPerPixel in a line is skipped.
  if (width == 0 || height == 0 || bytesPerLine < width * bytesPerPixel ||
      pixelStart + static_cast<size_t>(bytesPerLine) * height > file.size()) {
    error = "XWD pixel data does not fit the file";
    return false;
  }
  image.width = width;
  image.height = height;
  image.rgb.assign(static_cast<size_t>(width) * height * 3, 0);
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* row = &file[pixelStart + static_cast<size_t>(y) * bytesPerLine];
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t* p = row + x * bytesPerPixel;
      uint32_t pixel = 0;
      for (uint32_t k = 0; k < bytesPerPixel; ++k) {
        const uint32_t byte = p[k];
        // Byte order 0 takes the first byte as least significant, so the bytes C0 80 00 00 give
        // 0x000080C0. Any other value reads them most significant first.
        pixel |= byteOrder == 0 ? byte << (8 * k) : byte << (8 * (bytesPerPixel - 1 - k));
      }
      uint8_t* out = &image.rgb[(static_cast<size_t>(y) * width + x) * 3];
      out[0] = channel(pixel, redMask);
      out[1] = channel(pixel, greenMask);
      out[2] = channel(pixel, blueMask);
    }
  }
  return true;
}

bool crop(const Image& image, uint32_t x, uint32_t y, uint32_t width, uint32_t height, Image& out) {
  // Zero sizes and any part outside the picture are refused, with `out` left untouched.
  if (width == 0 || height == 0 || x + width > image.width || y + height > image.height)
    return false;
  out.width = width;
  out.height = height;
  // resize is enough because the loop overwrites every byte.
  out.rgb.resize(static_cast<size_t>(width) * height * 3);
  for (uint32_t row = 0; row < height; ++row) {
    std::memcpy(&out.rgb[static_cast<size_t>(row) * width * 3],
                &image.rgb[(static_cast<size_t>(y + row) * image.width + x) * 3], width * 3);
  }
  return true;
}

}  // namespace ruvo::compare
