/*
 * Tests RetroScreen and its free drawing helpers. Covered are frames that depend only on time,
 * drawing kept inside the picture, star set-up from the random stream and star placement, the
 * scroll offset, scroller columns and shadow, glyph decoding and clipping, palette conversion and
 * bob of the picture, triangle filling (degenerate, edge, clipping and blending cases) and the
 * solid. Each fixture test first runs the initialisers and seeds the random generator with 1, so
 * Init draws the same numbers every time, and frees the screen's buffers afterwards.
 */
#include "scene/retro_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "retro_test_support.h"
#include "runtime/random.h"
#include "scene/retro_assets.h"

namespace ruvo {
namespace {

using retro_test::bytesOf;
using retro_test::filledPicture;
using retro_test::pixelAt;
using retro_test::Rgba;
using retro_test::wordOf;

// All four bytes 255: the colour the tests count as a text or star pixel.
constexpr uint32_t kWhite = 0xFFFFFFFFu;
// Fill value distinct from both white and zero, used to see which words a draw has changed.
constexpr uint32_t kSentinel = 0x5A5A5A5Au;

class RetroScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    retro_test::runRetroInitialisers();
    setRandomSeed(1);
  }
  // TearDown also runs after a failed ASSERT, so the buffers are freed on every path.
  void TearDown() override { screen.FreeBuffers(); }

  // The show's font and glyph table with a picture and a scroll text of the test's own.
  RetroArt artWith(const uint8_t* palette, const uint8_t* picture, const char* text) {
    // Starts from the show's art, so the font and glyph table stay real while the test supplies
    // the rest.
    RetroArt art = showRetroArt();
    art.palette = palette;
    art.picture = picture;
    art.scrollText = text;
    return art;
  }

  RetroScreen screen;
};

// The same time is rendered into a zero buffer and, after another time, into a sentinel-filled
// one. Equal results show that the frame depends only on the time, and also that every word is
// written, since the two buffers started different.
TEST_F(RetroScreenTest, RendersTheSameTimeIdenticallyWhateverCameBefore) {
  screen.Init();
  std::vector<uint32_t> first = filledPicture(0);
  std::vector<uint32_t> again = filledPicture(kSentinel);
  std::vector<uint32_t> between = filledPicture(0);
  screen.Render(first.data(), 12345);
  screen.Render(between.data(), 777);
  screen.Render(again.data(), 12345);
  EXPECT_EQ(first, again);
  EXPECT_NE(first, between);
}

// The drawing stays inside the 320 x 180 words at every time of the show and beyond, and every
// word ends with alpha 0 or 255.
TEST_F(RetroScreenTest, DrawsOnlyInsideThePictureWithAlphaZeroOr255) {
  screen.Init();
  // Sentinel guard words on both sides catch any write before or after the 320 x 180 picture.
  constexpr int32_t kGuardWords = 1024;
  std::vector<uint32_t> buffer(kRetroPixelCount + 2 * kGuardWords, kSentinel);
  uint32_t* pixels = buffer.data() + kGuardWords;
  // 232 sampled times from 0 to 39963 ms, reaching past the show's length.
  for (uint32_t t = 0; t <= 40000; t += 173) {
    screen.Render(pixels, t);
    for (int32_t i = 0; i < kGuardWords; ++i) {
      ASSERT_EQ(kSentinel, buffer[i]) << "before the picture at t=" << t;
      ASSERT_EQ(kSentinel, buffer[kGuardWords + kRetroPixelCount + i]) << "after it at t=" << t;
    }
    for (int32_t i = 0; i < kRetroPixelCount; ++i) {
      const uint8_t alpha = bytesOf(pixels[i]).a;
      ASSERT_TRUE(alpha == 0 || alpha == 255) << "t=" << t << " pixel " << i;
    }
  }
}

TEST_F(RetroScreenTest, InitDrawsADirectionAndThenAPhaseForEachStar) {
  screen.Init();
  // Init is expected to take exactly two random draws per star, the angle before the phase.
  // Replaying from seed 1 with randomRange counted as one step of the stream, and skipping the
  // remaining 2 * kRetroStarCount - 2 draws, must reach the same state.
  const uint32_t stateAfterInit = randomState();
  setRandomSeed(1);
  const float angle = randomRange(0.0f, 6.283f);
  const float phase = randomRange(0.0f, 1.0f);
  for (int32_t i = 2; i < 2 * kRetroStarCount; ++i) nextRandom();
  EXPECT_EQ(randomState(), stateAfterInit);
  // Star 0 gets the first angle: its X direction is the sine and its Y direction the cosine.
  EXPECT_FLOAT_EQ(std::sin(angle), retroStars[0].directionX);
  EXPECT_FLOAT_EQ(std::cos(angle), retroStars[0].directionY);
  // Exact equality: the phase comes from the same draw computed the same way.
  EXPECT_EQ(phase, retroStars[0].phase);
}

struct StarCase {
  float phase;
  uint32_t timeMs;
};

TEST(RetroStar, AtAWholePhaseSitsAtTheCentre) {
  // The fraction of a star's flight is its phase plus time / 2000 ms, taken modulo 1. Here 0.5 +
  // 1000 / 2000 = 1, 0.25 + 1500 / 2000 = 1, 0.75 + 2500 / 2000 = 2 and 0 + 6000 / 2000 = 3, so
  // each case is whole and lands at (160, 90), whatever the direction.
  const StarCase cases[] = {{0.0f, 0}, {0.5f, 1000}, {0.25f, 1500}, {0.75f, 2500}, {0.0f, 6000}};
  const float directions[][2] = {{1.0f, 0.0f}, {0.0f, -1.0f}, {0.6f, 0.8f}};
  for (const StarCase& c : cases) {
    for (const auto& d : directions) {
      SCOPED_TRACE(testing::Message() << c.phase << " at " << c.timeMs << " ms");
      int32_t x = -1, y = -1;
      EXPECT_TRUE(retroStarPixel({d[0], d[1], c.phase}, c.timeMs, x, y));
      EXPECT_EQ(160, x);
      EXPECT_EQ(90, y);
    }
  }
}

TEST(RetroStar, FliesOutOfThePictureJustBeforeItsPhaseWraps) {
  int32_t x = 0, y = 0;
  // Off the picture the function returns false but still reports the position, 359, which lies
  // past column 319.
  EXPECT_FALSE(retroStarPixel({1.0f, 0.0f, 0.5f}, 999, x, y));  // f = 0.9995: far right
  EXPECT_EQ(359, x);
  EXPECT_TRUE(retroStarPixel({1.0f, 0.0f, 0.5f}, 500, x, y));  // f = 0.75: 84 pixels out
  EXPECT_EQ(244, x);
  EXPECT_EQ(90, y);
}

TEST_F(RetroScreenTest, StarsAtAWholePhaseLightOnlyTheCentre) {
  screen.Init();
  // Every star gets the same direction and phase, so at a whole phase they all land on one pixel
  // and exactly one white word appears.
  for (RetroStar& star : retroStars) star = {0.6f, 0.8f, 0.25f};
  std::vector<uint32_t> pixels = filledPicture(0);
  screen.DrawStars(pixels.data(), 1500);
  EXPECT_EQ(kWhite, pixelAt(pixels, 160, 90));
  EXPECT_EQ(1, std::count(pixels.begin(), pixels.end(), kWhite));

  pixels = filledPicture(0);
  // At 1499 ms the fraction is 0.25 + 1499 / 2000 = 0.9995, so no star is drawn.
  screen.DrawStars(pixels.data(), 1499);  // all of them just off the bottom right
  EXPECT_EQ(0, std::count(pixels.begin(), pixels.end(), kWhite));
}

struct OffsetCase {
  uint32_t timeMs;
  int32_t offset;
};

TEST(RetroScroll, OffsetStartsOffTheRightEdgeAndMovesAPixelEvery30Ms) {
  // The offset is 320 minus whole 30 ms steps: 29 / 30 = 0 gives 320, 9600 / 30 = 320 gives 0, and
  // 30000 / 30 = 1000 gives -680.
  const OffsetCase cases[] = {{0, 320},  {29, 320}, {30, 319},     {59, 319},
                              {60, 318}, {9600, 0}, {30000, -680}, {30029, -680}};
  for (const OffsetCase& c : cases) {
    EXPECT_EQ(c.offset, retroScrollOffset(c.timeMs)) << c.timeMs;
  }
}

// The wave moves text pixels only up and down, so the text pixels of a screen column are those
// of the text column it shows, and a later text pixel always covers an earlier shadow.
std::vector<int32_t> whitePerColumn(const std::vector<uint32_t>& pixels) {
  std::vector<int32_t> counts(kRetroWidth, 0);
  // A screen column is found from the word index modulo the picture width.
  for (int32_t i = 0; i < kRetroPixelCount; ++i) counts[i % kRetroWidth] += pixels[i] == kWhite;
  return counts;
}

int32_t inkInTextColumn(const RetroScreen& screen, int32_t column) {
  int32_t ink = 0;
  for (int32_t r = 0; r < kRetroTextRows; ++r)
    ink += screen.textBitmap()[r * screen.textWidth() + column];
  return ink;
}

TEST_F(RetroScreenTest, ScrollerShowsNothingBefore30Ms) {
  screen.Init();
  for (uint32_t t : {0u, 1u, 29u}) {
    std::vector<uint32_t> pixels = filledPicture(kSentinel);
    // Before 30 ms the offset is 320, so the whole text lies past the right edge and no word may
    // change.
    screen.DrawScroller(pixels.data(), t);
    EXPECT_EQ(filledPicture(kSentinel), pixels) << t;
  }
}

TEST_F(RetroScreenTest, ScrollerColumnsShowTheirTextColumnsAndWrapAround) {
  screen.Init();
  const int32_t width = screen.textWidth();
  ASSERT_GT(width, kRetroWidth);
  // At 30000 ms the offset is -680, so x - offset runs up to 319 + 680 = 999, past the last text
  // column, and the modulo must wrap.
  ASSERT_LT(width, kRetroWidth + 680);  // so that 30 s shows the wrap
  for (uint32_t t : {30u, 4567u, 30000u}) {
    SCOPED_TRACE(t);
    const int32_t offset = retroScrollOffset(t);
    std::vector<uint32_t> pixels = filledPicture(0);
    screen.DrawScroller(pixels.data(), t);
    const std::vector<int32_t> white = whitePerColumn(pixels);
    for (int32_t x = 0; x < kRetroWidth; ++x) {
      // Columns left of the offset show nothing. At 30 ms the offset is 319, so only screen column
      // 319 shows text, and it shows text column 0.
      const int32_t expected = x < offset ? 0 : inkInTextColumn(screen, (x - offset) % width);
      ASSERT_EQ(expected, white[x]) << "screen column " << x;
    }
  }
}

TEST_F(RetroScreenTest, TextPixelsCastAShadowBelowRight) {
  screen.Init();
  std::vector<uint32_t> pixels = filledPicture(kSentinel);
  screen.DrawScroller(pixels.data(), 6000);
  int32_t shadows = 0;
  for (int32_t y = 0; y + 1 < kRetroHeight; ++y) {
    for (int32_t x = 0; x + 1 < kRetroWidth; ++x) {
      if (pixelAt(pixels, x, y) != kWhite) continue;
      const uint32_t below = pixelAt(pixels, x + 1, y + 1);
      // The neighbour below and to the right of a white pixel holds either its shadow (0) or a
      // later text pixel that covered it.
      EXPECT_TRUE(below == kWhite || below == 0) << x << "," << y;
      shadows += below == 0;
    }
  }
  EXPECT_GT(shadows, 0);
  // The top 120 rows keep the sentinel: no shadow lands there.
  EXPECT_EQ(0, std::count(pixels.begin(), pixels.begin() + 120 * kRetroWidth, 0u));
}

TEST_F(RetroScreenTest, DecodesGlyphRecordsWithSignedOffsets) {
  screen.Init();
  // One glyph for each code from 32 to 127, so a character's glyph is at code - 32.
  ASSERT_EQ(96, screen.glyphCount());
  const RetroGlyph& j = screen.glyphs()['j' - 32];
  EXPECT_EQ(51, j.column);
  EXPECT_EQ(0, j.row);
  EXPECT_EQ(3, j.width);
  EXPECT_EQ(10, j.height);
  // The offsets come out negative, so they are decoded as signed values.
  EXPECT_EQ(-1, j.xOffset);
  EXPECT_EQ(6, j.yOffset);
  EXPECT_EQ(3, j.advance);
  const RetroGlyph& space = screen.glyphs()[0];
  EXPECT_EQ(-1, space.xOffset);
  EXPECT_EQ(15, space.yOffset);
  EXPECT_EQ(2, space.advance);
}

// "j" reaches one column left of its pen. At the start of the text that column does not exist:
// its ink is dropped rather than written into the end of the row above.
TEST_F(RetroScreenTest, GlyphReachingLeftOfTheFirstColumnIsClipped) {
  // A zero palette and a fully transparent picture, so the test depends only on the text "jA".
  std::vector<uint8_t> palette(1024, 0), picture(160 * 80, kRetroTransparentIndex);
  screen.Init(artWith(palette.data(), picture.data(), "jA"));
  const int32_t width = screen.textWidth();
  // "j" advances 3 and "A" advances 6.
  ASSERT_EQ(3 + 6, width);
  const uint8_t* text = screen.textBitmap();
  for (int32_t r = 0; r < kRetroTextRows; ++r) {
    EXPECT_EQ(0, text[r * width + width - 1]) << "row " << r;  // "A" leaves its last column blank
  }
  // The hook of "j" (its art row 8, text row 14) has ink in its first and last columns; only
  // the last one, at text column 1, is drawn.
  int32_t hookInk = 0;
  // The whole row is summed, so ink at any other column of row 14 would be counted. Ink written at
  // column -1 would instead land in the last column of row 13, which the check above requires to
  // be blank.
  for (int32_t x = 0; x < width; ++x) hookInk += text[14 * width + x];
  EXPECT_EQ(1, hookInk);
  EXPECT_EQ(1, text[14 * width + 1]);
}

class RetroPictureTest : public RetroScreenTest {
 protected:
  void SetUp() override {
    RetroScreenTest::SetUp();
    // Each index gets three distinct bytes, so the output shows which entry was used and in what
    // byte order.
    setEntry(0, 7, 8, 9);
    setEntry(17, 1, 2, 3);
    setEntry(255, 4, 5, 6);
    setEntry(kRetroTransparentIndex, 10, 11, 12);
    // Apart from these three pixels, the picture is transparent.
    picture[0] = 17;  // first stored row is the bottom one
    picture[1] = 255;
    picture[79 * 160 + 159] = 0;
    screen.Init(artWith(palette.data(), picture.data(), "A"));
  }
  // A palette entry takes four bytes, blue, green, then red; the fourth stays zero.
  void setEntry(int32_t index, uint8_t blue, uint8_t green, uint8_t red) {
    palette[4 * index] = blue;
    palette[4 * index + 1] = green;
    palette[4 * index + 2] = red;
  }

  std::vector<uint8_t> palette = std::vector<uint8_t>(1024, 0);
  std::vector<uint8_t> picture = std::vector<uint8_t>(160 * 80, kRetroTransparentIndex);
};

TEST_F(RetroPictureTest, SwapsEveryPaletteEntryButTheLastAndSkipsTheTransparentIndex) {
  std::vector<uint32_t> pixels = filledPicture(kSentinel);
  screen.DrawPicture(pixels.data(), 0);  // no bob at time 0: the picture's top row is 13
  // The 160 x 80 picture sits at columns 80 to 239, and at time 0 its top row is 13, so the first
  // stored row lands on row 13 + 79 = 92. Index 17 comes out with its three bytes in reverse of
  // the stored blue, green, red order.
  EXPECT_EQ((Rgba{3, 2, 1, 0}), bytesOf(pixelAt(pixels, 80, 92)));
  EXPECT_EQ((Rgba{4, 5, 6, 0}), bytesOf(pixelAt(pixels, 81, 92)));  // stored order kept
  // The last stored byte, index 0, is the top-right corner, at column 80 + 159 = 239 and row 13.
  EXPECT_EQ((Rgba{9, 8, 7, 0}), bytesOf(pixelAt(pixels, 239, 13)));
  // Exactly three words change: transparent pixels leave the sentinel in place.
  EXPECT_EQ(kRetroPixelCount - 3, std::count(pixels.begin(), pixels.end(), kSentinel));
}

struct BobCase {
  uint32_t timeMs;
  int32_t bottomRow;  // where the first stored row lands
};

TEST_F(RetroPictureTest, BobsBetweenSixRowsUpAndSixRowsDown) {
  // The same stored pixel is followed over time: five rows lower at 334 ms, back at 92 at 668 ms,
  // and six rows higher at 1002 ms.
  const BobCase cases[] = {{0, 92}, {334, 97}, {668, 92}, {1002, 86}};
  for (const BobCase& c : cases) {
    std::vector<uint32_t> pixels = filledPicture(kSentinel);
    screen.DrawPicture(pixels.data(), c.timeMs);
    EXPECT_EQ((Rgba{3, 2, 1, 0}), bytesOf(pixelAt(pixels, 80, c.bottomRow))) << c.timeMs;
  }
}

struct TriangleCase {
  const char* name;
  Vec3 a, b, c;
};

TEST(RetroTriangle, DegenerateTrianglesLeaveEveryPixelUnchanged) {
  // Zero-area triangles, including lines that run exactly through pixel centres, must fill
  // nothing.
  const TriangleCase cases[] = {
      {"point", {100.5f, 50.5f, 0}, {100.5f, 50.5f, 0}, {100.5f, 50.5f, 0}},
      {"diagonal", {10, 10, 0}, {50, 50, 0}, {30, 30, 0}},
      {"row of centres", {10.5f, 20.5f, 0}, {60.5f, 20.5f, 0}, {30.5f, 20.5f, 0}},
      {"column of centres", {20.5f, 10.5f, 0}, {20.5f, 90.5f, 0}, {20.5f, 40.5f, 0}},
  };
  const uint8_t colour[4] = {255, 255, 255, 200};
  for (const TriangleCase& c : cases) {
    std::vector<uint32_t> pixels = filledPicture(kSentinel);
    fillRetroTriangle(pixels.data(), c.a, c.b, c.c, colour);
    EXPECT_EQ(filledPicture(kSentinel), pixels) << c.name;
  }
}

TEST(RetroTriangle, CentresOnAnEdgeStayOutsideAndEitherWindingFills) {
  const uint8_t colour[4] = {255, 255, 255, 200};
  // Pixel (x, y) has its centre at (x + 0.5, y + 0.5), so all three edges run through pixel
  // centres. Filling the triangle with its corners in either order must give the same pixels.
  const Vec3 a = {10.5f, 10.5f, 0}, b = {20.5f, 10.5f, 0}, c = {10.5f, 20.5f, 0};
  std::vector<uint32_t> clockwise = filledPicture(0), counter = filledPicture(0);
  fillRetroTriangle(clockwise.data(), a, b, c, colour);
  fillRetroTriangle(counter.data(), a, c, b, colour);
  EXPECT_EQ(clockwise, counter);
  EXPECT_EQ(0u, pixelAt(clockwise, 15, 10));  // on the top edge
  EXPECT_EQ(0u, pixelAt(clockwise, 10, 15));  // on the left edge
  EXPECT_EQ(0u, pixelAt(clockwise, 15, 15));  // on the long edge
  // Column 11 is filled from row 11 to 18, and each column to the right has one row fewer.
  EXPECT_NE(0u, pixelAt(clockwise, 11, 11));
  EXPECT_NE(0u, pixelAt(clockwise, 14, 15));
  // Inside: 1 + 2 + ... + 8 centres between the three edges.
  EXPECT_EQ(36, std::count_if(clockwise.begin(), clockwise.end(), [](uint32_t p) { return p; }));
}

TEST(RetroTriangle, TrianglesOutsideThePictureDrawNothing) {
  const uint8_t colour[4] = {255, 255, 255, 200};
  // Each triangle lies wholly beyond one edge of the 320 x 180 picture, or has a NaN coordinate.
  const TriangleCase cases[] = {
      {"left", {-30, 10, 0}, {-5, 40, 0}, {-20, 80, 0}},
      {"right", {330, 10, 0}, {400, 40, 0}, {350, 80, 0}},
      {"above", {10, -30, 0}, {40, -5, 0}, {80, -20, 0}},
      {"below", {10, 190, 0}, {40, 250, 0}, {80, 185, 0}},
      {"not a number", {NAN, 10, 0}, {40, 40, 0}, {80, 20, 0}},
      // Beyond the range of 32-bit integers: the box must not wrap round into the picture.
      {"far left", {-3e9f, 10, 0}, {-4e9f, 40, 0}, {-3.5e9f, 80, 0}},
      {"far right", {3e9f, 10, 0}, {4e9f, 40, 0}, {3.5e9f, 80, 0}},
      {"far above", {10, -3e9f, 0}, {40, -4e9f, 0}, {80, -3.5e9f, 0}},
      {"far below", {10, 3e9f, 0}, {40, 4e9f, 0}, {80, 3.5e9f, 0}},
  };
  for (const TriangleCase& c : cases) {
    std::vector<uint32_t> pixels = filledPicture(kSentinel);
    fillRetroTriangle(pixels.data(), c.a, c.b, c.c, colour);
    EXPECT_EQ(filledPicture(kSentinel), pixels) << c.name;
  }
}

TEST(RetroTriangle, ClipsAtThePictureEdges) {
  const uint8_t colour[4] = {0, 192, 220, 200};
  std::vector<uint32_t> pixels = filledPicture(0);
  // This triangle covers the whole picture, so every word, the two far corners included, must be
  // filled.
  fillRetroTriangle(pixels.data(), {-100, -100, 0}, {1000, -100, 0}, {-100, 1000, 0}, colour);
  EXPECT_NE(0u, pixelAt(pixels, 0, 0));
  EXPECT_NE(0u, pixelAt(pixels, 319, 179));
  EXPECT_EQ(0, std::count(pixels.begin(), pixels.end(), 0u));
}

struct BlendCase {
  Rgba colour, before, after;
};

TEST(RetroTriangle, BlendsWithAlphaOver256AndMakesThePixelOpaque) {
  // Each expected channel equals colour * alpha / 256 plus old * (255 - alpha) / 256, with each
  // product truncated. For example, 255 * 200 / 256 = 199 and 255 * 55 / 256 = 54 give 253. Alpha
  // becomes 255 whatever it was before.
  const BlendCase cases[] = {
      {{255, 255, 255, 200}, {255, 255, 255, 255}, {253, 253, 253, 255}},
      {{0, 192, 220, 200}, {255, 255, 255, 0}, {54, 204, 225, 255}},
      {{255, 255, 255, 200}, {0, 0, 0, 0}, {199, 199, 199, 255}},
      {{0, 192, 220, 200}, {100, 50, 10, 0}, {21, 160, 173, 255}},
  };
  for (const BlendCase& c : cases) {
    std::vector<uint32_t> pixels = filledPicture(wordOf(c.before));
    const uint8_t colour[4] = {c.colour.r, c.colour.g, c.colour.b, c.colour.a};
    fillRetroTriangle(pixels.data(), {40, 40, 0}, {60, 40, 0}, {40, 60, 0}, colour);
    // (45, 45) lies well inside the triangle, whose legs are 20 pixels long.
    const Rgba got = bytesOf(pixelAt(pixels, 45, 45));
    EXPECT_EQ(c.after, got) << int(got.r) << " " << int(got.g) << " " << int(got.b) << " "
                            << int(got.a);
  }
}

// The solid turns about the centre column of the picture and stays in its middle.
TEST_F(RetroScreenTest, SolidIsDrawnOpaqueAroundThePictureCentre) {
  screen.Init();
  for (uint32_t t : {0u, 2000u, 11111u}) {
    std::vector<uint32_t> pixels = filledPicture(0);
    // Three times that show the solid at different angles.
    screen.DrawSolid(pixels.data(), t);
    int32_t count = 0, minX = kRetroWidth, maxX = -1;
    for (int32_t i = 0; i < kRetroPixelCount; ++i) {
      if (!pixels[i]) continue;
      EXPECT_EQ(255, bytesOf(pixels[i]).a);
      ++count;
      minX = std::min(minX, i % kRetroWidth);
      maxX = std::max(maxX, i % kRetroWidth);
    }
    // More than 2000 filled pixels, all between columns 101 and 219, on either side of the centre
    // column 160.
    EXPECT_GT(count, 2000) << t;
    EXPECT_GT(minX, 100) << t;
    EXPECT_LT(maxX, 220) << t;
  }
}

}  // namespace
}  // namespace ruvo
