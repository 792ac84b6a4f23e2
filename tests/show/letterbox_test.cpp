/*
 * Checks, over a table of screen sizes, the 16:9 render size chosen for each screen.
 */
#include "show/letterbox.h"

#include <gtest/gtest.h>

namespace ruvo {
namespace {

TEST(Letterbox, LargestSixteenByNineRectangle) {
  const struct {
    int32_t width, height, renderWidth, renderHeight;
  } cases[] = {
      {1920, 1080, 1920, 1079}, {3840, 2160, 3840, 2159}, {1280, 720, 1280, 719},
      {1280, 1024, 1280, 719},  {1024, 768, 1024, 575},   {1680, 1050, 1680, 944},
      {2560, 1080, 1920, 1080}, {3440, 1440, 2560, 1440}, {1366, 768, 1365, 768},
  };
  // A wide screen keeps its full height, e.g. 2560x1080 gives 1080*16/9 = 1920 wide; a tall one
  // keeps its width, e.g. 1280x1024 gives 1280x719.
  for (const auto& c : cases) {
    const RenderSize size = letterboxRenderSize(c.width, c.height);
    EXPECT_EQ(size.width, c.renderWidth) << c.width << "x" << c.height;
    EXPECT_EQ(size.height, c.renderHeight) << c.width << "x" << c.height;
  }
}

}  // namespace
}  // namespace ruvo
