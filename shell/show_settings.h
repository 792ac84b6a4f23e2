// What the viewer chose in the setup dialog; read when the window and device are created.
#pragma once

#include <cstdint>

namespace ruvo {

enum class WindowStyle : int32_t { Windowed = 0, Fullscreen = 1, Borderless = 2 };

struct ShowSettings {
  int32_t width = 1920;
  int32_t height = 1080;
  WindowStyle style = WindowStyle::Fullscreen;
  // Nothing sets this; when set, device creation looks up an exact display mode.
  uint8_t matchDisplayMode = 0;
};

}  // namespace ruvo
