// The size of every full-resolution offscreen target: the largest 16:9 rectangle in the window.
#pragma once

#include <cstdint>

namespace ruvo {

struct RenderSize {
  int32_t width;
  int32_t height;
};

// The threshold is 16/9 rounded to float, slightly above 16/9, so an exact 16:9 window loses one
// line (1920 x 1080 gives 1920 x 1079). Stored content and the blit rely on that size.
RenderSize letterboxRenderSize(int32_t width, int32_t height);

}  // namespace ruvo
