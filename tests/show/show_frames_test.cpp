// Whole frames of the show through the real pipeline on the headless OpenGL device, at small
// sizes: what the time line says must be on screen at each moment, the letterbox bars, the
// placements of the moving objects in the voxel volume. (That the same call of the capture tool
// gives the same bytes is checked on the tool itself: tests/show/CMakeLists.txt.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "show/headless_show.h"

namespace ruvo {
namespace {

struct Rgb {
  int r, g, b;
};

struct Frame {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> pixels;  // RGBA rows, top first

  Rgb at(uint32_t x, uint32_t y) const {
    const uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
    return {p[0], p[1], p[2]};
  }
  bool blackRect(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) const {
    for (uint32_t y = y0; y < y1; ++y) {
      for (uint32_t x = x0; x < x1; ++x) {
        const Rgb c = at(x, y);
        if (c.r || c.g || c.b) return false;
      }
    }
    return true;
  }
  // The sum of every channel over a rectangle.
  double sum(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) const {
    double total = 0;
    for (uint32_t y = y0; y < y1; ++y) {
      for (uint32_t x = x0; x < x1; ++x) {
        const Rgb c = at(x, y);
        total += c.r + c.g + c.b;
      }
    }
    return total;
  }
  double sum() const { return sum(0, 0, width, height); }
};

bool hasGl() {
  static const bool available = [] {
    GraphicsDevice probe;
    const bool made = probe.CreateHeadless(16, 16);
    probe.Destroy();
    return made;
  }();
  return available;
}

// One show per size and source set, made once and kept for the whole test program.
HeadlessShow& showOf(uint32_t width, uint32_t height,
                     std::optional<ShowShader> broken = std::nullopt) {
  struct Made {
    uint32_t width, height;
    std::optional<ShowShader> broken;
    std::unique_ptr<HeadlessShow> show;
  };
  static std::vector<Made> made;
  for (Made& m : made) {
    if (m.width == width && m.height == height && m.broken == broken) return *m.show;
  }
  auto show = std::make_unique<HeadlessShow>();
  ShaderSourceLookup sources;
  if (broken) {
    // That one shader does not compile; every other one is the show's own.
    sources = [broken](ShowShader shader) {
      if (shader == broken) return ShaderSourceText{"this is not HLSL", -1};
      return embeddedShaderSource(shader);
    };
  }
  EXPECT_TRUE(show->Create(width, height, sources));
  made.push_back({width, height, broken, std::move(show)});
  return *made.back().show;
}

Frame render(HeadlessShow& show, uint32_t ms) {
  Frame frame;
  frame.width = show.Width();
  frame.height = show.Height();
  frame.pixels = show.Render(ms);
  EXPECT_EQ(frame.pixels.size(), static_cast<size_t>(frame.width) * frame.height * 4);
  return frame;
}

class ShowFrames : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!hasGl()) GTEST_SKIP() << "no headless OpenGL 4.5 context";
  }
  // 16:9: the offscreen picture is 320 x 179, half a line of black above and below.
  HeadlessShow& show() { return showOf(320, 180); }
};

TEST_F(ShowFrames, BlackAtClockZero) {
  const Frame frame = render(show(), 0);
  EXPECT_TRUE(frame.blackRect(0, 0, frame.width, frame.height));
}

// The picture is uploaded to an sRGB texture and written to a linear back buffer.
int srgbToLinearByte(int value) {
  const double c = value / 255.0;
  const double linear = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  return static_cast<int>(std::lround(linear * 255.0));
}

// The share of the picture's lit pixels that the letterbox shows as they are in the retro picture
// at `ms`, stretched with hard edges.
double retroCoverage(HeadlessShow& show, const Frame& frame, uint32_t ms) {
  std::vector<uint32_t> picture(kRetroPixelCount);
  show.Assets().RetroScreen.Render(picture.data(), ms);
  const double top = (frame.height - static_cast<double>(show.Assets().RenderHeight)) / 2;
  uint32_t matching = 0, total = 0;
  for (uint32_t y = 1; y + 1 < frame.height; ++y) {
    for (uint32_t x = 0; x < frame.width; ++x) {
      const double u = (x + 0.5) / frame.width;
      const double v = (y + 0.5 - top) / show.Assets().RenderHeight;
      const int column = std::min(static_cast<int>(u * kRetroWidth), kRetroWidth - 1);
      const int row = std::min(static_cast<int>(v * kRetroHeight), kRetroHeight - 1);
      uint8_t texel[4];
      std::memcpy(texel, &picture[static_cast<size_t>(row) * kRetroWidth + column], 4);
      const Rgb want = {srgbToLinearByte(texel[0]), srgbToLinearByte(texel[1]),
                        srgbToLinearByte(texel[2])};
      // Only the picture's visible parts: its black background matches any dark scene.
      if (std::max({want.r, want.g, want.b}) < 40) continue;
      const Rgb c = frame.at(x, y);
      const bool same =
          std::abs(c.r - want.r) <= 2 && std::abs(c.g - want.g) <= 2 && std::abs(c.b - want.b) <= 2;
      matching += same;
      ++total;
    }
  }
  return static_cast<double>(matching) / total;
}

TEST_F(ShowFrames, RetroPictureCoversTheFrameUntilFiveSecondsAndIsGoneBySeven) {
  for (uint32_t ms : {1500u, 3000u, 5000u}) {
    const Frame frame = render(show(), ms);
    EXPECT_GT(retroCoverage(show(), frame, ms), 0.97) << ms;
  }
  // From 7 s on the scene shows; its large screen still carries the picture, dimmed.
  const Frame revealed = render(show(), 7000);
  EXPECT_LT(retroCoverage(show(), revealed, 7000), 0.2);
}

bool isNeon(const Rgb& c) {
  const int high = std::max({c.r, c.g, c.b});
  const int low = std::min({c.r, c.g, c.b});
  return high >= 200 && high - low >= 120;
}

TEST_F(ShowFrames, SceneDuringTheCameraMoveHasNeonScreensAndClouds) {
  const Frame frame = render(show(), 20000);
  uint32_t neonPixels = 0;
  for (uint32_t y = 0; y < frame.height; ++y) {
    for (uint32_t x = 0; x < frame.width; ++x) neonPixels += isNeon(frame.at(x, y));
  }
  EXPECT_GT(neonPixels, frame.width * frame.height / 200) << "saturated, bright signs";

  // Without the screen program the small screen's picture and the large one's are missing.
  const Frame noScreens = render(showOf(320, 180, ShowShader::ScreenProgram), 20000);
  EXPECT_GT(std::abs(frame.sum() - noScreens.sum()), frame.width * frame.height * 0.5);
  // The clouds add white over the scene: without them the frame is darker.
  const Frame noClouds = render(showOf(320, 180, ShowShader::CloudProgram), 20000);
  EXPECT_GT(frame.sum(), noClouds.sum() * 1.02);
}

// A program that does not compile leaves its passes empty; the others still draw.
TEST_F(ShowFrames, AProgramThatDoesNotCompileLeavesOnlyItsPassEmpty) {
  HeadlessShow& broken = showOf(320, 180, ShowShader::LitProgram);
  const Frame scene = render(broken, 12000);
  const Frame title = render(broken, 26000);
  EXPECT_GT(scene.sum(), 0.0) << "screens, clouds and post chain still draw";
  EXPECT_EQ(title.pixels, render(show(), 26000).pixels) << "the title needs no lit program";
}

// The letterbox rectangle is centred; the bars stay the exact black of the cleared back buffer.
TEST_F(ShowFrames, BlackBarsAroundTheSixteenByNineRectangle) {
  {
    // 4:3, 160 x 120: the picture is 160 x 89, rows 15.5 to 104.5.
    const Frame frame = render(showOf(160, 120), 12000);
    EXPECT_TRUE(frame.blackRect(0, 0, 160, 15));
    EXPECT_TRUE(frame.blackRect(0, 105, 160, 120));
    for (uint32_t y = 16; y < 104; ++y) EXPECT_GT(frame.sum(0, y, 160, y + 1), 0.0) << y;
  }
  {
    // 21:9, 210 x 90: the picture is 160 x 90, columns 25 to 185.
    const Frame frame = render(showOf(210, 90), 12000);
    EXPECT_TRUE(frame.blackRect(0, 0, 25, 90));
    EXPECT_TRUE(frame.blackRect(185, 0, 210, 90));
    for (uint32_t x = 25; x < 185; ++x) EXPECT_GT(frame.sum(x, 0, x + 1, 90), 0.0) << x;
  }
}

Rgb dominantGlow(const Frame& frame) {
  // The average colour of the dim halo pixels around the text.
  double r = 0, g = 0, b = 0;
  for (uint32_t y = 0; y < frame.height; ++y) {
    for (uint32_t x = 0; x < frame.width; ++x) {
      const Rgb c = frame.at(x, y);
      const int high = std::max({c.r, c.g, c.b});
      if (high > 4 && high < 100) {
        r += c.r;
        g += c.g;
        b += c.b;
      }
    }
  }
  return {static_cast<int>(r), static_cast<int>(g), static_cast<int>(b)};
}

TEST_F(ShowFrames, TitleBandWithCyanGlowFadesBetween26And29Seconds) {
  const Frame first = render(show(), 24001);
  const uint32_t w = first.width, h = first.height;
  // A band across the middle; nothing in the top and bottom quarters.
  EXPECT_GT(first.sum(0, h * 2 / 5, w, h * 3 / 5), 0.0);
  EXPECT_LT(first.sum(0, 0, w, h / 4), 1.0);
  EXPECT_LT(first.sum(0, h * 3 / 4, w, h), 1.0);
  const Rgb glow = dominantGlow(first);
  EXPECT_GT(glow.g, glow.r * 1.3) << "green and blue of the halo are doubled";
  EXPECT_GT(glow.b, glow.r * 1.3);

  const double bright = render(show(), 26000).sum();
  const double half = render(show(), 27500).sum();
  // The text shrinks a little as the zoom runs, so before 26 s the sum only stays close.
  EXPECT_NEAR(render(show(), 25000).sum() / bright, 1.0, 0.15);
  EXPECT_GT(half / bright, 0.35);
  EXPECT_LT(half / bright, 0.65);
  EXPECT_EQ(render(show(), 29000).sum(), 0.0);
  EXPECT_EQ(render(show(), 29999).sum(), 0.0);
}

// ---- moving objects in the voxel volume ----

class VoxelVolume {
 public:
  explicit VoxelVolume(HeadlessShow& show) : texels_(size_t{128} * 128 * 128) {
    Texture3D& volume = *show.Assets().DynamicVoxels;
    show.Device().MakeCurrent();
    EXPECT_TRUE(show.Device().GetContext()->ReadBack(volume.GetResource(), 0, texels_.data(),
                                                     static_cast<uint32_t>(texels_.size() * 4)));
  }
  // Any opaque voxel within `radius` cells of the world position.
  bool OccupiedNear(const Vec3& p, int radius = 3) const {
    const int cx = static_cast<int>((p.x + 3.0f) / 6.0f * 128);
    const int cy = static_cast<int>((p.y + 3.0f) / 6.0f * 128);
    const int cz = static_cast<int>((0.5f - p.z / 6.0f) * 128);
    for (int z = cz - radius; z <= cz + radius; ++z) {
      for (int y = cy - radius; y <= cy + radius; ++y) {
        for (int x = cx - radius; x <= cx + radius; ++x) {
          if (x < 0 || y < 0 || z < 0 || x > 127 || y > 127 || z > 127) continue;
          if (texels_[(static_cast<size_t>(z) * 128 + y) * 128 + x] >> 24) return true;
        }
      }
    }
    return false;
  }

 private:
  std::vector<uint32_t> texels_;
};

TEST_F(ShowFrames, MovingObjectsStandAtTheirStartMiddleAndEndPlacements) {
  HeadlessShow& small = showOf(160, 90);
  const Vec3 object1Start = {1, 0.32f, 0.83f}, object1Middle = {1, 0.32f, -0.585f},
             object1End = {1, 0.32f, -2};
  const Vec3 object2Start = {1.03f, -0.37f, 0.16f};
  const Vec3 object0End = {0.54f, 0, 1.2f};

  small.DrawFrame(7000);  // objects 1 and 2 wait at their start, object 0 far outside the box
  const VoxelVolume start(small);
  EXPECT_TRUE(start.OccupiedNear(object1Start));
  EXPECT_TRUE(start.OccupiedNear(object2Start));
  EXPECT_FALSE(start.OccupiedNear(object1Middle));
  EXPECT_FALSE(start.OccupiedNear(object0End));

  small.DrawFrame(23200);  // object 1 half-way, object 2 gone far behind, object 0 arrived
  const VoxelVolume middle(small);
  EXPECT_TRUE(middle.OccupiedNear(object1Middle));
  EXPECT_FALSE(middle.OccupiedNear(object1Start));
  EXPECT_FALSE(middle.OccupiedNear(object2Start));
  EXPECT_TRUE(middle.OccupiedNear(object0End));

  small.DrawFrame(24000);  // every object at its end
  const VoxelVolume end(small);
  EXPECT_TRUE(end.OccupiedNear(object1End));
  EXPECT_FALSE(end.OccupiedNear(object1Middle));
  EXPECT_TRUE(end.OccupiedNear(object0End));
}

}  // namespace
}  // namespace ruvo
