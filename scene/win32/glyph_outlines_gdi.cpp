// Glyph outlines on Windows: GDI hands out each glyph's TrueType outline.
//
// The font is made large (a cell height of 2048) so that the fixed-point outline keeps its
// detail; dividing by the cell height gives the units the extrusion expects. Characters outside
// the Basic Multilingual Plane are skipped: GetGlyphOutlineW takes one UTF-16 unit.
#include <windows.h>

#include <vector>

#include "scene/glyph_outlines.h"

namespace ruvo {

namespace {

constexpr LONG kCellHeight = 2048;

double fixedValue(const FIXED& f) { return f.value + f.fract / 65536.0; }

class GlyphReader {
 public:
  GlyphReader(GlyphOutlineSink& sink, double penX, double cell)
      : sink_(sink), penX_(penX), cell_(cell) {}

  Vec2 point(const POINTFX& p) const {
    return {static_cast<float>(penX_ + fixedValue(p.x) / cell_),
            static_cast<float>(fixedValue(p.y) / cell_)};
  }

  // Walks the TTPOLYGONHEADER / TTPOLYCURVE records of one glyph.
  void read(const uint8_t* data, DWORD size) {
    sink_.beginGlyph();
    const uint8_t* end = data + size;
    while (data + sizeof(TTPOLYGONHEADER) <= end) {
      const auto* header = reinterpret_cast<const TTPOLYGONHEADER*>(data);
      const uint8_t* contourEnd = data + header->cb;
      Vec2 last = point(header->pfxStart);
      sink_.moveTo(last);
      const uint8_t* at = data + sizeof(TTPOLYGONHEADER);
      while (at + sizeof(TTPOLYCURVE) - sizeof(POINTFX) <= contourEnd) {
        const auto* curve = reinterpret_cast<const TTPOLYCURVE*>(at);
        last = readCurve(*curve, last);
        at += sizeof(TTPOLYCURVE) + (curve->cpfx - 1) * sizeof(POINTFX);
      }
      data = contourEnd;
    }
    sink_.endGlyph();
  }

 private:
  Vec2 readCurve(const TTPOLYCURVE& curve, Vec2 last) {
    const POINTFX* p = curve.apfx;
    const int n = curve.cpfx;
    if (curve.wType == TT_PRIM_LINE) {
      for (int i = 0; i < n; ++i) sink_.lineTo(last = point(p[i]));
    } else if (curve.wType == TT_PRIM_QSPLINE) {
      // A run of quadratic pieces whose on-curve points lie halfway between the controls.
      for (int i = 0; i + 1 < n; ++i) {
        const Vec2 control = point(p[i]);
        const Vec2 next = point(p[i + 1]);
        const Vec2 to =
            i + 2 == n ? next : Vec2{(control.x + next.x) * 0.5f, (control.y + next.y) * 0.5f};
        sink_.quadraticTo(control, to);
        last = to;
      }
    } else if (curve.wType == TT_PRIM_CSPLINE) {
      for (int i = 0; i + 2 < n; i += 3) {
        sink_.cubicTo(point(p[i]), point(p[i + 1]), last = point(p[i + 2]));
      }
    }
    return last;
  }

  GlyphOutlineSink& sink_;
  double penX_;
  double cell_;
};

}  // namespace

bool emitTextOutlines(const FontRequest& font, const char16_t* text, GlyphOutlineSink& sink) {
  HDC dc = CreateCompatibleDC(nullptr);
  if (dc == nullptr) return false;
  LOGFONTA description = {};
  description.lfHeight = kCellHeight;
  description.lfWeight = font.weight;
  description.lfCharSet = DEFAULT_CHARSET;
  description.lfOutPrecision = OUT_TT_ONLY_PRECIS;
  for (int i = 0; i < LF_FACESIZE - 1 && font.faceName != nullptr && font.faceName[i] != 0; ++i) {
    description.lfFaceName[i] = font.faceName[i];
  }
  HFONT handle = CreateFontIndirectA(&description);
  if (handle == nullptr) {
    DeleteDC(dc);
    return false;
  }
  HGDIOBJ previous = SelectObject(dc, handle);
  TEXTMETRICW metrics = {};
  GetTextMetricsW(dc, &metrics);
  const double cell = metrics.tmHeight > 0 ? metrics.tmHeight : kCellHeight;

  const MAT2 identity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};
  const UINT format = GGO_NATIVE | GGO_UNHINTED;
  std::vector<uint8_t> buffer;
  double penX = 0;
  for (; *text != 0; ++text) {
    const UINT character = *text;
    if (character >= 0xD800 && character < 0xE000) continue;
    GLYPHMETRICS glyph = {};
    const DWORD size = GetGlyphOutlineW(dc, character, format, &glyph, 0, nullptr, &identity);
    if (size == GDI_ERROR) continue;
    if (size > 0) {
      buffer.resize(size);
      if (GetGlyphOutlineW(dc, character, format, &glyph, size, buffer.data(), &identity) !=
          GDI_ERROR) {
        GlyphReader(sink, penX, cell).read(buffer.data(), size);
      }
    }
    penX += glyph.gmCellIncX / cell;
  }
  SelectObject(dc, previous);
  DeleteObject(handle);
  DeleteDC(dc);
  return true;
}

}  // namespace ruvo
