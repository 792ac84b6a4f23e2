#include "scene/retro_assets.h"

#include <gtest/gtest.h>

#include <cstring>

#include "retro_test_support.h"
#include "runtime/vector_kit.h"
#include "scene/retro_screen.h"

namespace ruvo {
namespace {

uint16_t readHalf(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] | bytes[1] << 8); }

const uint8_t* glyphRecord(char code) {
  return retroGlyphTable.records + (code - 32) * kRetroGlyphRecordBytes;
}

bool fontInk(int32_t column, int32_t rowFromTop) {
  const uint8_t* pixels = bitmapPixels(retroFontFile);
  const uint8_t byte = pixels[(15 - rowFromTop) * kRetroFontRowBytes + column / 8];
  return byte & (0x80 >> (column % 8));
}

struct TellingRow {
  char code;
  uint8_t bytes[5];
};

TEST(RetroFont, TellingGlyphRecordsHaveTheirExactBytes) {
  const TellingRow rows[] = {
      {' ', {19, 12, 0x31, 0xFF, 0xF2}},  // 3 x 1, offset -1, y offset 15, advance 2
      {'A', {195, 0, 0x58, 0x00, 0x46}},  // 5 x 8, y offset 4, advance 6
      {'j', {51, 0, 0x3A, 0xFF, 0x63}},   // 3 x 10, offset -1, y offset 6, advance 3
      {'M', {80, 0, 0x88, 0x00, 0x49}},   // 8 x 8, y offset 4, advance 9
  };
  for (const TellingRow& row : rows) {
    SCOPED_TRACE(row.code);
    EXPECT_EQ(0, std::memcmp(glyphRecord(row.code), row.bytes, 5));
  }
  EXPECT_EQ(480u, retroGlyphTable.length);
}

struct Box {
  int32_t column, row, width, height;
};

Box boxOf(int32_t index) {
  const uint8_t* r = retroGlyphTable.records + index * kRetroGlyphRecordBytes;
  return {r[0], r[1], r[2] >> 4, r[2] & 15};
}

// A glyph box reaching past the bitmap reads foreign bytes; overlapping boxes pick up each
// other's ink; a glyph lower than the line is cut off.
TEST(RetroFont, GlyphBoxesStayInsideTheBitmapAndTheLineWithoutOverlapping) {
  for (int32_t i = 0; i < kRetroGlyphCount; ++i) {
    SCOPED_TRACE(i + 32);
    const Box box = boxOf(i);
    const uint8_t* r = retroGlyphTable.records + i * kRetroGlyphRecordBytes;
    EXPECT_GE(box.width, 1);
    EXPECT_GE(box.height, 1);
    EXPECT_LE(box.column + box.width, kRetroFontWidth);
    EXPECT_LE(box.row + box.height, kRetroFontHeight);
    EXPECT_LE((r[4] >> 4) + box.height, kRetroTextRows);
    for (int32_t j = 0; j < i; ++j) {
      const Box other = boxOf(j);
      const bool apart = box.column + box.width <= other.column ||
                         other.column + other.width <= box.column ||
                         box.row + box.height <= other.row || other.row + other.height <= box.row;
      EXPECT_TRUE(apart) << "overlaps glyph " << j + 32;
    }
  }
}

TEST(RetroFont, SpaceIsBlankAndLettersHaveInk) {
  const char* samples = " AMjz0~";
  for (const char* c = samples; *c; ++c) {
    SCOPED_TRACE(*c);
    const Box box = boxOf(*c - 32);
    int32_t ink = 0;
    for (int32_t y = 0; y < box.height; ++y) {
      for (int32_t x = 0; x < box.width; ++x) ink += fontInk(box.column + x, box.row + y);
    }
    if (*c == ' ') {
      EXPECT_EQ(0, ink);
    } else {
      EXPECT_GT(ink, 0);
    }
  }
}

// The font initialiser finds the pixels through byte 10 of the file header, so the header must
// say where they are, and they must end with the file.
TEST(RetroFont, FileIsAOneBitBottomUpBitmap) {
  const uint8_t* file = retroFontFile;
  EXPECT_EQ('B', file[0]);
  EXPECT_EQ('M', file[1]);
  EXPECT_EQ(retroFontFileSize, readBitmapWord(file + 2));
  EXPECT_EQ(256u, readBitmapWord(file + 18));
  EXPECT_EQ(16u, readBitmapWord(file + 22));  // positive height: bottom row first
  EXPECT_EQ(1, readHalf(file + 28));
  EXPECT_EQ(retroFontFileSize, readBitmapWord(file + 10) + 16u * 32u);
}

TEST(RetroPicture, FileIsAnEightBitBitmapWithAFullPalette) {
  const uint8_t* file = retroPictureFile;
  EXPECT_EQ('B', file[0]);
  EXPECT_EQ('M', file[1]);
  EXPECT_EQ(160u, readBitmapWord(file + 18));
  EXPECT_EQ(80u, readBitmapWord(file + 22));
  EXPECT_EQ(8, readHalf(file + 28));
  EXPECT_EQ(54 + 1024, bitmapPixels(file) - file);
  EXPECT_EQ(54, bitmapPalette(file) - file);
  EXPECT_EQ(retroPictureFileSize, 54u + 1024u + 160u * 80u);
}

// The last palette entry is not turned into a pixel word like the others, so art that used it
// would show with red and blue exchanged. The transparent index must be used, or the logo would
// be a solid block.
TEST(RetroPicture, UsesTheTransparentIndexAndNeverTheLastEntry) {
  const uint8_t* pixels = bitmapPixels(retroPictureFile);
  int32_t transparent = 0, last = 0;
  for (int32_t i = 0; i < 160 * 80; ++i) {
    transparent += pixels[i] == kRetroTransparentIndex;
    last += pixels[i] == 255;
  }
  EXPECT_GT(transparent, 0);
  EXPECT_LT(transparent, 160 * 80);
  EXPECT_EQ(0, last);
}

TEST(RetroScrollText, Has166CharactersInTheFontsRange) {
  ASSERT_EQ(kRetroScrollTextLength, static_cast<int32_t>(std::strlen(retroScrollText)));
  for (const char* c = retroScrollText; *c; ++c) {
    EXPECT_GE(static_cast<uint8_t>(*c), 32) << c - retroScrollText;
    EXPECT_LE(static_cast<uint8_t>(*c), 127) << c - retroScrollText;
  }
}

TEST(RetroInitialisers, SetUpTheConstantDataOfTheScreen) {
  retroStars[7] = {1.0f, 2.0f, 3.0f};  // left over from an earlier set-up
  retro_test::runRetroInitialisers();

  EXPECT_EQ(retroFontFile + readBitmapWord(retroFontFile + 10), retroFontPixels);
  EXPECT_EQ(24, retroSolidTriangleCount);
  const Vec3 expected[kRetroSolidVertexCount] = {
      {-0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, -0.5f}, {-0.5f, 0.5f, -0.5f},
      {-0.5f, -0.5f, 0.5f},  {0.5f, -0.5f, 0.5f},  {0.5f, 0.5f, 0.5f},  {-0.5f, 0.5f, 0.5f},
      {0.0f, 0.0f, -0.8f},   {0.8f, 0.0f, 0.0f},   {0.0f, 0.0f, 0.8f},  {-0.8f, 0.0f, 0.0f},
      {0.0f, -0.8f, 0.0f},   {0.0f, 0.8f, 0.0f}};
  for (int32_t v = 0; v < kRetroSolidVertexCount; ++v) {
    SCOPED_TRACE(v);
    EXPECT_EQ(expected[v].x, retroSolidVertices[v].x);
    EXPECT_EQ(expected[v].y, retroSolidVertices[v].y);
    EXPECT_EQ(expected[v].z, retroSolidVertices[v].z);
  }
  EXPECT_EQ(-20.0f, retroCameraEye.z);
  EXPECT_EQ(3.0f, retroCameraTarget.y);
  EXPECT_EQ(1.0f, retroCameraUp.y);
  EXPECT_EQ(0.0f, retroCameraEye.x + retroCameraEye.y + retroCameraTarget.x + retroCameraTarget.z +
                      retroCameraUp.x + retroCameraUp.z);
  for (const RetroStar& star : retroStars) {
    EXPECT_EQ(0.0f, star.directionX);
    EXPECT_EQ(0.0f, star.directionY);
    EXPECT_EQ(0.0f, star.phase);
  }
}

}  // namespace
}  // namespace ruvo
