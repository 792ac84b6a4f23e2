// The retro screen's pixel font, drawn as text art, and the compile-time code that packs it into
// a 256 x 16 one-bit bitmap file with its table of 5-byte glyph records.
//
// Each glyph lists its horizontal drawing offset, its vertical drawing offset from the top of the
// 16-row line, its advance, and its rows ('#' ink, '.' blank). Capitals and digits stand on
// rows 4 to 11, lower-case letters without ascender or descender on rows 6 to 11. A few glyphs
// keep fixed places in the bitmap; the others are packed around them.
#include <array>
#include <cstdint>

#include "scene/retro_assets.h"
#include "scene/retro_bitmap.h"

namespace ruvo {
namespace {

// Upper bound on a glyph's row count, and the first height packGlyphs tries. Ten is the row count
// of the tallest art in the table: the brackets, braces, '|' and 'j'. Unused slots of a glyph's
// rows array stay null, and glyphHeight stops at the first null.
constexpr int32_t kMaxGlyphRows = 10;

// One glyph as written in kGlyphArt. buildGlyphTable packs each field into a few bits of a 5-byte
// record, so artIsWellFormed keeps every packed value within 4 bits.
struct GlyphArt {
  // Must equal 32 plus the entry's index in kGlyphArt, so that kGlyphArt[c - 32] and places[c -
  // 32] find character c.
  char code;
  // Signed shift applied when the glyph is drawn. ' ' and 'j' use -1. It is stored as a raw byte,
  // so -1 becomes 0xFF in the record.
  int8_t xOffset;
  // Goes into the high nibble of record byte 4. The check yOffset + height <= kRetroFontHeight
  // keeps it within that nibble.
  uint8_t yOffset;
  // Goes into the low nibble of record byte 4, so artIsWellFormed rejects values above 15.
  uint8_t advance;
  // Art rows from top to bottom. They must all have the same length, and the first null ends the
  // list.
  const char* rows[kMaxGlyphRows];
};

// clang-format off
constexpr GlyphArt kGlyphArt[kRetroGlyphCount] = {
    {' ', -1, 15, 2, {
        "..."}},
    {'!', 0, 4, 2, {
        "#",
        "#",
        "#",
        "#",
        "#",
        "#",
        ".",
        "#"}},
    {'"', 0, 4, 4, {
        "#.#",
        "#.#",
        "#.#"}},
    {'#', 0, 4, 6, {
        ".#.#.",
        ".#.#.",
        "#####",
        ".#.#.",
        ".#.#.",
        "#####",
        ".#.#.",
        ".#.#."}},
    {'$', 0, 3, 6, {
        "..#..",
        ".####",
        "#.#..",
        "#.#..",
        ".###.",
        "..#.#",
        "..#.#",
        "####.",
        "..#.."}},
    {'%', 0, 4, 6, {
        "##..#",
        "##..#",
        "...#.",
        "..#..",
        "..#..",
        ".#...",
        "#..##",
        "#..##"}},
    {'&', 0, 4, 6, {
        ".##..",
        "#..#.",
        "#..#.",
        ".##..",
        "#.#.#",
        "#..#.",
        "#..#.",
        ".##.#"}},
    {'\'', 0, 4, 2, {
        "#",
        "#",
        "#"}},
    {'(', 0, 3, 3, {
        ".#",
        "#.",
        "#.",
        "#.",
        "#.",
        "#.",
        "#.",
        "#.",
        "#.",
        ".#"}},
    {')', 0, 3, 3, {
        "#.",
        ".#",
        ".#",
        ".#",
        ".#",
        ".#",
        ".#",
        ".#",
        ".#",
        "#."}},
    {'*', 0, 5, 6, {
        "..#..",
        "#.#.#",
        ".###.",
        "#.#.#",
        "..#.."}},
    {'+', 0, 6, 6, {
        "..#..",
        "..#..",
        "#####",
        "..#..",
        "..#.."}},
    {',', 0, 10, 3, {
        ".#",
        ".#",
        "#."}},
    {'-', 0, 8, 5, {
        "####"}},
    {'.', 0, 11, 2, {
        "#"}},
    {'/', 0, 4, 6, {
        "....#",
        "....#",
        "...#.",
        "..#..",
        "..#..",
        ".#...",
        "#....",
        "#...."}},
    {'0', 0, 4, 6, {
        ".###.",
        "#...#",
        "#..##",
        "#.#.#",
        "#.#.#",
        "##..#",
        "#...#",
        ".###."}},
    {'1', 0, 4, 6, {
        "..#..",
        ".##..",
        "#.#..",
        "..#..",
        "..#..",
        "..#..",
        "..#..",
        "#####"}},
    {'2', 0, 4, 6, {
        ".###.",
        "#...#",
        "....#",
        "...#.",
        "..#..",
        ".#...",
        "#....",
        "#####"}},
    {'3', 0, 4, 6, {
        ".###.",
        "#...#",
        "....#",
        "..##.",
        "....#",
        "....#",
        "#...#",
        ".###."}},
    {'4', 0, 4, 6, {
        "...#.",
        "..##.",
        ".#.#.",
        "#..#.",
        "#####",
        "...#.",
        "...#.",
        "...#."}},
    {'5', 0, 4, 6, {
        "#####",
        "#....",
        "#....",
        "####.",
        "....#",
        "....#",
        "#...#",
        ".###."}},
    {'6', 0, 4, 6, {
        ".###.",
        "#....",
        "#....",
        "####.",
        "#...#",
        "#...#",
        "#...#",
        ".###."}},
    {'7', 0, 4, 6, {
        "#####",
        "....#",
        "...#.",
        "...#.",
        "..#..",
        "..#..",
        ".#...",
        ".#..."}},
    {'8', 0, 4, 6, {
        ".###.",
        "#...#",
        "#...#",
        ".###.",
        "#...#",
        "#...#",
        "#...#",
        ".###."}},
    {'9', 0, 4, 6, {
        ".###.",
        "#...#",
        "#...#",
        "#...#",
        ".####",
        "....#",
        "....#",
        ".###."}},
    {':', 0, 7, 2, {
        "#",
        ".",
        ".",
        ".",
        "#"}},
    {';', 0, 7, 3, {
        ".#",
        "..",
        "..",
        "..",
        ".#",
        ".#",
        "#."}},
    {'<', 0, 5, 5, {
        "...#",
        "..#.",
        ".#..",
        "#...",
        ".#..",
        "..#.",
        "...#"}},
    {'=', 0, 7, 5, {
        "####",
        "....",
        "####"}},
    {'>', 0, 5, 5, {
        "#...",
        ".#..",
        "..#.",
        "...#",
        "..#.",
        ".#..",
        "#..."}},
    {'?', 0, 4, 6, {
        ".###.",
        "#...#",
        "....#",
        "...#.",
        "..#..",
        "..#..",
        ".....",
        "..#.."}},
    {'@', 0, 4, 6, {
        ".###.",
        "#...#",
        "#.###",
        "#.#.#",
        "#.###",
        "#....",
        "#...#",
        ".###."}},
    {'A', 0, 4, 6, {
        ".###.",
        "#...#",
        "#...#",
        "#...#",
        "#####",
        "#...#",
        "#...#",
        "#...#"}},
    {'B', 0, 4, 6, {
        "####.",
        "#...#",
        "#...#",
        "####.",
        "#...#",
        "#...#",
        "#...#",
        "####."}},
    {'C', 0, 4, 6, {
        ".###.",
        "#...#",
        "#....",
        "#....",
        "#....",
        "#....",
        "#...#",
        ".###."}},
    {'D', 0, 4, 6, {
        "####.",
        "#...#",
        "#...#",
        "#...#",
        "#...#",
        "#...#",
        "#...#",
        "####."}},
    {'E', 0, 4, 6, {
        "#####",
        "#....",
        "#....",
        "####.",
        "#....",
        "#....",
        "#....",
        "#####"}},
    {'F', 0, 4, 6, {
        "#####",
        "#....",
        "#....",
        "####.",
        "#....",
        "#....",
        "#....",
        "#...."}},
    {'G', 0, 4, 6, {
        ".###.",
        "#...#",
        "#....",
        "#....",
        "#.###",
        "#...#",
        "#...#",
        ".###."}},
    {'H', 0, 4, 6, {
        "#...#",
        "#...#",
        "#...#",
        "#####",
        "#...#",
        "#...#",
        "#...#",
        "#...#"}},
    {'I', 0, 4, 4, {
        "###",
        ".#.",
        ".#.",
        ".#.",
        ".#.",
        ".#.",
        ".#.",
        "###"}},
    {'J', 0, 4, 6, {
        "..###",
        "...#.",
        "...#.",
        "...#.",
        "...#.",
        "#..#.",
        "#..#.",
        ".##.."}},
    {'K', 0, 4, 6, {
        "#...#",
        "#..#.",
        "#.#..",
        "##...",
        "#.#..",
        "#..#.",
        "#...#",
        "#...#"}},
    {'L', 0, 4, 6, {
        "#....",
        "#....",
        "#....",
        "#....",
        "#....",
        "#....",
        "#....",
        "#####"}},
    {'M', 0, 4, 9, {
        "#......#",
        "##....##",
        "#.#..#.#",
        "#..##..#",
        "#......#",
        "#......#",
        "#......#",
        "#......#"}},
    {'N', 0, 4, 6, {
        "#...#",
        "##..#",
        "##..#",
        "#.#.#",
        "#.#.#",
        "#..##",
        "#..##",
        "#...#"}},
    {'O', 0, 4, 6, {
        ".###.",
        "#...#",
        "#...#",
        "#...#",
        "#...#",
        "#...#",
        "#...#",
        ".###."}},
    {'P', 0, 4, 6, {
        "####.",
        "#...#",
        "#...#",
        "####.",
        "#....",
        "#....",
        "#....",
        "#...."}},
    {'Q', 0, 4, 6, {
        ".###.",
        "#...#",
        "#...#",
        "#...#",
        "#...#",
        "#.#.#",
        "#..#.",
        ".##.#"}},
    {'R', 0, 4, 6, {
        "####.",
        "#...#",
        "#...#",
        "####.",
        "#.#..",
        "#..#.",
        "#...#",
        "#...#"}},
    {'S', 0, 4, 6, {
        ".###.",
        "#...#",
        "#....",
        ".###.",
        "....#",
        "....#",
        "#...#",
        ".###."}},
    {'T', 0, 4, 6, {
        "#####",
        "..#..",
        "..#..",
        "..#..",
        "..#..",
        "..#..",
        "..#..",
        "..#.."}},
    {'U', 0, 4, 6, {
        "#...#",
        "#...#",
        "#...#",
        "#...#",
        "#...#",
        "#...#",
        "#...#",
        ".###."}},
    {'V', 0, 4, 6, {
        "#...#",
        "#...#",
        "#...#",
        "#...#",
        ".#.#.",
        ".#.#.",
        "..#..",
        "..#.."}},
    {'W', 0, 4, 9, {
        "#......#",
        "#......#",
        "#......#",
        "#......#",
        "#..##..#",
        "#.#..#.#",
        "##....##",
        "#......#"}},
    {'X', 0, 4, 6, {
        "#...#",
        "#...#",
        ".#.#.",
        "..#..",
        "..#..",
        ".#.#.",
        "#...#",
        "#...#"}},
    {'Y', 0, 4, 6, {
        "#...#",
        "#...#",
        ".#.#.",
        "..#..",
        "..#..",
        "..#..",
        "..#..",
        "..#.."}},
    {'Z', 0, 4, 6, {
        "#####",
        "....#",
        "...#.",
        "..#..",
        ".#...",
        "#....",
        "#....",
        "#####"}},
    {'[', 0, 3, 3, {
        "##",
        "#.",
        "#.",
        "#.",
        "#.",
        "#.",
        "#.",
        "#.",
        "#.",
        "##"}},
    {'\\', 0, 4, 6, {
        "#....",
        "#....",
        ".#...",
        "..#..",
        "..#..",
        "...#.",
        "....#",
        "....#"}},
    {']', 0, 3, 3, {
        "##",
        ".#",
        ".#",
        ".#",
        ".#",
        ".#",
        ".#",
        ".#",
        ".#",
        "##"}},
    {'^', 0, 4, 6, {
        "..#..",
        ".#.#.",
        "#...#"}},
    {'_', 0, 12, 6, {
        "#####"}},
    {'`', 0, 4, 3, {
        "#.",
        ".#"}},
    {'a', 0, 6, 6, {
        ".###.",
        "....#",
        ".####",
        "#...#",
        "#...#",
        ".####"}},
    {'b', 0, 4, 6, {
        "#....",
        "#....",
        "####.",
        "#...#",
        "#...#",
        "#...#",
        "#...#",
        "####."}},
    {'c', 0, 6, 6, {
        ".###.",
        "#...#",
        "#....",
        "#....",
        "#...#",
        ".###."}},
    {'d', 0, 4, 6, {
        "....#",
        "....#",
        ".####",
        "#...#",
        "#...#",
        "#...#",
        "#...#",
        ".####"}},
    {'e', 0, 6, 6, {
        ".###.",
        "#...#",
        "#####",
        "#....",
        "#...#",
        ".###."}},
    {'f', 0, 4, 5, {
        "..##",
        ".#..",
        "####",
        ".#..",
        ".#..",
        ".#..",
        ".#..",
        ".#.."}},
    {'g', 0, 6, 6, {
        ".####",
        "#...#",
        "#...#",
        "#...#",
        "#...#",
        ".####",
        "....#",
        "....#",
        "####."}},
    {'h', 0, 4, 6, {
        "#....",
        "#....",
        "####.",
        "#...#",
        "#...#",
        "#...#",
        "#...#",
        "#...#"}},
    {'i', 0, 4, 2, {
        "#",
        ".",
        "#",
        "#",
        "#",
        "#",
        "#",
        "#"}},
    {'j', -1, 6, 3, {
        "..#",
        "...",
        "..#",
        "..#",
        "..#",
        "..#",
        "..#",
        "..#",
        "#.#",
        ".#."}},
    {'k', 0, 4, 5, {
        "#...",
        "#...",
        "#..#",
        "#.#.",
        "##..",
        "#.#.",
        "#..#",
        "#..#"}},
    {'l', 0, 4, 3, {
        "#.",
        "#.",
        "#.",
        "#.",
        "#.",
        "#.",
        "#.",
        ".#"}},
    {'m', 0, 6, 8, {
        "###.##.",
        "#..#..#",
        "#..#..#",
        "#..#..#",
        "#..#..#",
        "#..#..#"}},
    {'n', 0, 6, 6, {
        "####.",
        "#...#",
        "#...#",
        "#...#",
        "#...#",
        "#...#"}},
    {'o', 0, 6, 6, {
        ".###.",
        "#...#",
        "#...#",
        "#...#",
        "#...#",
        ".###."}},
    {'p', 0, 6, 6, {
        "####.",
        "#...#",
        "#...#",
        "#...#",
        "#...#",
        "####.",
        "#....",
        "#....",
        "#...."}},
    {'q', 0, 6, 6, {
        ".####",
        "#...#",
        "#...#",
        "#...#",
        "#...#",
        ".####",
        "....#",
        "....#",
        "....#"}},
    {'r', 0, 6, 5, {
        "#.##",
        "##..",
        "#...",
        "#...",
        "#...",
        "#..."}},
    {'s', 0, 6, 6, {
        ".####",
        "#....",
        ".###.",
        "....#",
        "....#",
        "####."}},
    {'t', 0, 4, 5, {
        ".#..",
        ".#..",
        "####",
        ".#..",
        ".#..",
        ".#..",
        ".#..",
        "..##"}},
    {'u', 0, 6, 6, {
        "#...#",
        "#...#",
        "#...#",
        "#...#",
        "#...#",
        ".####"}},
    {'v', 0, 6, 6, {
        "#...#",
        "#...#",
        "#...#",
        ".#.#.",
        ".#.#.",
        "..#.."}},
    {'w', 0, 6, 8, {
        "#.....#",
        "#.....#",
        "#..#..#",
        "#..#..#",
        "#..#..#",
        ".##.##."}},
    {'x', 0, 6, 6, {
        "#...#",
        ".#.#.",
        "..#..",
        "..#..",
        ".#.#.",
        "#...#"}},
    {'y', 0, 6, 6, {
        "#...#",
        "#...#",
        "#...#",
        "#...#",
        "#...#",
        ".####",
        "....#",
        "....#",
        ".###."}},
    {'z', 0, 6, 6, {
        "#####",
        "...#.",
        "..#..",
        ".#...",
        "#....",
        "#####"}},
    {'{', 0, 3, 4, {
        "..#",
        ".#.",
        ".#.",
        ".#.",
        "#..",
        ".#.",
        ".#.",
        ".#.",
        ".#.",
        "..#"}},
    {'|', 0, 3, 2, {
        "#",
        "#",
        "#",
        "#",
        "#",
        "#",
        "#",
        "#",
        "#",
        "#"}},
    {'}', 0, 3, 4, {
        "#..",
        ".#.",
        ".#.",
        ".#.",
        "..#",
        ".#.",
        ".#.",
        ".#.",
        ".#.",
        "#.."}},
    {'~', 0, 7, 6, {
        ".##.#",
        "#.##."}},
    {'\x7f', 0, 4, 6, {
        "#####",
        "#####",
        "#####",
        "#####",
        "#####",
        "#####",
        "#####",
        "#####"}},
};
// clang-format on

struct GlyphPlace {
  // Top-left corner of the glyph in the font bitmap, with the row counted from the top. Columns
  // run 0 to 255 and rows 0 to 15.
  uint8_t column, row;
};

// Glyphs whose place in the bitmap is fixed; everything else is packed around them.
struct PinnedGlyph {
  // Character whose glyph is placed at a fixed spot rather than by packFreely.
  char code;
  // Top-left corner that packGlyphs reserves for this glyph before any other glyph is placed.
  GlyphPlace place;
};
// These glyphs are placed in list order, and any overlap makes the packing incomplete. 'j' (3 x
// 10) takes columns 51 to 53, rows 0 to 9; 'M' (8 x 8) takes columns 80 to 87; 'A' (5 x 8) takes
// columns 195 to 199; ' ' (3 x 1) takes columns 19 to 21 on row 12.
constexpr PinnedGlyph kPinnedGlyphs[] = {
    {' ', {19, 12}}, {'j', {51, 0}}, {'M', {80, 0}}, {'A', {195, 0}}};

// Counts characters up to the terminating zero, so lengths can be measured in constant
// expressions.
constexpr int32_t textLength(const char* text) {
  int32_t n = 0;
  while (text[n]) ++n;
  return n;
}

// Width is taken from the first row only. artIsWellFormed checks that every other row matches it.
constexpr int32_t glyphWidth(const GlyphArt& g) { return textLength(g.rows[0]); }

// Counts the rows before the first null slot, capped at kMaxGlyphRows. For example, ' ' gives 1,
// 'g' gives 9 and '(' gives 10.
constexpr int32_t glyphHeight(const GlyphArt& g) {
  int32_t n = 0;
  while (n < kMaxGlyphRows && g.rows[n]) ++n;
  return n;
}

// Compile-time check of the art. Each test matches a limit that the packing or the 5-byte record
// relies on.
constexpr bool artIsWellFormed() {
  for (int32_t i = 0; i < kRetroGlyphCount; ++i) {
    const GlyphArt& g = kGlyphArt[i];
    // Requires the characters in order: entry 0 is ' ' and entry 95 is '\x7f'. Any gap or swap
    // fails here.
    if (g.code != static_cast<char>(32 + i)) return false;
    const int32_t width = glyphWidth(g), height = glyphHeight(g);
    // Width and height must each fit a nibble of record byte 2, and the glyph must end within the
    // line. For example, 'g' starts at row 6 with 9 rows and ends at row 15, within 16. Width 0 is
    // rejected, so an empty first row fails.
    if (width < 1 || width > 15 || height < 1 || g.yOffset + height > kRetroFontHeight)
      return false;
    // Advance shares record byte 4 with yOffset and gets only the low 4 bits.
    if (g.advance > 15) return false;
    for (int32_t k = 0; k < height; ++k) {
      // Every row must be exactly as long as the first, because buildFontFile reads each row up to
      // glyphWidth.
      if (textLength(g.rows[k]) != width) return false;
      for (int32_t c = 0; c < width; ++c) {
        // Only '#' sets a pixel. Any character other than '#' or '.' is taken as a typo and
        // rejected.
        if (g.rows[k][c] != '#' && g.rows[k][c] != '.') return false;
      }
    }
  }
  return true;
}
// A broken table stops the build here instead of producing a wrong font file.
static_assert(artIsWellFormed(), "every glyph: its code in order, equal rows of '#' and '.'");

// Occupied rows of each bitmap column, as bit masks.
struct Occupancy {
  // One 16-bit mask per bitmap column. Bit y is set once row y, counted from the top, belongs to
  // some glyph. Sixteen bits hold exactly the 16 rows of the line.
  uint16_t columns[kRetroFontWidth] = {};

  // True only if the width x height box lies inside the bitmap and touches no taken bit. A box
  // running past the right or bottom edge counts as not free, so packFreely and packGlyphs never
  // write outside the array.
  constexpr bool isFree(int32_t x, int32_t y, int32_t width, int32_t height) const {
    if (x + width > kRetroFontWidth || y + height > kRetroFontHeight) return false;
    // The mask has height bits starting at bit y. For height 3 at y 12 it is 7 << 12 = 0x7000. The
    // arithmetic is 32-bit, so height 16 does not overflow.
    const uint32_t mask = ((1u << height) - 1) << y;
    for (int32_t c = x; c < x + width; ++c) {
      if (columns[c] & mask) return false;
    }
    return true;
  }

  // Marks the box as used. It does no bounds checks, so every caller first confirms the box with
  // isFree.
  constexpr void take(int32_t x, int32_t y, int32_t width, int32_t height) {
    const uint32_t mask = ((1u << height) - 1) << y;
    // Narrowing back to 16 bits loses nothing: isFree has already rejected y + height > 16, so the
    // mask has no bits above 15.
    for (int32_t c = x; c < x + width; ++c) columns[c] = static_cast<uint16_t>(columns[c] | mask);
  }
};

// Lets the free packing skip the glyphs packGlyphs has already placed at fixed spots.
constexpr bool isPinned(char code) {
  for (const PinnedGlyph& p : kPinnedGlyphs) {
    if (p.code == code) return true;
  }
  return false;
}

// Leftmost free place, then topmost: tall glyphs first, so short ones fill the gaps below them.
constexpr bool packFreely(Occupancy& used, const GlyphArt& g, GlyphPlace& place) {
  // Tries every position in column-major order: all rows of column 0, then column 1, and so on.
  // The first free box wins.
  const int32_t width = glyphWidth(g), height = glyphHeight(g);
  for (int32_t x = 0; x < kRetroFontWidth; ++x) {
    // y stops where the glyph's bottom would pass row 15.
    for (int32_t y = 0; y + height <= kRetroFontHeight; ++y) {
      if (!used.isFree(x, y, width, height)) continue;
      used.take(x, y, width, height);
      place = {static_cast<uint8_t>(x), static_cast<uint8_t>(y)};
      return true;
    }
  }
  // Reached only when no column has room. packGlyphs then returns with complete still false.
  return false;
}

// Result of packGlyphs, indexed by character code minus 32. Places stay zero for glyphs that were
// never reached.
struct Packing {
  GlyphPlace places[kRetroGlyphCount] = {};
  bool complete = false;
};

// Reserves the pinned places first, then packs the other glyphs from tallest to shortest. Glyphs
// of equal height go in character order. On any failure it returns early with complete false,
// which trips the static_assert that follows.
constexpr Packing packGlyphs() {
  Packing packing;
  Occupancy used;
  for (const PinnedGlyph& p : kPinnedGlyphs) {
    const GlyphArt& g = kGlyphArt[p.code - 32];
    // A pinned box that overlaps an earlier pinned box, or runs off the bitmap, ends the packing.
    if (!used.isFree(p.place.column, p.place.row, glyphWidth(g), glyphHeight(g))) return packing;
    used.take(p.place.column, p.place.row, glyphWidth(g), glyphHeight(g));
    packing.places[p.code - 32] = p.place;
  }
  // Heights from 10 down to 1 cover every glyph, because artIsWellFormed limits heights to that
  // range.
  for (int32_t height = kMaxGlyphRows; height >= 1; --height) {
    for (const GlyphArt& g : kGlyphArt) {
      // Only glyphs of the current height are handled in this pass. Pinned glyphs are skipped so
      // that they are not placed a second time.
      if (glyphHeight(g) != height || isPinned(g.code)) continue;
      if (!packFreely(used, g, packing.places[g.code - 32])) return packing;
    }
  }
  // Set only after every one of the 96 glyphs has a place.
  packing.complete = true;
  return packing;
}

// Computed once at compile time. Both the bitmap pixels and the glyph records read it, so each
// record points to where its glyph was actually drawn.
constexpr Packing kPacking = packGlyphs();
static_assert(kPacking.complete, "the glyphs no longer fit into the 256 x 16 font bitmap");

// One bit per pixel with a two-entry palette. A 256-pixel row is 32 bytes, already a multiple of
// 4, so rows need no padding and the pixel area is 32 x 16 = 512 bytes.
constexpr uint32_t kFontFileSize = retro_bitmap::fileSize(kRetroFontWidth, kRetroFontHeight, 1, 2);

// Builds the complete font file. The array is zero-filled, so every pixel starts as palette entry
// 0 and every unwritten header byte is zero.
constexpr std::array<uint8_t, kFontFileSize> buildFontFile() {
  std::array<uint8_t, kFontFileSize> file{};
  retro_bitmap::writeHeaders(file, kRetroFontWidth, kRetroFontHeight, 1, 2);
  const uint32_t palette = kBitmapFileHeaderBytes + kBitmapInfoHeaderBytes;
  // Written little-endian, the value gives the bytes FF FF FF 00: blue, green and red at full and
  // the reserved byte zero, so entry 1 is white. Entry 0 is never written and stays black.
  retro_bitmap::putWord(file, palette + 4, 0x00FFFFFF);  // entry 0 black, entry 1 white ink
  const uint32_t pixels = retro_bitmap::pixelOffset(2);
  for (const GlyphArt& g : kGlyphArt) {
    // Uses the spot chosen by packGlyphs, so a glyph is drawn exactly where its record says.
    const GlyphPlace place = kPacking.places[g.code - 32];
    for (int32_t k = 0; k < glyphHeight(g); ++k) {
      for (int32_t i = 0; i < glyphWidth(g); ++i) {
        // A '.' leaves its bit at 0, the black entry.
        if (g.rows[k][i] != '#') continue;
        const int32_t x = place.column + i, fromTop = place.row + k;
        // The bitmap is stored bottom-up, so the row from the top is flipped. For example, fromTop
        // 0 is stored as the last row and fromTop 15 as the first. Each byte then holds 8 pixels
        // of that row.
        const uint32_t at = pixels + (kRetroFontHeight - 1 - fromTop) * kRetroFontRowBytes + x / 8;
        // The leftmost pixel is the most significant bit. For example, x = 10 sets bit 0x80 >> 2 =
        // 0x20 in byte 1 of its row.
        file[at] = static_cast<uint8_t>(file[at] | (0x80 >> (x % 8)));
      }
    }
  }
  return file;
}

// Builds one 5-byte record per glyph, in character order: column, row, width and height, xOffset,
// then yOffset and advance. For example, 'j' is placed at (51, 0), is 3 x 10 with offsets -1 and 6
// and advance 3, and gives 51, 0, 0x3A, 0xFF, 0x63.
constexpr RetroGlyphTable buildGlyphTable() {
  RetroGlyphTable table{};
  for (int32_t i = 0; i < kRetroGlyphCount; ++i) {
    const GlyphArt& g = kGlyphArt[i];
    uint8_t* record = table.records + i * kRetroGlyphRecordBytes;
    record[0] = kPacking.places[i].column;
    record[1] = kPacking.places[i].row;
    // Width goes in the high nibble and height in the low nibble. For example, 'M' at 8 x 8 gives
    // 0x88.
    record[2] = static_cast<uint8_t>(glyphWidth(g) << 4 | glyphHeight(g));
    // Two's complement byte. Whoever reads the record must take it as signed to get -1 back.
    record[3] = static_cast<uint8_t>(g.xOffset);
    // For example, 'M' with yOffset 4 and advance 9 gives 0x49.
    record[4] = static_cast<uint8_t>(g.yOffset << 4 | g.advance);
  }
  // The length covers the whole records member, in bytes.
  table.length = sizeof(table.records);
  return table;
}

// The font file is built at compile time and placed in static storage, so the pointer exported
// below stays valid for the whole run.
constexpr std::array<uint8_t, kFontFileSize> kFontFile = buildFontFile();

}  // namespace

// Exported as a raw pointer and a size, so callers need only the two values declared in
// retro_assets.h.
const uint8_t* const retroFontFile = kFontFile.data();
const uint32_t retroFontFileSize = kFontFileSize;
// constinit makes the table a constant, initialized before any dynamic initialization runs. Code
// that runs during static start-up therefore never sees it empty.
constinit const RetroGlyphTable retroGlyphTable = buildGlyphTable();

}  // namespace ruvo
