// The cheaper ways of drawing a frame (FramePathOptions) against the plain way: the same bytes,
// frame after frame. Both shows draw the same times in the same order, so whatever a frame
// leaves behind for the next one (sampler registers, volumes, targets) is compared as well:
// overlay-only frames come before scene frames and title frames after them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "show/headless_show.h"

namespace ruvo {
namespace {

struct Size {
  uint32_t width, height;
};

// Overlay frames (clock 0, the picture, the last opaque one), the fade, the scene with the
// objects still, moving and arriving, then the title.
constexpr uint32_t kTimes[] = {0, 3000, 5000, 6000, 12000, 20000, 23200, 24500};

// 16:9, and 4:3 with letterbox bars.
constexpr Size kSizes[] = {{256, 144}, {160, 120}};

size_t differingPixels(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  size_t count = 0;
  for (size_t i = 0; i + 4 <= a.size() && i + 4 <= b.size(); i += 4) {
    if (a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2]) ++count;
  }
  return count;
}

TEST(FramePaths, FastAndPlainFramesAreByteIdentical) {
  // The voxelisation's writes race between rasteriser threads; one thread makes every run the
  // same, so any difference left comes from the path.
  setenv("LP_NUM_THREADS", "1", 0);
  const FramePathOptions plainPath = {false, false};
  for (const Size& size : kSizes) {
    HeadlessShow fast;
    HeadlessShow plain;
    if (!fast.Create(size.width, size.height) ||
        !plain.Create(size.width, size.height, {}, plainPath)) {
      GTEST_SKIP() << "no headless OpenGL 4.5 context";
    }
    for (uint32_t ms : kTimes) {
      const std::vector<uint8_t> expected = plain.Render(ms);
      const std::vector<uint8_t> actual = fast.Render(ms);
      ASSERT_EQ(actual.size(), expected.size());
      EXPECT_EQ(differingPixels(actual, expected), 0u)
          << size.width << "x" << size.height << " at " << ms << " ms";
    }
  }
}

}  // namespace
}  // namespace ruvo
