/*
 * Fits the largest 16:9 rectangle into the window: a window wider than the float-rounded ratio
 * keeps its height, any other keeps its width, and the other side is truncated.
 */
#include "show/letterbox.h"

#include "runtime/math.h"

namespace ruvo {

RenderSize letterboxRenderSize(int32_t width, int32_t height) {
  const float w = static_cast<float>(width);
  const float h = static_cast<float>(height);
  const float aspect = w / h;
  const double threshold = static_cast<double>(16.0f / 9.0f);
  if (threshold < aspect) return {truncateInt(static_cast<double>(h) * threshold), height};
  return {width, truncateInt(static_cast<double>(w) / threshold)};
}

}  // namespace ruvo
