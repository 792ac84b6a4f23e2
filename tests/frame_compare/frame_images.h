// Pictures for comparing the show's frames across platforms: PNG in and out, the peak
// signal-to-noise ratio of two frames, frames set side by side, and X window dumps (the virtual
// X server's screen) turned into pictures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ruvo::compare {

struct Image {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgb;  // rows top to bottom, three bytes a pixel
};

bool readPng(const std::string& path, Image& image, std::string& error);
bool writePng(const std::string& path, const Image& image, std::string& error);

// 10 log10(255^2 / mean squared error) over every colour sample; infinity when the two are the
// same. The sizes must match (a negative result otherwise).
double psnr(const Image& a, const Image& b);

// Pairs of equally sized pictures, one pair a row, left and right, with a gap between them.
Image sideBySide(const std::vector<Image>& left, const std::vector<Image>& right, uint32_t gap);

// An XWD file of 24 or 32 bits a pixel in ZPixmap form (what Xvfb -fbdir keeps up to date).
bool readXwd(const std::vector<uint8_t>& file, Image& image, std::string& error);
// The part of `image` at (x, y) of the given size; false when it does not lie inside.
bool crop(const Image& image, uint32_t x, uint32_t y, uint32_t width, uint32_t height, Image& out);

}  // namespace ruvo::compare
