// The title line and where it stands in the title texture, shared by the platforms' renderers.
#pragma once

#include <cstdint>

namespace ruvo {

// The words spelled out with two blanks between letters and five between words: 51 characters.
constexpr const char kTitleLine[] = " I  T  '  S     N  O  T     O  V  E  R     Y  E  T ";
constexpr int32_t kTitleLineLength = sizeof(kTitleLine) - 1;
static_assert(kTitleLineLength == 51);

constexpr const char* kTitleFace = "Segoe UI Light";
constexpr int32_t kTitleCellHeight = 150;  // pixels, from the top of the cell to its bottom
constexpr int32_t kTitleLeft = 1;
constexpr int32_t kTitleTop = 55;

}  // namespace ruvo
