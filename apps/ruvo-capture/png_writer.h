// PNG output for ruvo-capture's pictures.
#pragma once

#include <cstdint>

#include "apps/support/output_file.h"

namespace ruvo::capture {

enum class PngChannels {
  Rgb,   // alpha is dropped: the picture as it looks over black
  Rgba,  // alpha is kept
};

// Writes `width` x `height` pixels of four bytes each (red, green, blue, alpha), top row first,
// rows `rowBytes` apart, into `file` (opened before the work) and commits it: nothing appears at
// its path until the file is complete. Returns false, after printing why to stderr (the path and
// the system's reason), when the file cannot be written.
bool writePng(tools::OutputFile& file, const uint8_t* pixels, int32_t width, int32_t height,
              int32_t rowBytes, PngChannels channels);

}  // namespace ruvo::capture
