// The title line on Linux: FreeType renders it in monochrome, laid out as GDI lays out a TextOut
// of a font of cell height 150 at (1, 55). The face asked for is "Segoe UI Light"; where it is not
// installed, fontconfig's lightest DejaVu Sans stands in (fonts-dejavu-extra).
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <cstdio>
#include <cstring>
#include <string>

#include "show/show_assets.h"
#include "show/title_text.h"

namespace ruvo {
namespace {

constexpr uint32_t kLitPixel = 0x00FFFFFF;

// The file of the best match for `family` at `weight`, and whether the match is that family.
struct FontFile {
  std::string path;
  int index = 0;
  bool exactFamily = false;
};

FontFile matchFont(const char* family, int weight) {
  FontFile file;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcPatternAddInteger(pattern, FC_WEIGHT, weight);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* found = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (found == nullptr) return file;
  FcChar8* path = nullptr;
  FcChar8* foundFamily = nullptr;
  if (FcPatternGetString(found, FC_FILE, 0, &path) == FcResultMatch) {
    file.path = reinterpret_cast<const char*>(path);
  }
  FcPatternGetInteger(found, FC_INDEX, 0, &file.index);
  if (FcPatternGetString(found, FC_FAMILY, 0, &foundFamily) == FcResultMatch) {
    file.exactFamily = std::strcmp(reinterpret_cast<const char*>(foundFamily), family) == 0;
  }
  FcPatternDestroy(found);
  return file;
}

FontFile titleFontFile() {
  if (!FcInit()) return {};
  FontFile segoe = matchFont("Segoe UI", FC_WEIGHT_LIGHT);
  if (segoe.exactFamily) return segoe;
  return matchFont("DejaVu Sans", FC_WEIGHT_EXTRALIGHT);
}

struct CellMetrics {
  double ascender, descender, unitsPerEm;  // font units; the Windows ascent and descent
};

CellMetrics cellMetrics(FT_Face face) {
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  return {os2 ? os2->usWinAscent : static_cast<double>(face->ascender),
          os2 ? os2->usWinDescent : static_cast<double>(-face->descender),
          static_cast<double>(face->units_per_EM)};
}

int32_t toPixels(double units, FT_UInt pixelsPerEm, const CellMetrics& metrics) {
  return static_cast<int32_t>(units * pixelsPerEm / metrics.unitsPerEm + 0.5);
}

// The line's width in whole pixels at the face's current size, as TextOut advances the pen.
int32_t lineWidth(FT_Face face) {
  int32_t width = 0;
  for (const char* c = kTitleLine; *c; ++c) {
    if (FT_Load_Char(face, static_cast<unsigned char>(*c), FT_LOAD_TARGET_MONO) == 0) {
      width += static_cast<int32_t>(face->glyph->advance.x >> 6);
    }
  }
  return width;
}

// GDI scales a TrueType font so that its Windows ascent plus descent fill the cell height, with a
// whole number of pixels per em. A stand-in face wider than the one asked for is made smaller
// until the whole line fits into the texture (the last word would be cut off otherwise) and
// centred in the cell it would have filled. Returns the baseline's row, counted from the top.
int32_t setTitleSize(FT_Face face) {
  const CellMetrics metrics = cellMetrics(face);
  auto pixelsPerEm = static_cast<FT_UInt>(
      kTitleCellHeight * metrics.unitsPerEm / (metrics.ascender + metrics.descender) + 0.5);
  const int32_t room = static_cast<int32_t>(kTitleTextureWidth) - kTitleLeft;
  for (;; --pixelsPerEm) {
    FT_Set_Pixel_Sizes(face, 0, pixelsPerEm);
    if (pixelsPerEm <= 8 || lineWidth(face) <= room) break;
  }
  const int32_t cell = toPixels(metrics.ascender + metrics.descender, pixelsPerEm, metrics);
  const int32_t top = kTitleTop + (kTitleCellHeight - cell) / 2;
  return top + toPixels(metrics.ascender, pixelsPerEm, metrics);
}

// Sets the lit pixels of a one-bit glyph bitmap whose top-left corner is at (left, top) of the
// picture, rows counted from the top; the buffer holds the bottom row first.
void drawMonoBitmap(const FT_Bitmap& bitmap, int32_t left, int32_t top, uint32_t* texels) {
  for (uint32_t row = 0; row < bitmap.rows; ++row) {
    const int32_t y = top + static_cast<int32_t>(row);
    if (y < 0 || y >= static_cast<int32_t>(kTitleTextureHeight)) continue;
    const uint8_t* bits = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
    uint32_t* line = texels + static_cast<size_t>(kTitleTextureHeight - 1 - y) * kTitleTextureWidth;
    for (uint32_t column = 0; column < bitmap.width; ++column) {
      const int32_t x = left + static_cast<int32_t>(column);
      if (x < 0 || x >= static_cast<int32_t>(kTitleTextureWidth)) continue;
      if (bits[column >> 3] & (0x80 >> (column & 7))) line[x] = kLitPixel;
    }
  }
}

}  // namespace

std::vector<uint32_t> RenderTitleTexels() {
  std::vector<uint32_t> texels(static_cast<size_t>(kTitleTextureWidth) * kTitleTextureHeight);
  const FontFile file = titleFontFile();
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  if (file.path.empty() || FT_Init_FreeType(&library) != 0) {
    std::fprintf(stderr, "ruvo: no font for the title; it stays empty\n");
    return texels;
  }
  if (FT_New_Face(library, file.path.c_str(), file.index, &face) != 0) {
    std::fprintf(stderr, "ruvo: cannot open %s; the title stays empty\n", file.path.c_str());
    FT_Done_FreeType(library);
    return texels;
  }
  const int32_t baseline = setTitleSize(face);
  int32_t pen = kTitleLeft;
  for (const char* c = kTitleLine; *c; ++c) {
    if (FT_Load_Char(face, static_cast<unsigned char>(*c),
                     FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) != 0) {
      continue;
    }
    const FT_GlyphSlot glyph = face->glyph;
    drawMonoBitmap(glyph->bitmap, pen + glyph->bitmap_left, baseline - glyph->bitmap_top,
                   texels.data());
    pen += static_cast<int32_t>(glyph->advance.x >> 6);
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  return texels;
}

}  // namespace ruvo
