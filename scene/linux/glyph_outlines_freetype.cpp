// Glyph outlines on Linux: fontconfig picks the font file, FreeType reads its outlines.
//
// The show names Windows faces. They map to installed Debian fonts of a similar kind (packages
// in scripts/packages/scene.txt):
//   "Microsoft JhengHei"   -> WenQuanYi Micro Hei  (fonts-wqy-microhei; CJK, one weight)
//   "Segoe UI"             -> DejaVu Sans          (fonts-dejavu-core)
//   "Lucida Sans Unicode"  -> DejaVu Sans          (fonts-dejavu-core; has the geometric shapes)
//   "Microsoft Sans Serif" -> Liberation Sans      (fonts-liberation)
//   "Arial", "Arial Black" -> Liberation Sans      (fonts-liberation; Black is Bold made bolder)
// Any other name goes to fontconfig as it is and gets its best match. A character the chosen
// face lacks comes from the best face that has it, as Windows' font linking would do.
// Weights the face cannot reach (700 or 900 from a single-weight face) are made by emboldening
// the outline, as GDI synthesises bold.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "scene/glyph_outlines.h"

namespace ruvo {

namespace {

struct FaceAlias {
  const char* requested;
  const char* installed;
};

constexpr FaceAlias kFaceAliases[] = {
    {"Microsoft JhengHei", "WenQuanYi Micro Hei"},
    {"Segoe UI", "DejaVu Sans"},
    {"Lucida Sans Unicode", "DejaVu Sans"},
    {"Microsoft Sans Serif", "Liberation Sans"},
    {"Arial", "Liberation Sans"},
    {"Arial Black", "Liberation Sans"},
};

const char* installedFamily(const char* requested) {
  for (const FaceAlias& alias : kFaceAliases) {
    if (std::strcmp(alias.requested, requested) == 0) return alias.installed;
  }
  return requested;
}

struct MatchedFace {
  FT_Face face = nullptr;
  int openTypeWeight = 400;  // of the face as it is, before any emboldening
};

// One FreeType library and the faces opened so far, kept for the whole process: text meshes
// are built at start-up, and reopening a CJK font for every text would cost more than the build.
class FontCache {
 public:
  static FontCache& instance() {
    static FontCache cache;
    return cache;
  }
  std::mutex& mutex() { return mutex_; }

  // The best face for `family` and `weight`; with `character` non-zero, the best one that has it.
  MatchedFace match(const char* family, int weight, uint32_t character) {
    if (library_ == nullptr) return {};
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight));
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    if (character != 0) {
      FcCharSet* wanted = FcCharSetCreate();
      FcCharSetAddChar(wanted, character);
      FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
      FcCharSetDestroy(wanted);
    }
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* found = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (found == nullptr) return {};
    MatchedFace matched = open(found);
    FcPatternDestroy(found);
    return matched;
  }

 private:
  FontCache() {
    if (!FcInit() || FT_Init_FreeType(&library_) != 0) {
      std::fprintf(stderr, "ruvo: cannot start fontconfig or FreeType; texts stay empty\n");
      library_ = nullptr;
    }
  }

  MatchedFace open(FcPattern* found) {
    FcChar8* file = nullptr;
    int index = 0;
    double weight = FC_WEIGHT_REGULAR;
    if (FcPatternGetString(found, FC_FILE, 0, &file) != FcResultMatch) return {};
    FcPatternGetInteger(found, FC_INDEX, 0, &index);
    FcPatternGetDouble(found, FC_WEIGHT, 0, &weight);
    const std::string key =
        reinterpret_cast<const char*>(file) + std::string("#") + std::to_string(index);
    auto it = faces_.find(key);
    if (it == faces_.end()) {
      FT_Face face = nullptr;
      if (FT_New_Face(library_, reinterpret_cast<const char*>(file), index, &face) != 0) {
        std::fprintf(stderr, "ruvo: cannot open font %s\n", key.c_str());
        face = nullptr;
      }
      it = faces_.emplace(key, face).first;
    }
    return {it->second, static_cast<int>(FcWeightToOpenTypeDouble(weight))};
  }

  std::mutex mutex_;
  FT_Library library_ = nullptr;
  std::map<std::string, FT_Face> faces_;
};

// The height Windows gives a font: its ascent plus descent as the OS/2 table states them for
// Windows, in font units.
double cellHeight(FT_Face face) {
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  if (os2 != nullptr && os2->usWinAscent + os2->usWinDescent > 0) {
    return os2->usWinAscent + os2->usWinDescent;
  }
  const double height = face->ascender - face->descender;
  return height > 0 ? height : face->units_per_EM;
}

struct DecomposeState {
  GlyphOutlineSink* sink;
  double penX;
  double unitsPerCell;

  Vec2 toCell(const FT_Vector* p) const {
    return {static_cast<float>(penX + p->x / unitsPerCell),
            static_cast<float>(p->y / unitsPerCell)};
  }
};

int moveTo(const FT_Vector* to, void* user) {
  auto* s = static_cast<DecomposeState*>(user);
  s->sink->moveTo(s->toCell(to));
  return 0;
}

int lineTo(const FT_Vector* to, void* user) {
  auto* s = static_cast<DecomposeState*>(user);
  s->sink->lineTo(s->toCell(to));
  return 0;
}

int conicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
  auto* s = static_cast<DecomposeState*>(user);
  s->sink->quadraticTo(s->toCell(control), s->toCell(to));
  return 0;
}

int cubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  auto* s = static_cast<DecomposeState*>(user);
  s->sink->cubicTo(s->toCell(c1), s->toCell(c2), s->toCell(to));
  return 0;
}

// Next code point of UTF-16 text; a lone surrogate stands for itself.
uint32_t nextCodePoint(const char16_t*& text) {
  const uint32_t first = *text++;
  if (first >= 0xD800 && first < 0xDC00 && *text >= 0xDC00 && *text < 0xE000) {
    const uint32_t second = *text++;
    return 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00);
  }
  return first;
}

// Emits one glyph at the pen and returns its advance in cell units.
double emitGlyph(const MatchedFace& matched, uint32_t character, int wantedWeight, double penX,
                 GlyphOutlineSink& sink) {
  FT_Face face = matched.face;
  const FT_UInt glyph = FT_Get_Char_Index(face, character);
  if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP) != 0 ||
      face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
    return 0;
  }
  double advance = face->glyph->advance.x;
  const int missingWeight = wantedWeight - matched.openTypeWeight;
  if (missingWeight >= 150) {
    // A twenty-fourth of the em per step from regular to bold, as FreeType's own emboldening.
    const double strength = face->units_per_EM / 24.0 * missingWeight / 300.0;
    FT_Outline_Embolden(&face->glyph->outline, static_cast<FT_Pos>(strength));
    advance += strength;
  }
  const double unitsPerCell = cellHeight(face);
  DecomposeState state{&sink, penX, unitsPerCell};
  const FT_Outline_Funcs funcs = {moveTo, lineTo, conicTo, cubicTo, 0, 0};
  sink.beginGlyph();
  FT_Outline_Decompose(&face->glyph->outline, &funcs, &state);
  sink.endGlyph();
  return advance / unitsPerCell;
}

}  // namespace

bool emitTextOutlines(const FontRequest& font, const char16_t* text, GlyphOutlineSink& sink) {
  FontCache& cache = FontCache::instance();
  std::lock_guard<std::mutex> lock(cache.mutex());
  const char* family = installedFamily(font.faceName != nullptr ? font.faceName : "");
  const MatchedFace primary = cache.match(family, font.weight, 0);
  if (primary.face == nullptr) {
    std::fprintf(stderr, "ruvo: no font found for \"%s\"\n", family);
    return false;
  }
  double penX = 0;
  while (*text != 0) {
    const uint32_t character = nextCodePoint(text);
    MatchedFace face = primary;
    if (FT_Get_Char_Index(primary.face, character) == 0) {
      const MatchedFace fallback = cache.match(family, font.weight, character);
      if (fallback.face != nullptr && FT_Get_Char_Index(fallback.face, character) != 0) {
        face = fallback;
      }
    }
    penX += emitGlyph(face, character, font.weight, penX, sink);
  }
  return true;
}

}  // namespace ruvo
