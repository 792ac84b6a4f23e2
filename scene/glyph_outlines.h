// The seam between text meshes and the platform's fonts: glyph outlines of a named face and
// weight, laid out along a line.
//
// Units: the font's cell height is 1, the height a Windows font is asked for by a positive
// lfHeight (ascent plus descent, somewhat more than the em: 1.17 em for most faces). The pen starts
// at x = 0 on the baseline y = 0, y points up, and each glyph is placed at the pen, which then
// moves on by the glyph's advance. Contours come as move/line/curve commands; each contour is
// closed implicitly by the next moveTo or by endGlyph. Linux reads outlines with FreeType from
// fonts matched by fontconfig; Windows asks GDI for them.
#pragma once

#include <cstdint>

#include "runtime/vector_kit.h"

namespace ruvo {

struct FontRequest {
  const char* faceName;  // e.g. "Arial Black"; an unknown name gets the closest installed face
  int32_t weight;        // 100 .. 900, 400 regular, 700 bold
};

class GlyphOutlineSink {
 public:
  virtual ~GlyphOutlineSink() = default;
  virtual void beginGlyph() = 0;
  virtual void moveTo(const Vec2& point) = 0;
  virtual void lineTo(const Vec2& point) = 0;
  virtual void quadraticTo(const Vec2& control, const Vec2& point) = 0;
  virtual void cubicTo(const Vec2& control1, const Vec2& control2, const Vec2& point) = 0;
  virtual void endGlyph() = 0;
};

// Sends the outlines of every character of the zero-terminated UTF-16 `text` to `sink`.
// Characters the face lacks come from another installed face that has them, where the platform
// offers one. Returns false when no font at all could be opened.
bool emitTextOutlines(const FontRequest& font, const char16_t* text, GlyphOutlineSink& sink);

}  // namespace ruvo
