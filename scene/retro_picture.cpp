// The retro screen's logo: the show's name in italic chrome letters with a dark outline and a
// drop shadow, in front of a striped sunset over a perspective grid, with a few twinkles. It is
// drawn below as text art, one character per pixel, and turned at compile time into a 160 x 80
// bitmap file of 8 bits per pixel. '.' is the transparent palette index; every other character
// names a palette entry in kPictureColours.
#include <array>
#include <cstdint>

#include "scene/retro_assets.h"
#include "scene/retro_bitmap.h"

namespace ruvo {
namespace {

// One entry of the picture's legend: the art character and the palette entry it stands for.
struct PictureColour {
  char key;
  // Position in the 256-entry palette. '.' maps to kRetroTransparentIndex and the other keys use
  // entries 32 to 97. Entries that no key names stay zero in the file.
  uint8_t index;  // palette entry
  // Written to the file in blue, green, red order by buildPictureFile.
  uint8_t red, green, blue;
};

// Ordered from dark to light.
constexpr PictureColour kPictureColours[] = {
    {'.', kRetroTransparentIndex, 255, 0, 255},
    {'0', 32, 16, 6, 36},
    {'1', 33, 46, 8, 70},
    {'2', 34, 43, 21, 46},
    {'3', 35, 66, 32, 48},
    {'4', 36, 70, 30, 50},
    {'5', 37, 30, 40, 120},
    {'6', 38, 34, 47, 105},
    {'7', 39, 88, 44, 50},
    {'8', 40, 46, 67, 126},
    {'9', 41, 123, 28, 136},
    {'A', 42, 111, 50, 54},
    {'B', 43, 104, 58, 57},
    {'C', 44, 53, 77, 159},
    {'D', 45, 156, 36, 152},
    {'E', 46, 59, 88, 148},
    {'F', 47, 114, 76, 68},
    {'G', 48, 152, 71, 58},
    {'H', 49, 196, 40, 168},
    {'I', 50, 189, 44, 168},
    {'J', 51, 75, 104, 158},
    {'K', 52, 124, 94, 78},
    {'L', 53, 76, 114, 197},
    {'M', 54, 214, 53, 153},
    {'N', 55, 95, 117, 158},
    {'O', 56, 134, 111, 90},
    {'P', 57, 222, 52, 184},
    {'Q', 58, 180, 98, 71},
    {'R', 59, 232, 67, 139},
    {'S', 60, 114, 129, 158},
    {'T', 61, 255, 60, 200},
    {'U', 62, 250, 80, 124},
    {'V', 63, 134, 142, 158},
    {'W', 64, 99, 151, 236},
    {'X', 65, 199, 130, 91},
    {'Y', 66, 255, 101, 110},
    {'Z', 67, 255, 125, 95},
    {'a', 68, 255, 120, 230},
    {'b', 69, 128, 181, 255},
    {'c', 70, 218, 162, 110},
    {'d', 71, 255, 149, 81},
    {'e', 72, 190, 176, 183},
    {'f', 73, 176, 180, 208},
    {'g', 74, 255, 172, 66},
    {'h', 75, 205, 183, 185},
    {'i', 76, 184, 193, 221},
    {'j', 77, 164, 204, 255},
    {'k', 78, 219, 191, 186},
    {'l', 79, 255, 191, 79},
    {'m', 80, 236, 194, 130},
    {'n', 81, 150, 220, 255},
    {'o', 82, 192, 206, 235},
    {'p', 83, 229, 200, 191},
    {'q', 84, 255, 209, 96},
    {'r', 85, 200, 219, 248},
    {'s', 86, 235, 211, 198},
    {'t', 87, 199, 227, 255},
    {'u', 88, 255, 226, 113},
    {'v', 89, 242, 222, 204},
    {'w', 90, 211, 229, 255},
    {'x', 91, 223, 237, 255},
    {'y', 92, 248, 234, 211},
    {'z', 93, 255, 244, 130},
    {'#', 94, 235, 245, 255},
    {'$', 95, 235, 250, 255},
    {'%', 96, 248, 253, 255},
    {'&', 97, 255, 255, 255},
};

// clang-format off
constexpr const char* kPictureArt[kRetroPictureHeight] = {
    "................................................................................................................................................................",
    "................................................................................................................................................................",
    "................................................................................................................................................................",
    "................................................................................................................................................................",
    "................................................................................................................................................................",
    "..........................................................................zzzzzzzzzzzz..........................................................................",
    "......................................................................zzzzzzzzzzzzzzzzzzzz......................................................................",
    "....................................................................zzzzzzzzzzzzzzzzzzzzzzzz....................................................................",
    "..................................................................uuuuuuuuuuuuuuuuuuuuuuuuuuuu..................................................................",
    "............n.....00000000000000000000...............0000000....uuuuuuuuu0000000uuuuuuuu0000000u............0000000................000000000000.................",
    "............n....00ffffffffffffffffff001............00fffff001uuuuuuuuuu00fffff001uuuuu00fffff001u.........00fffff001............000ffffffffff000...............",
    "............&...00ff55555555555555555f000..........00ff5555f011uuuuuuuu00ff5555f011uuu00ff5555f011u.......00ff5555f011.........000fff555555555ff001.............",
    ".........nn&&&nn0iiCCCCCCCCCCCCCCCCCCCii011........0iiCCCCC6011uuuuuuuu0iiCCCCC6011uuu0iiCCCCC6011uu......0iiCCCCC6011.......000iiiCCCCCCCCCCCCCi001............",
    "............&..00iCCCCCCCCCCCCCCCCCCCCCC001.......00iCCCCCC6011qqqqqqq00iCCCCCC6011qq00iCCCCCCC001qqq....00iCCCCCC6011......00iiiCCCCCCCCCCCCCCCCi001...........",
    "............n..0ooLLLLLLLLLLLLLLLLLLLLLLo011......0ooLLLLLL8011qqqqqqq0ooLLLLLL801nqq0ooLLLLLLLo011qqq..00ooLLLLLL8011.....00ooLLLLLLLLLLLLLLLLLLLo011..........",
    "............n..0oLLLLLLLLLLLLLLLLLLLLLLLL001......0oLLLLLLL8011qqqqqqq0oLLLLLLL801&qq0oLLLLLLLL8011qqqq.0ooLLLLLL88011....00ooLLLLLLLLLLLLLLLLLLLLL001..........",
    "...............0oLLLLLLLLLLLLLLLLLLLLLLLLo011.....0oLLLLLL88011qqqqqqq0oLLLLLL88n&&&n00LLLLLLLL8011qqqq00oLLLLLL880011...00ooLLLLLLLLLLLLLLLLLLLLLLo011.........",
    "..............00rWWWWWWEEEEEEEEEWWWWWWWWWE011....00rWWWWWWE0011qqqqqq00rWWWWWWE001&qqq0rWWWWWWWE011qqqq0rrWWWWWWE00111...0rrWWWWWWWWWEEEWWWWWWWWWWWE011.........",
    "..............0rrWWWWWWE00000000EWWWWWWWWE011....0rrWWWWWWE0111llllll0rrWWWWWWE011nlll0rWWWWWWWE011lll00rWWWWWWEE01111..00rWWWWWWWEEEE00EEWWWWWWWWWE011.........",
    "..............0rWWWWWWEE011111100WWWWWWWEE011....0rWWWWWWWE0111llllll0rWWWWWWWE0111lll0rWWWWWWWE011ll00rrWWWWWWE00111...0rrWWWWWWEE0000000EWWWWWWWWE011.........",
    "..............0wbbbbbbJ0011111100wbbbbbbJ0011....0wbbbbbbJJ011lllllll0wbbbbbbJJ011llll0wbbbbbbbJ011ll0wwbbbbbbJJ0111...00wbbbbbbJJ001111100bbbbbbbbJ011.........",
    ".............00wbbbbbbJ0111....0wwbbbbbbJ0111...00wbbbbbbJ0011llllll00wbbbbbbJ0011llll0wbbbbbbbb001l00wbbbbbbJJ00111...0wwbbbbbbJ0011111110wbbbbbbbJ011.........",
    ".............0xxjjjjjjN0111..000xjjjjjjNN0111...0xxjjjjjjN0111llllll0xxjjjjjjN0111llll0xjjjjjjjjx0110xxjjjjjjN00111...00xjjjjjjNN01111....0xjjjjjjjN011.........",
    ".............0xjjjjjjjj0000000xxxjjjjjjN0011....0xjjjjjjjN0111gggggg0xjjjjjjjN0111gggg0xjjjjjjjjN0100xjjjjjjNN01111...0xxjjjjjjN00111.....0xjjjjjjjN011.........",
    ".............0xjjjjjjjjxxxxxxxxjjjjjjjNN0111....0xjjjjjjNN011ggggggg0xjjjjjjNN011ggggg0xjjjjjjjjN000xxjjjjjjN00111....0xjjjjjjjN0111......0xjjjjjjjN011.........",
    "............00#tttttttttttttttttttttttS00111...00#ttttttS0011gggggg00#ttttttS0011ggggg00ttttttttS00##ttttttSS0111.....0#ttttttSS0111......0#ttttttSS011.........",
    "............0##ttttttttttttttttttttttSS0111....0##ttttttS0111gggggg0##ttttttS0111gggggg0#tttttttS00#ttttttSS00111....00#ttttttS0011......00#ttttttS0011.........",
    "............0#ttttttttttttttttttttttSS00111....0#tttttttS0111gggggg0#tttttttS0111gggggg0#tttttttt0##ttttttS00111.....0##ttttttS0111......0##ttttttS0111.........",
    "............0%$$$$$$$$$$$$$$$$$$$$VVV00111.....0%$$$$$$VV011ddddddd0%$$$$$$VV011ddddddd0%$$$$$$$$%%$$$$$$VV01111.....0%$$$$$$$V0111......0%$$$$$$$V0111.........",
    "...........00e4444444444444444444220001111.....0e44444420011ddddddd0e44444420011ddddddd0e4444444444444444200111......0e44444422011.......0e44444422011..........",
    "...........0hhAAAAAAAAAAAAAAAAAAA30011111.....00hAAAAAA30111dddddd00hAAAAAA30111ddddddd0hAAAAAAAAAAAAAAA330111d.....00hAAAAAA30011......00hAAAAAA30011..........",
    "...........0hAAAAAAA333AAAAAAAAAA3011111......0hhAAAAAA30111dddddd0hhAAAAAA30111ddddddd0hAAAAAAAAAAAAAA3300111d.....0hhAAAAAA30111......0hhAAAAAA30111..........",
    "...........0hAAAAAA33003AAAAAAAAAA0011........0hAAAAAAA3011ddddddd0hAAAAAA33011dddddddd0hAAAAAAAAAAAAAA300111dd.....0hAAAAAAA30111......0hAAAAAAA30111..........",
    "..........00kGGGGGG70000GGGGGGGGGGk011........0kGGGGGGG7011ZZZZZZ00kGGGGGG70011ZZZZZZZZ00GGGGGGGGGGGGG7701111ZZ.....0kGGGGGGG7011......00kGGGGGG77011...........",
    "..........0kkGGGGGG70110kGGGGGGGGGG001........0kGGGGGGG7011ZZZZZ00kkGGGGGG70111ZZZZZZZZZ0kGGGGGGGGGGGG700111ZZZ.....0kGGGGGGG7011.....00kkGGGGGG70011...........",
    "..........0pQQQQQQQB01100QQQQQQQQQQp001.......0pQQQQQQQQ001ZZZZ00ppQQQQQQBB0111ZZZZZZZZZ0pQQQQQQQQQQQBB0111ZZZZ.....0pQQQQQQQQ001....00ppQQQQQQBB0111...........",
    "..........0pQQQQQQBB011.0pQQQQQQQQQQp011......0pQQQQQQQQp0000000ppQQQQQQBB0011ZZZZZZZZZZ0pQQQQQQQQQQBB00111ZZZZ.....0pQQQQQQQQp000.000ppQQQQQQQn00111...........",
    ".........00pQQQQQQB0011.00BQQQQQQQQQQ001......0pQQQQQQQQQpp00ppppQQQQQQQB00111ZZZZZZZZZZ0pQQQQQQQQQQB00111ZZZZZ.....0pQQQQQQQQQpp000pppQQQQQQQB&0111............",
    ".........0ssXXXXXXF0111..00XXXXXXXXXXs011.....0sXXXXXXXXXXXsssXXXXXXXXXFF01111ZZZZZZZZZZ0sXXXXXXXXXFF01111ZZZZZ.....0sXXXXXXXXXXXssssXXXXXXXXn&&&n11............",
    ".........0sXXXXXXXF0111..10sXXXXXXXXXF011.....00XXXXXXXXXXXXXXXXXXXXXXFF00111YYYYYYYYYYY0sXXXXXXXXXF00111YYYYYY.....00XXXXXXXXXXXXXXXXXXXXXXFF0&111.............",
    ".........0vccccccKK011....00cccccccccK011......0vccccccccccccccccccccKK00111............0vccccccccKK0111.............0vccccccccccccccccccccKK00n111.............",
    ".........0vccccccK0011.....0vccccccccK011......0vcccccccccccccccccccKK001111YYYYYYYYYYYY0vccccccccK00111YYYYYYY......00cccccccccccccccccccKK001111..............",
    ".........0vccccccK0111.....00ccccccccK011......00KccccccccccccccccKKK001111YYYYYYYYYYYYY00cccccccKK0111YYYYYYY........0vcccccccccccccccccKK001111...............",
    ".........0ymmmmmOO0111......0ymmmmmmOO011.......00OmmmmmmmmmmmmmmOO0001111YYYYYYYYYYYYYYY0ymmmmmOO00111YYYYYYY........00OOmmmmmmmmmmmmmOOO001111................",
    ".........0ymmmmOO0011.......00OmmmmOO0011.......100OOOmmmmmmmmOOOO0011111UUUUUUUUUUUUUUUU0ymmmmOO00111UUUUUUUU.........000OOmmmmmmmmOOOO0001111.................",
    ".........00OOOOO00111........00OOOOO00111........10000OOOOOOOOO000011111.................00OOOOO001111.................11000OOOOOOOOO000011111..................",
    "..........00000001111........100000001111.........11100000000000111111UUUUUUUUUUUUUUUUUUUU00000001111UUUUUUUU...........111000000000001111111...................",
    "..........1111111111..........1111111111...........111111111111111111UUUUUUUUUUUUUUUUUUUUU1111111111UUUUUUUUU.............11111111111111111.....................",
    "...........11111111............11111111.............UU111111111111UUUUUUUUUUUUUUUUUUUUUUUUU11111111UUUUUUUUU................111111111111........................",
    "................................................................................................................................................................",
    "................................................................................................................................................................",
    ".....................................................RRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRR.....................................................",
    "......................................................RRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRR......................................................",
    "................................................................................................................................................................",
    "................................................................................................................................................................",
    "........................................................MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM........................................................",
    ".........................................................MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM.........................................................",
    "................................................................................................................................................................",
    "................................................................................................................................................................",
    "................................................................................................................................................................",
    ".............................................................HHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHH.............................................................",
    "................................................................................................................................................................",
    "......a.a.a.a.a.a.a.a.aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.aaa.a.a.a.a.a.a.a.....",
    "...............9.9.9.9.9.9.9.999.99999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999.999.9.9.9.9.9.9...9............",
    "......9.9.....9.9.....99.......99......99......99......9.......9.......9........9......99......99......99......99......99......99......999......9.......9.......",
    ".............9.9.9.9.9.9.9.999.999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999.999.9.9.9.9.9.9...9..........",
    "........9.......9........99.......99.......99.......99.......9........9.........9.......99.......99.......99.......99.......99......999.......9.......9.9.......",
    ".......................D.........D........D........D.........D........D.........D........D........D........DD.......DD........DD.......D........................",
    "....D.D.D.D.D.D.D.D.DDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDD.DDD.D.D.D.D.D.D.D...",
    ".................D..........DD........DD........DD.........D.........D..........D........DD........DD.........DD........DD.........D.........D..................",
    "................D........DD.........DD.........D..........D..........D..........D.........D.........DD.........DD.........DD........DDD.........D.........D.....",
    ".......................I...........I..........I..........I..........I...........I.........II.........II.........II..........II.........I...........I............",
    "....I.I.I.I.I.I.I.I.IIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIII.III.I.I.I.I.I.I.I...",
    "...................I...........II..........I...........I...........I............I..........II..........II..........II..........II..........I....................",
    "..................P..........PP...........P...........P............P............P...........P...........PP..........PP...........PP...........P...........P.....",
    "...............P...........P............PP...........P............P.............P...........PP...........PP...........PP...........P...........P................",
    "............P.............P............P.............P............P.............P............P............P............PP...........PP............P.............",
    ".............P.P.P.P.P.P.P.PPP.PPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPP.PPP.P.P.P.P.P.P...P..........",
    "........T.............TT............TT.............T.............T..............T............TT............TT.............TT............T.............T.........",
    ".....................T.............T.............................T...........................................T.............T...............T....................",
};
// clang-format on

constexpr int32_t kPaletteEntries = 256;
// Eight bits per pixel makes each 160-pixel row exactly 160 bytes, a multiple of 4, so rows carry
// no padding. The file therefore holds 1024 palette bytes and 160 x 80 pixel bytes after the
// headers.
constexpr uint32_t kPictureFileSize =
    retro_bitmap::fileSize(kRetroPictureWidth, kRetroPictureHeight, 8, kPaletteEntries);

// Lookup from an ASCII character to its palette index, with one slot per 7-bit code. A signed
// 16-bit slot lets -1 mean "not in the legend" alongside every real index from 0 to 255.
struct KeyTable {
  int16_t indexOf[128];
};

// Palette index of each text-art character; -1 for characters the legend does not name.
constexpr KeyTable buildKeyTable() {
  // Built at compile time, so the picture file never does a per-pixel search of the legend.
  KeyTable table{};
  // Unnamed characters stay at -1, which artIsWellFormed treats as an error.
  for (int16_t& entry : table.indexOf) entry = -1;
  for (const PictureColour& colour : kPictureColours) {
    // Masking with 127 keeps the slot inside the table for any key. If a key appeared twice, the
    // later entry would overwrite the earlier one.
    table.indexOf[static_cast<uint8_t>(colour.key) & 127] = colour.index;
  }
  return table;
}
// Shared by the art check and the pixel writer, so both use the same mapping.
constexpr KeyTable kKeys = buildKeyTable();

// Compile-time check that the art can be converted directly, with no checks in buildPictureFile.
constexpr bool artIsWellFormed() {
  for (const char* row : kPictureArt) {
    int32_t n = 0;
    for (; row[n]; ++n) {
      const uint8_t key = static_cast<uint8_t>(row[n]);
      // Codes above 127 are rejected before indexing, because indexOf has only 128 slots.
      if (key > 127 || kKeys.indexOf[key] < 0) return false;
    }
    // A row shorter or longer than the picture width would shift every later pixel, so the exact
    // length is required.
    if (n != kRetroPictureWidth) return false;
  }
  return true;
}
// A bad character or row length stops the build here, so buildPictureFile can index every row up
// to the full width.
static_assert(artIsWellFormed(), "every art row: 160 characters, each named in kPictureColours");

// Builds the whole picture file. The array is zero-filled, so each palette entry's fourth byte and
// every unnamed palette entry stay zero.
constexpr std::array<uint8_t, kPictureFileSize> buildPictureFile() {
  std::array<uint8_t, kPictureFileSize> file{};
  retro_bitmap::writeHeaders(file, kRetroPictureWidth, kRetroPictureHeight, 8, kPaletteEntries);
  const uint32_t palette = kBitmapFileHeaderBytes + kBitmapInfoHeaderBytes;
  for (const PictureColour& colour : kPictureColours) {
    // Four bytes per palette entry. For example, index 32 starts 128 bytes into the palette.
    const uint32_t at = palette + 4 * colour.index;
    file[at] = colour.blue;
    file[at + 1] = colour.green;
    file[at + 2] = colour.red;
  }
  // The pixels start right after the full 256-entry palette, not just after the entries in use.
  const uint32_t pixels = retro_bitmap::pixelOffset(kPaletteEntries);
  for (int32_t y = 0; y < kRetroPictureHeight; ++y) {
    // The file is bottom-up, so art row 0 is stored last, at pixels + 79 x 160. The stride is the
    // width because 160-byte rows need no padding.
    const uint32_t row = pixels + (kRetroPictureHeight - 1 - y) * kRetroPictureWidth;
    for (int32_t x = 0; x < kRetroPictureWidth; ++x) {
      // The lookup cannot return -1 here, because the static_assert has already checked every
      // character.
      file[row + x] = static_cast<uint8_t>(kKeys.indexOf[static_cast<uint8_t>(kPictureArt[y][x])]);
    }
  }
  return file;
}

// Computed once at compile time and kept in static storage for the exported pointer below.
constexpr std::array<uint8_t, kPictureFileSize> kPictureFile = buildPictureFile();

}  // namespace

// Exported as a raw pointer and a byte count. The data lives in the static array above for the
// whole run.
const uint8_t* const retroPictureFile = kPictureFile.data();
const uint32_t retroPictureFileSize = kPictureFileSize;

}  // namespace ruvo
