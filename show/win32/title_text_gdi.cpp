// The title line on Windows: GDI draws it into a one-bit bitmap compatible with a fresh memory
// context, so the glyphs have no grey levels, and the pixels are read back as 32-bit words with
// the bottom row first.
#include <windows.h>

#include "show/show_assets.h"
#include "show/title_text.h"

namespace ruvo {

std::vector<uint32_t> RenderTitleTexels() {
  std::vector<uint32_t> texels(static_cast<size_t>(kTitleTextureWidth) * kTitleTextureHeight);
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HFONT font = CreateFontA(kTitleCellHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                           DEFAULT_CHARSET, 0, 0, PROOF_QUALITY, 0, kTitleFace);
  HGDIOBJ previousFont = SelectObject(memory, font);
  HBITMAP bitmap = CreateCompatibleBitmap(memory, kTitleTextureWidth, kTitleTextureHeight);
  HGDIOBJ previousBitmap = SelectObject(memory, bitmap);

  SetTextColor(memory, RGB(255, 255, 255));
  SetBkMode(memory, TRANSPARENT);
  TextOutA(memory, kTitleLeft, kTitleTop, kTitleLine, kTitleLineLength);

  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = kTitleTextureWidth;
  info.bmiHeader.biHeight = kTitleTextureHeight;  // positive: bottom row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  // The bitmap must not be selected into a context while GetDIBits reads it.
  SelectObject(memory, previousBitmap);
  GetDIBits(memory, bitmap, 0, kTitleTextureHeight, texels.data(), &info, DIB_RGB_COLORS);

  SelectObject(memory, previousFont);
  DeleteObject(bitmap);
  DeleteObject(font);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return texels;
}

}  // namespace ruvo
