// What the Windows GraphicsDevice can tell beyond the portable interface.
#pragma once

#include <cstdint>

#include "shell/graphics_device.h"

namespace ruvo {

// The Direct3D feature level the device was created with (0xb000 for 11_0), 0 without a device.
uint32_t graphicsFeatureLevel(const GraphicsDevice& device);

}  // namespace ruvo
