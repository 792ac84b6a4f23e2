#include "scene/retro_screen.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "runtime/heap.h"
#include "runtime/math.h"
#include "runtime/random.h"
#include "scene/retro_assets.h"

namespace ruvo {

const uint8_t* retroFontPixels = nullptr;
Vec3 retroSolidVertices[kRetroSolidVertexCount];
int32_t retroSolidTriangleCount = 0;
Vec3 retroCameraEye;
Vec3 retroCameraTarget;
Vec3 retroCameraUp;
RetroStar retroStars[kRetroStarCount];

namespace {

// A cube of edge 1 centred on the origin, then a tip 0.8 from the centre over each face.
constexpr Vec3 kSolidVertices[kRetroSolidVertexCount] = {
    {-0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, -0.5f}, {-0.5f, 0.5f, -0.5f},
    {-0.5f, -0.5f, 0.5f},  {0.5f, -0.5f, 0.5f},  {0.5f, 0.5f, 0.5f},  {-0.5f, 0.5f, 0.5f},
    {0.0f, 0.0f, -0.8f},   {0.8f, 0.0f, 0.0f},   {0.0f, 0.0f, 0.8f},  {-0.8f, 0.0f, 0.0f},
    {0.0f, -0.8f, 0.0f},   {0.0f, 0.8f, 0.0f}};

// Four triangles per pyramid, one pyramid per cube face, in drawing order.
constexpr uint8_t kSolidTriangles[][3] = {
    {0, 1, 8},  {1, 2, 8},  {2, 3, 8},  {3, 0, 8},  {1, 5, 9},  {5, 6, 9},  {6, 2, 9},  {2, 1, 9},
    {5, 4, 10}, {4, 7, 10}, {7, 6, 10}, {6, 5, 10}, {4, 0, 11}, {0, 3, 11}, {3, 7, 11}, {7, 4, 11},
    {1, 5, 12}, {5, 4, 12}, {4, 0, 12}, {0, 1, 12}, {3, 2, 13}, {2, 6, 13}, {6, 7, 13}, {7, 3, 13}};

constexpr int32_t kCentreX = 160;
constexpr int32_t kCentreY = 90;
constexpr double kStarPhasePerMs = 1.0 / 2000.0;
constexpr double kStarReach = 200.0;  // pixels from the centre at phase 1

constexpr int32_t kPictureLeft = 80;
constexpr double kPictureBaseRow = 12.0;

constexpr float kSolidScale = 6.0f;
constexpr float kFieldOfView = 1.0f;
constexpr float kAspect = 1.7777778f;
constexpr float kNearPlane = 10.0f;
constexpr float kFarPlane = 40.0f;
constexpr uint8_t kLightFaceColour[4] = {255, 255, 255, 200};
constexpr uint8_t kTealFaceColour[4] = {0, 192, 220, 200};

constexpr int32_t kScrollBaseRow = 132;
constexpr uint32_t kScrollMsPerPixel = 30;

constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;
constexpr uint32_t kTransparentBlack = 0;

uint32_t wordFromBytes(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
  const uint8_t bytes[4] = {b0, b1, b2, b3};
  uint32_t word;
  std::memcpy(&word, bytes, sizeof(word));
  return word;
}

uint8_t blendChannel(uint8_t source, uint8_t old, uint8_t alpha) {
  return static_cast<uint8_t>(source * alpha / 256 + old * (255 - alpha) / 256);
}

// Byte by byte in place: the pixel's bytes are its channels whatever the machine's byte order.
void blendPixel(uint32_t* pixel, const uint8_t colour[4]) {
  uint8_t* bytes = reinterpret_cast<uint8_t*>(pixel);
  for (int k = 0; k < 3; ++k) bytes[k] = blendChannel(colour[k], bytes[k], colour[3]);
  bytes[3] = 255;
}

double smallest(double a, double b, double c) { return a < b ? (a < c ? a : c) : (b < c ? b : c); }
double largest(double a, double b, double c) { return a > b ? (a > c ? a : c) : (b > c ? b : c); }

// The edge function of the edge from (ax, ay) to (bx, by) at the point (px, py), rounded to float.
float edgeValue(double px, double py, double ax, double ay, double bx, double by) {
  return static_cast<float>((px - ax) * (by - ay) - (bx - ax) * (py - ay));
}

// Most of a triangle's bounding box lies outside it. Each edge value is linear along a row, so
// where the edge crosses the row is known ahead: columns more than a column beyond a crossing are
// certainly outside, columns more than a column within all three are certainly inside, and only
// those in between are put to the exact pixel test. A triangle of zero area has no inside pixels:
// they would need three edge values of one sign that sum to zero.
class TriangleEdges {
 public:
  TriangleEdges(const Vec3& a, const Vec3& b, const Vec3& c) {
    const Vec3* corners[4] = {&a, &b, &c, &a};
    for (int k = 0; k < 3; ++k) {
      startX_[k] = corners[k]->x;
      startY_[k] = corners[k]->y;
      deltaX_[k] = static_cast<double>(corners[k + 1]->x) - corners[k]->x;
      deltaY_[k] = static_cast<double>(corners[k + 1]->y) - corners[k]->y;
    }
    const double twiceArea = deltaX_[0] * deltaY_[1] - deltaY_[0] * deltaX_[1];
    winding_ = twiceArea < 0 ? 1 : twiceArea > 0 ? -1 : 0;
  }

  struct RowSpan {
    int32_t first, last;          // columns that may be inside
    int32_t sureFirst, sureLast;  // columns that are inside
  };

  // The spans of the row whose pixel centres lie at `py`, within columns [first, last].
  RowSpan row(double py, int32_t first, int32_t last) const {
    RowSpan span = {first, last, first, last};
    if (winding_ == 0) span.last = first - 1;
    for (int k = 0; k < 3 && span.first <= span.last; ++k) {
      // Edge value at column centre px, times the winding: slope * px + offset.
      const double slope = deltaY_[k] * winding_;
      const double offset = (-startX_[k] * deltaY_[k] - deltaX_[k] * (py - startY_[k])) * winding_;
      if (slope == 0.0) {
        if (offset <= 0.0) span.last = first - 1;
        continue;
      }
      const int32_t crossing = static_cast<int32_t>(std::floor(clampColumn(-offset / slope - 0.5)));
      if (slope > 0.0) {
        span.first = std::max(span.first, crossing - 1);
        span.sureFirst = std::max(span.sureFirst, crossing + 2);
      } else {
        span.last = std::min(span.last, crossing + 2);
        span.sureLast = std::min(span.sureLast, crossing - 1);
      }
    }
    if (span.first > span.last) span.sureFirst = span.last + 1;
    return span;
  }

 private:
  static double clampColumn(double x) { return x < -1024.0 ? -1024.0 : x > 1024.0 ? 1024.0 : x; }

  double startX_[3], startY_[3], deltaX_[3], deltaY_[3];
  int winding_;  // sign the edge values take inside: +1, -1, or 0 for no area
};

bool pixelInside(double px, double py, const Vec3& a, const Vec3& b, const Vec3& c) {
  const float e0 = edgeValue(px, py, a.x, a.y, b.x, b.y);
  const float e1 = edgeValue(px, py, b.x, b.y, c.x, c.y);
  const float e2 = edgeValue(px, py, c.x, c.y, a.x, a.y);
  return (e0 > 0 && e1 > 0 && e2 > 0) || (e0 < 0 && e1 < 0 && e2 < 0);
}

bool fontPixelSet(const uint8_t* fontPixels, int32_t column, int32_t rowFromTop) {
  const uint8_t byte =
      fontPixels[(kRetroFontHeight - 1 - rowFromTop) * kRetroFontRowBytes + column / 8];
  return (byte & (0x80 >> (column % 8))) != 0;
}

}  // namespace

void initRetroFontPixels() {
  retroFontPixels = retroFontFile + readBitmapWord(retroFontFile + kBitmapPixelOffsetField);
}

void initRetroSolidVertices() {
  copyMemory(retroSolidVertices, kSolidVertices, sizeof(kSolidVertices));
}

void initRetroTriangleCount() {
  retroSolidTriangleCount = sizeof(kSolidTriangles) / sizeof(kSolidTriangles[0]);
}

void initRetroCameraEye() { retroCameraEye = {0.0f, 0.0f, -20.0f}; }
void initRetroCameraTarget() { retroCameraTarget = {0.0f, 3.0f, 0.0f}; }
void initRetroCameraUp() { retroCameraUp = {0.0f, 1.0f, 0.0f}; }
void initRetroStars() { fillMemory(retroStars, 0, sizeof(retroStars)); }

RetroArt showRetroArt() {
  return {bitmapPalette(retroPictureFile), bitmapPixels(retroPictureFile), retroFontPixels,
          retroGlyphTable.records,         retroGlyphTable.length,         retroScrollText};
}

int32_t retroScrollOffset(uint32_t timeMs) {
  return kRetroWidth - static_cast<int32_t>(timeMs / kScrollMsPerPixel);
}

bool retroStarPixel(const RetroStar& star, uint32_t timeMs, int32_t& x, int32_t& y) {
  const float f = static_cast<float>(remainder(star.phase + timeMs * kStarPhasePerMs, 1.0));
  const double r = static_cast<double>(f) * f * f * kStarReach;
  x = static_cast<int16_t>(truncateInt(star.directionX * r + kCentreX));
  y = static_cast<int16_t>(truncateInt(star.directionY * r + kCentreY));
  return x > 0 && y > 0 && x < kRetroWidth && y < kRetroHeight;
}

void fillRetroTriangle(uint32_t* pixels, const Vec3& a, const Vec3& b, const Vec3& c,
                       const uint8_t colour[4]) {
  const double lowX = smallest(a.x, b.x, c.x), highX = largest(a.x, b.x, c.x);
  const double lowY = smallest(a.y, b.y, c.y), highY = largest(a.y, b.y, c.y);
  // Written so that NaN corners (a vertex at the camera) give an empty box. A box wholly beyond
  // the picture is empty as well, and is left before its far edges are turned into integers,
  // where they would wrap and send the loops through billions of rows outside the buffer.
  if (!(lowX <= highX && lowY <= highY)) return;
  if (lowX >= kRetroWidth || highX < 0.0 || lowY >= kRetroHeight || highY < 0.0) return;
  const int32_t minX = truncateInt(floorValue(lowX > 0.0 ? lowX : 0.0));
  const int32_t maxX = truncateInt(floorValue(highX < kRetroWidth - 1 ? highX : kRetroWidth - 1));
  const int32_t minY = truncateInt(floorValue(lowY > 0.0 ? lowY : 0.0));
  const int32_t maxY = truncateInt(floorValue(highY < kRetroHeight - 1 ? highY : kRetroHeight - 1));
  const TriangleEdges edges(a, b, c);
  for (int32_t y = minY; y <= maxY; ++y) {
    const double py = y + 0.5;
    const TriangleEdges::RowSpan span = edges.row(py, minX, maxX);
    uint32_t* row = pixels + y * kRetroWidth;
    for (int32_t x = span.first; x <= span.last; ++x) {
      const bool sure = x >= span.sureFirst && x <= span.sureLast;
      if (sure || pixelInside(x + 0.5, py, a, b, c)) blendPixel(row + x, colour);
    }
  }
}

void RetroScreen::Init() { Init(showRetroArt()); }

void RetroScreen::Init(const RetroArt& art) {
  FreeBuffers();
  art_ = art;
  for (RetroStar& star : retroStars) {
    const float angle = randomRange(0.0f, 6.283f);
    star.directionX = static_cast<float>(sine(angle));
    star.directionY = static_cast<float>(cosine(angle));
    star.phase = randomRange(0.0f, 1.0f);
  }
  decodePalette();
  decodeGlyphs();
  drawText();
  projected_ = static_cast<Vec3*>(allocArray(kRetroSolidVertexCount, sizeof(Vec3)));
}

// Palette entries read blue, green, red, 0; swapping the first and third byte makes each one a
// ready pixel word whose alpha is 0. The last entry keeps its stored order, as it always has: art
// made for this screen does not use it.
void RetroScreen::decodePalette() {
  for (int32_t i = 0; i < 256; ++i) {
    const uint8_t* entry = art_.palette + 4 * i;
    palette_[i] = i < 255 ? wordFromBytes(entry[2], entry[1], entry[0], entry[3])
                          : wordFromBytes(entry[0], entry[1], entry[2], entry[3]);
  }
}

void RetroScreen::decodeGlyphs() {
  glyphCount_ = static_cast<int32_t>(art_.glyphTableLength / kRetroGlyphRecordBytes);
  glyphs_ = static_cast<RetroGlyph*>(allocArray(glyphCount_, sizeof(RetroGlyph)));
  for (int32_t i = 0; i < glyphCount_; ++i) {
    const uint8_t* record = art_.glyphTable + i * kRetroGlyphRecordBytes;
    glyphs_[i] = {record[0],
                  record[1],
                  record[2] >> 4,
                  record[2] & 15,
                  static_cast<int8_t>(record[3]),
                  record[4] >> 4,
                  record[4] & 15};
  }
}

// Null for a character the table has no glyph for; such characters are left out of the text.
const RetroGlyph* RetroScreen::glyphFor(char code) const {
  const int32_t index = static_cast<uint8_t>(code) - 32;
  return index >= 0 && index < glyphCount_ ? glyphs_ + index : nullptr;
}

void RetroScreen::drawText() {
  textWidth_ = 0;
  for (const char* c = art_.scrollText; *c; ++c) {
    if (const RetroGlyph* glyph = glyphFor(*c)) textWidth_ += glyph->advance;
  }
  textBitmap_ = static_cast<uint8_t*>(allocArray(kRetroTextRows, textWidth_));
  int32_t pen = 0;
  for (const char* c = art_.scrollText; *c && pen < textWidth_; ++c) {
    const RetroGlyph* glyph = glyphFor(*c);
    if (!glyph) continue;
    drawGlyph(*glyph, pen);
    pen += glyph->advance;
  }
}

// Ink that would land outside the text bitmap (a glyph reaching left of the first column, or
// past the last) or that lies outside the font bitmap is skipped.
void RetroScreen::drawGlyph(const RetroGlyph& glyph, int32_t pen) {
  for (int32_t i = 0; i < glyph.width; ++i) {
    const int32_t source = glyph.column + i;
    const int32_t target = pen + i + glyph.xOffset;
    if (source >= kRetroFontWidth || target < 0 || target >= textWidth_) continue;
    for (int32_t k = 0; k < glyph.height; ++k) {
      const int32_t sourceRow = glyph.row + k;
      const int32_t targetRow = k + glyph.yOffset;
      if (sourceRow >= kRetroFontHeight || targetRow >= kRetroTextRows) continue;
      if (fontPixelSet(art_.fontPixels, source, sourceRow)) {
        textBitmap_[targetRow * textWidth_ + target] = 1;
      }
    }
  }
}

void RetroScreen::FreeBuffers() {
  freeBlock(projected_);
  freeBlock(glyphs_);
  freeBlock(textBitmap_);
  projected_ = nullptr;
  glyphs_ = nullptr;
  textBitmap_ = nullptr;
  glyphCount_ = 0;
  textWidth_ = 0;
}

void RetroScreen::Render(uint32_t* pixels, uint32_t timeMs) {
  fillMemory(pixels, 0, kRetroPixelCount * sizeof(uint32_t));
  DrawStars(pixels, timeMs);
  DrawPicture(pixels, timeMs);
  DrawSolid(pixels, timeMs);
  DrawScroller(pixels, timeMs);
}

void RetroScreen::DrawStars(uint32_t* pixels, uint32_t timeMs) const {
  for (const RetroStar& star : retroStars) {
    int32_t x, y;
    if (retroStarPixel(star, timeMs, x, y)) pixels[y * kRetroWidth + x] = kOpaqueWhite;
  }
}

// The logo bobs up and down: atan of a steep sine holds it near either end of its swing.
void RetroScreen::DrawPicture(uint32_t* pixels, uint32_t timeMs) const {
  const double swing = 4.0 * arcTangent(8.0 * sine(timeMs / 668.0 * 3.1415));
  const int32_t top = truncateInt(swing + kPictureBaseRow);
  for (int32_t r = 0; r < kRetroPictureHeight; ++r) {
    const int32_t y = top + kRetroPictureHeight - r;
    if (y < 0 || y >= kRetroHeight) continue;
    const uint8_t* source = art_.picture + r * kRetroPictureWidth;
    uint32_t* target = pixels + y * kRetroWidth + kPictureLeft;
    for (int32_t c = 0; c < kRetroPictureWidth; ++c) {
      if (source[c] != kRetroTransparentIndex) target[c] = palette_[source[c]];
    }
  }
}

// Flat triangles without a depth buffer: the half of the triangles lying beyond the average depth
// is drawn first, then the near half, which is enough for a convex-looking solid this small.
void RetroScreen::DrawSolid(uint32_t* pixels, uint32_t timeMs) {
  const float yaw = static_cast<float>(timeMs / 1000.0);
  const float pitch = static_cast<float>(5.5 * sine(timeMs / 2808.0));
  const Matrix4 world =
      multiply(multiply(scalingMatrix(kSolidScale, kSolidScale, kSolidScale), rotationY(yaw)),
               rotationX(pitch));
  const Matrix4 view = lookAtLH(retroCameraEye, retroCameraTarget, retroCameraUp);
  const Matrix4 projection = perspectiveFovLH(kFieldOfView, kAspect, kNearPlane, kFarPlane);
  const Viewport viewport = {0, 0, kRetroWidth, kRetroHeight, 0.0f, 1.0f};
  projectArray(projected_, retroSolidVertices, kRetroSolidVertexCount, viewport, projection, view,
               world);

  double depthSum = 0.0;
  for (int32_t v = 0; v < kRetroSolidVertexCount; ++v) depthSum += projected_[v].z;
  const double averageDepth = depthSum / kRetroSolidVertexCount;

  for (int pass = 0; pass < 2; ++pass) {
    const bool farHalf = pass == 0;
    for (int32_t i = 0; i < retroSolidTriangleCount; ++i) {
      const Vec3& a = projected_[kSolidTriangles[i][0]];
      const Vec3& b = projected_[kSolidTriangles[i][1]];
      const Vec3& c = projected_[kSolidTriangles[i][2]];
      const double depth = (static_cast<double>(a.z) + b.z + c.z) / 3.0;
      if ((depth >= averageDepth) != farHalf) continue;
      const bool light = (i & 1) != ((i >> 2) & 1);
      fillRetroTriangle(pixels, a, b, c, light ? kLightFaceColour : kTealFaceColour);
    }
  }
}

// The wave and the text column depend only on the screen column, so both are worked out once
// per column rather than once per pixel.
void RetroScreen::DrawScroller(uint32_t* pixels, uint32_t timeMs) const {
  const int32_t offset = retroScrollOffset(timeMs);
  if (textWidth_ <= 0 || offset >= kRetroWidth) return;
  const int32_t first = offset > 0 ? offset : 0;
  int8_t wave[kRetroWidth];
  int32_t column[kRetroWidth];
  for (int32_t x = first; x < kRetroWidth; ++x) {
    const double swell =
        4.0 * sine((timeMs / 100.0 + x) * 0.125) + 4.0 * sine((timeMs / 66.0 + x) / 11.0);
    wave[x] = static_cast<int8_t>(truncateInt(swell));
    column[x] = (x - offset) % textWidth_;
  }
  for (int32_t r = 0; r < kRetroTextRows; ++r) {
    const uint8_t* row = textBitmap_ + r * textWidth_;
    for (int32_t x = first; x < kRetroWidth; ++x) {
      if (!row[column[x]]) continue;
      const int32_t y = kScrollBaseRow + r + wave[x];
      if (x + 1 < kRetroWidth) pixels[(y + 1) * kRetroWidth + x + 1] = kTransparentBlack;
      pixels[y * kRetroWidth + x] = kOpaqueWhite;
    }
  }
}

}  // namespace ruvo
