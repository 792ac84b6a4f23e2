#include <gtest/gtest.h>

#include "runtime/entry.h"
#include "scene/retro_assets.h"
#include "scene/retro_screen.h"
#include "show/run_show.h"

namespace ruvo {
namespace {

void expectVec3(float x, float y, float z, const Vec3& v) {
  EXPECT_EQ(x, v.x);
  EXPECT_EQ(y, v.y);
  EXPECT_EQ(z, v.z);
}

// The process entry runs the show's table, not the retro screen's set-up functions one by one:
// a slot missing from the table leaves the screen drawing from zeros or from a null font.
TEST(ShowInitialisers, TableSetsUpEveryConstantOfTheRetroScreen) {
  retroFontPixels = nullptr;
  for (Vec3& v : retroSolidVertices) v = {9.0f, 9.0f, 9.0f};
  retroSolidTriangleCount = 0;
  retroCameraEye = retroCameraTarget = retroCameraUp = {9.0f, 9.0f, 9.0f};
  for (RetroStar& star : retroStars) star = {1.0f, 2.0f, 3.0f};

  runInitialisers(initialiserTable, initialiserTable + initialiserCount);

  EXPECT_EQ(retroFontFile + readBitmapWord(retroFontFile + kBitmapPixelOffsetField),
            retroFontPixels);
  EXPECT_EQ(-0.5f, retroSolidVertices[0].x);
  EXPECT_EQ(0.5f, retroSolidVertices[6].z);
  EXPECT_EQ(0.8f, retroSolidVertices[13].y);
  EXPECT_EQ(24, retroSolidTriangleCount);
  expectVec3(0.0f, 0.0f, -20.0f, retroCameraEye);
  expectVec3(0.0f, 3.0f, 0.0f, retroCameraTarget);
  expectVec3(0.0f, 1.0f, 0.0f, retroCameraUp);
  for (const RetroStar& star : retroStars) {
    EXPECT_EQ(0.0f, star.directionX);
    EXPECT_EQ(0.0f, star.directionY);
    EXPECT_EQ(0.0f, star.phase);
  }
}

}  // namespace
}  // namespace ruvo
