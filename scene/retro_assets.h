// The retro screen's fixed art: the logo picture, the pixel font with its glyph table and the
// scroll text. The picture and the font are readable text art in retro_picture.cpp and
// retro_font.cpp, turned into Windows bitmap files at compile time, so the program carries plain
// bitmap bytes and reads no files.
#pragma once

#include <cstdint>

namespace ruvo {

constexpr int32_t kRetroPictureWidth = 160;
constexpr int32_t kRetroPictureHeight = 80;
constexpr uint8_t kRetroTransparentIndex = 18;  // picture pixels of this index are not drawn

constexpr int32_t kRetroFontWidth = 256;
constexpr int32_t kRetroFontHeight = 16;
constexpr int32_t kRetroFontRowBytes = kRetroFontWidth / 8;

constexpr int32_t kRetroGlyphCount = 96;  // character codes 32 to 127
constexpr int32_t kRetroGlyphRecordBytes = 5;
constexpr int32_t kRetroScrollTextLength = 166;

// Offsets inside a Windows bitmap file.
constexpr int32_t kBitmapFileHeaderBytes = 14;
constexpr int32_t kBitmapInfoHeaderBytes = 40;
constexpr int32_t kBitmapPixelOffsetField = 10;  // 32-bit offset of the pixel data

// The logo: 160 x 80, 8 bits per pixel, bottom row first, with a 256-entry palette whose entries
// read blue, green, red, 0.
extern const uint8_t* const retroPictureFile;
extern const uint32_t retroPictureFileSize;

// The font: 256 x 16, 1 bit per pixel, rows of 32 bytes stored bottom row first, bit 7 of a byte
// being its leftmost pixel.
extern const uint8_t* const retroFontFile;
extern const uint32_t retroFontFileSize;

// One 5-byte record per character code from 32 to 127, followed by the table's length in bytes:
//   0 source column of the glyph's left edge   1 source row of its top edge (from the top)
//   2 width << 4 | height                      3 signed horizontal drawing offset
//   4 vertical drawing offset << 4 | advance
struct RetroGlyphTable {
  uint8_t records[kRetroGlyphCount * kRetroGlyphRecordBytes];
  uint32_t length;
};
extern const RetroGlyphTable retroGlyphTable;

// Zero-terminated, character codes 32 to 127 only.
extern const char retroScrollText[kRetroScrollTextLength + 1];

// Little-endian 32-bit field of a bitmap file.
inline uint32_t readBitmapWord(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

inline const uint8_t* bitmapPalette(const uint8_t* file) {
  return file + kBitmapFileHeaderBytes + readBitmapWord(file + kBitmapFileHeaderBytes);
}

inline const uint8_t* bitmapPixels(const uint8_t* file) {
  return file + readBitmapWord(file + kBitmapPixelOffsetField);
}

}  // namespace ruvo
