// ruvo-frame-compare: the cross-platform frame check's measuring tool (scripts/wine-check).
//
//   ruvo-frame-compare psnr A.png B.png                prints the PSNR of B against A in dB
//                                                      ("inf" when the two are the same)
//   ruvo-frame-compare pairs OUT.png A1 B1 [A2 B2...]  the pairs side by side, one pair a row
//   ruvo-frame-compare diff A.png B.png OUT.png        where the two differ: |A - B| times 4
//   ruvo-frame-compare xwd SCREEN.xwd OUT.png [WxH+X+Y]  an X screen dump, or a part of it, as PNG
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/frame_compare/frame_images.h"

namespace {

using ruvo::compare::Image;

// The black gap between the two pictures of a pair and between pairs.
constexpr uint32_t kPairGap = 4;

int failWith(const std::string& message) {
  std::fprintf(stderr, "ruvo-frame-compare: %s\n", message.c_str());
  return 1;
}

// Both reads share `error`, so the message names whichever file failed first.
int runPsnr(const char* first, const char* second) {
  Image a, b;
  std::string error;
  if (!ruvo::compare::readPng(first, a, error) || !ruvo::compare::readPng(second, b, error))
    return failWith(error);
  const double value = ruvo::compare::psnr(a, b);
  // psnr's negative result is its signal that the sizes differ.
  if (value < 0) return failWith("the two pictures differ in size");
  if (std::isinf(value))
    std::printf("inf\n");
  else
    std::printf("%.2f\n", value);
  return 0;
}

int runDiff(const char* first, const char* second, const char* out) {
  Image a, b;
  std::string error;
  if (!ruvo::compare::readPng(first, a, error) || !ruvo::compare::readPng(second, b, error))
    return failWith(error);
  // Equal sample counts and equal widths together imply equal heights.
  if (a.rgb.size() != b.rgb.size() || a.width != b.width) return failWith("sizes differ");
  for (size_t i = 0; i < a.rgb.size(); ++i) {
    // Differences are amplified four times and clamped: 10 becomes 40, and 70 or more becomes 255.
    // The result is written over `a`.
    const int d = 4 * std::abs(static_cast<int>(a.rgb[i]) - static_cast<int>(b.rgb[i]));
    a.rgb[i] = static_cast<uint8_t>(d > 255 ? 255 : d);
  }
  return ruvo::compare::writePng(out, a, error) ? 0 : failWith(error);
}

// Paths alternate between the pictures: even indexes go left, odd ones right. Each picture is
// checked against the first as it is read, because sideBySide does not check sizes.
int runPairs(int count, char** paths, const char* out) {
  std::vector<Image> left, right;
  std::string error;
  for (int i = 0; i < count; ++i) {
    Image image;
    if (!ruvo::compare::readPng(paths[i], image, error)) return failWith(error);
    if (!left.empty() && (image.width != left[0].width || image.height != left[0].height))
      return failWith(std::string(paths[i]) + " differs in size from the first picture");
    (i % 2 == 0 ? left : right).push_back(std::move(image));
  }
  const Image joined = ruvo::compare::sideBySide(left, right, kPairGap);
  return ruvo::compare::writePng(out, joined, error) ? 0 : failWith(error);
}

int runXwd(const char* in, const char* out, const char* region) {
  std::ifstream stream(in, std::ios::binary);
  // A missing file reads as empty, which readXwd refuses as too short for a header.
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(stream)),
                                  std::istreambuf_iterator<char>());
  Image screen;
  std::string error;
  if (!ruvo::compare::readXwd(file, screen, error)) return failWith(std::string(in) + ": " + error);
  // The whole screen is written unless a region is given.
  Image picture = screen;
  if (region) {
    unsigned w = 0, h = 0, x = 0, y = 0;
    int used = 0;
    // %n records how many characters were consumed without adding to the count of 4, so anything
    // left over (region[used] not zero) is refused. "320x200+0+0" passes. A region outside the
    // screen gets the same message.
    if (std::sscanf(region, "%ux%u+%u+%u%n", &w, &h, &x, &y, &used) != 4 || region[used] ||
        !ruvo::compare::crop(screen, x, y, w, h, picture))
      return failWith(std::string("no region ") + region + " inside the screen");
  }
  return ruvo::compare::writePng(out, picture, error) ? 0 : failWith(error);
}

}  // namespace

int main(int argc, char** argv) {
  // pairs needs OUT and at least one pair of paths, so argc is 5, 7 and so on, and argc − 3 paths
  // follow OUT.
  if (argc == 4 && !std::strcmp(argv[1], "psnr")) return runPsnr(argv[2], argv[3]);
  if (argc >= 5 && argc % 2 == 1 && !std::strcmp(argv[1], "pairs"))
    return runPairs(argc - 3, argv + 3, argv[2]);
  if (argc == 5 && !std::strcmp(argv[1], "diff")) return runDiff(argv[2], argv[3], argv[4]);
  if ((argc == 4 || argc == 5) && !std::strcmp(argv[1], "xwd"))
    return runXwd(argv[2], argv[3], argc == 5 ? argv[4] : nullptr);
  std::fprintf(stderr,
               "usage: ruvo-frame-compare psnr A.png B.png\n"
               "       ruvo-frame-compare pairs OUT.png A1 B1 [A2 B2 ...]\n"
               "       ruvo-frame-compare diff A.png B.png OUT.png\n"
               "       ruvo-frame-compare xwd SCREEN.xwd OUT.png [WxH+X+Y]\n");
  // Usage errors return 2, distinct from the 1 that failWith returns for failed reads, writes or
  // checks.
  return 2;
}
