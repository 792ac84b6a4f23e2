// ruvo-capture icon: the desktop icon of the show, drawn from the retro screen's logo on a rounded
// square of night sky with a few stars, as PNG with transparent corners.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "apps/ruvo-capture/commands.h"
#include "apps/ruvo-capture/png_writer.h"
#include "scene/retro_assets.h"

namespace ruvo::capture {
namespace {

constexpr int kDefaultSize = 256;
constexpr int kSamplesPerAxis = 4;        // supersampling of the enlarged logo
constexpr double kLogoWidthShare = 0.92;  // of the icon's width
constexpr double kCornerShare = 0.18;     // corner radius, of the icon's width

struct Colour {
  double r = 0, g = 0, b = 0, a = 0;  // straight (not premultiplied) alpha
};

Colour over(const Colour& top, const Colour& below) {
  const double a = top.a + below.a * (1.0 - top.a);
  if (a <= 0.0) return {};
  auto mix = [&](double t, double u) { return (t * top.a + u * below.a * (1.0 - top.a)) / a; };
  return {mix(top.r, below.r), mix(top.g, below.g), mix(top.b, below.b), a};
}

// The logo's pixel at column x, row y (from the top) with its palette colour, or nothing.
Colour logoPixel(int x, int y) {
  const uint8_t index =
      bitmapPixels(retroPictureFile)[(kRetroPictureHeight - 1 - y) * kRetroPictureWidth + x];
  if (index == kRetroTransparentIndex) return {};
  const uint8_t* entry = bitmapPalette(retroPictureFile) + 4 * index;  // blue, green, red
  return {entry[2] / 255.0, entry[1] / 255.0, entry[0] / 255.0, 1.0};
}

// Coverage of the rounded square at pixel centre (x, y), with a one-pixel soft edge.
double squareCoverage(double x, double y, double size) {
  const double radius = size * kCornerShare, half = size / 2.0;
  const double dx = std::fabs(x - half) - (half - radius);
  const double dy = std::fabs(y - half) - (half - radius);
  const double outside = std::hypot(std::fmax(dx, 0.0), std::fmax(dy, 0.0)) - radius;
  return std::fmin(1.0, std::fmax(0.0, 0.5 - outside));
}

Colour sky(int x, int y, int size) {
  const double t = static_cast<double>(y) / size;  // navy at the top to violet at the bottom
  Colour c{0.04 + 0.16 * t * t, 0.03 + 0.02 * t, 0.16 + 0.12 * t, 1.0};
  // Stars where a fixed hash of the cell says so, on a grid that scales with the icon.
  const int cell = size / 24 > 1 ? size / 24 : 1;
  const unsigned h =
      (static_cast<unsigned>(x / cell) * 73856093u) ^ (static_cast<unsigned>(y / cell) * 19349663u);
  if (h % 23 == 0 && x % cell == cell / 2 && y % cell == cell / 2) c = {0.9, 0.9, 1.0, 1.0};
  return c;
}

Colour logoAt(int x, int y, double left, double top, double scale) {
  Colour sum;
  for (int sy = 0; sy < kSamplesPerAxis; ++sy) {
    for (int sx = 0; sx < kSamplesPerAxis; ++sx) {
      const int px = static_cast<int>((x + (sx + 0.5) / kSamplesPerAxis - left) / scale);
      const int py = static_cast<int>((y + (sy + 0.5) / kSamplesPerAxis - top) / scale);
      if (px < 0 || py < 0 || px >= kRetroPictureWidth || py >= kRetroPictureHeight) continue;
      const Colour c = logoPixel(px, py);
      sum = {sum.r + c.r * c.a, sum.g + c.g * c.a, sum.b + c.b * c.a, sum.a + c.a};
    }
  }
  if (sum.a <= 0.0) return {};
  return {sum.r / sum.a, sum.g / sum.a, sum.b / sum.a, sum.a / (kSamplesPerAxis * kSamplesPerAxis)};
}

std::vector<uint8_t> drawIcon(int size) {
  const double scale = size * kLogoWidthShare / kRetroPictureWidth;
  const double left = (size - kRetroPictureWidth * scale) / 2.0;
  const double top = (size - kRetroPictureHeight * scale) / 2.0;
  std::vector<uint8_t> rgba(static_cast<size_t>(size) * size * 4);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      Colour c = over(logoAt(x, y, left, top, scale), sky(x, y, size));
      c.a *= squareCoverage(x + 0.5, y + 0.5, size);
      uint8_t* out = &rgba[(static_cast<size_t>(y) * size + x) * 4];
      const double channels[4] = {c.r, c.g, c.b, c.a};
      for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(std::lround(channels[i] * 255.0));
    }
  }
  return rgba;
}

constexpr const char* kUsage =
    "usage: ruvo-capture icon OUT.png [SIZE] [--force]  (SIZE 16 to 1024)";

int runIcon(int argc, char** argv) {
  tools::Arguments arguments;
  std::string error;
  if (!tools::splitArguments(argc, argv, {{"--force", false}}, arguments, error))
    return usageFailure(error + "; " + kUsage);
  const auto& words = arguments.positional;
  uint64_t size = kDefaultSize;
  if (words.empty() || words.size() > 2 ||
      (words.size() == 2 && !tools::parseWholeNumber(words[1], 16, 1024, size))) {
    return usageFailure(kUsage);
  }
  tools::OutputFile file;
  if (!openOutput(file, words[0], arguments.Has("--force"))) return 1;
  const int pixels = static_cast<int>(size);
  const std::vector<uint8_t> icon = drawIcon(pixels);
  return writePng(file, icon.data(), pixels, pixels, pixels * 4, PngChannels::Rgba) ? 0 : 1;
}

const CaptureCommandRegistration registration({
    "icon",
    "OUT.png [SIZE] [--force]",
    "the desktop icon: the retro logo on a rounded square of night sky, SIZE x SIZE pixels "
    "(default 256) with transparent corners",
    runIcon,
});

}  // namespace
}  // namespace ruvo::capture
