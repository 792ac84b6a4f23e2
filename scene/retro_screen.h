// The retro screen: a 320 x 180 picture drawn entirely on the CPU each frame, in the manner of an
// old software-rendered effect. A flying starfield, the bobbing logo, a spinning spiky solid of
// flat alpha-blended triangles and a sine-wave scroller with a drop shadow.
//
// Pixels are 32-bit words whose four bytes in memory are red, green, blue and alpha, as the
// texture they are uploaded into expects. The background, the text shadow and the logo have
// alpha 0; stars, text and the solid have alpha 255.
#pragma once

#include <cstdint>

#include "runtime/vector_kit.h"

namespace ruvo {

constexpr int32_t kRetroWidth = 320;
constexpr int32_t kRetroHeight = 180;
constexpr int32_t kRetroPixelCount = kRetroWidth * kRetroHeight;
constexpr int32_t kRetroStarCount = 200;
constexpr int32_t kRetroSolidVertexCount = 14;
constexpr int32_t kRetroTextRows = 16;

struct RetroStar {
  float directionX, directionY, phase;
};

// Constant data of the screen, set up by the static initialisers below before the show runs.
// The screen only reads it, except for the stars, which Init fills.
extern const uint8_t* retroFontPixels;
extern Vec3 retroSolidVertices[kRetroSolidVertexCount];
extern int32_t retroSolidTriangleCount;
extern Vec3 retroCameraEye;
extern Vec3 retroCameraTarget;
extern Vec3 retroCameraUp;
extern RetroStar retroStars[kRetroStarCount];

// The static initialisers, in the order they must run.
void initRetroFontPixels();     // the font bitmap's pixels, found through its file header
void initRetroSolidVertices();  // a cube of edge 1 with a pyramid tip over every face
void initRetroTriangleCount();
void initRetroCameraEye();
void initRetroCameraTarget();
void initRetroCameraUp();
void initRetroStars();  // all zero until Init

// The fixed art a screen is drawn from.
struct RetroArt {
  const uint8_t* palette;     // 256 entries of blue, green, red, 0
  const uint8_t* picture;     // 160 x 80 palette indices, bottom row first
  const uint8_t* fontPixels;  // 256 x 16, one bit per pixel, rows of 32 bytes, bottom row first
  const uint8_t* glyphTable;  // 5-byte records from character code 32 on
  uint32_t glyphTableLength;  // in bytes
  const char* scrollText;     // zero-terminated
};

// The show's own art. The font initialiser must have run.
RetroArt showRetroArt();

struct RetroGlyph {
  int32_t column, row;  // top-left corner in the font bitmap, rows counted from the top
  int32_t width, height;
  int32_t xOffset, yOffset;
  int32_t advance;
};

class RetroScreen {
 public:
  // Draws 400 values from the process-wide random generator (a direction and a phase for each
  // star), so it runs once at start-up, at its fixed place in the order of draws.
  void Init();
  void Init(const RetroArt& art);
  // One complete picture at time `timeMs` into 320 x 180 words. Allocates nothing; the picture
  // depends only on the time and on what Init made.
  void Render(uint32_t* pixels, uint32_t timeMs);
  void FreeBuffers();

  // The stages of Render, in drawing order, each drawing over what the buffer holds.
  void DrawStars(uint32_t* pixels, uint32_t timeMs) const;
  void DrawPicture(uint32_t* pixels, uint32_t timeMs) const;
  void DrawSolid(uint32_t* pixels, uint32_t timeMs);
  void DrawScroller(uint32_t* pixels, uint32_t timeMs) const;

  // The scroll text as drawn by Init: kRetroTextRows rows of textWidth() bytes, 1 where ink is.
  const uint8_t* textBitmap() const { return textBitmap_; }
  int32_t textWidth() const { return textWidth_; }
  const RetroGlyph* glyphs() const { return glyphs_; }
  int32_t glyphCount() const { return glyphCount_; }

 private:
  void decodePalette();
  void decodeGlyphs();
  const RetroGlyph* glyphFor(char code) const;
  void drawText();
  void drawGlyph(const RetroGlyph& glyph, int32_t pen);

  RetroArt art_ = {};
  uint32_t palette_[256] = {};  // ready-made pixel words
  RetroGlyph* glyphs_ = nullptr;
  int32_t glyphCount_ = 0;
  uint8_t* textBitmap_ = nullptr;
  int32_t textWidth_ = 0;
  Vec3* projected_ = nullptr;  // the solid's vertices in screen space
};

// Where the scroll text's first column stands: 320 at time 0, one pixel further left every
// 30 ms.
int32_t retroScrollOffset(uint32_t timeMs);

// The pixel a star lights at `timeMs`; false when it falls outside the picture, or on its first
// row or column, which never receive stars.
bool retroStarPixel(const RetroStar& star, uint32_t timeMs, int32_t& x, int32_t& y);

// Fills the triangle (a, b, c), given in pixels (z is ignored), by testing pixel centres against
// its three edges; a centre on an edge is outside, and either winding fills. Inside pixels are
// blended with `colour` (red, green, blue, alpha bytes) and get alpha 255.
void fillRetroTriangle(uint32_t* pixels, const Vec3& a, const Vec3& b, const Vec3& c,
                       const uint8_t colour[4]);

}  // namespace ruvo
