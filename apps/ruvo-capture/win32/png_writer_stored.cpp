// PNG output on Windows, where the cross toolchain has no libpng: stored deflate blocks through
// an OutputFile (the Linux build compresses with libpng; both decode to the same pixels).
#include <cstdio>
#include <string>
#include <vector>

#include "apps/ruvo-capture/png_encoding.h"
#include "apps/ruvo-capture/png_writer.h"
#include "apps/support/output_file.h"

namespace ruvo::capture {

bool writePng(tools::OutputFile& file, const uint8_t* pixels, int32_t width, int32_t height,
              int32_t rowBytes, PngChannels channels) {
  const std::vector<uint8_t> bytes =
      encodeStoredPng(pixels, static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                      static_cast<size_t>(rowBytes), channels == PngChannels::Rgba);
  std::string error;
  if (!file.Write(bytes.data(), bytes.size(), error) || !file.Commit(error)) {
    std::fprintf(stderr, "ruvo-capture: %s\n", error.c_str());
    return false;
  }
  return true;
}

}  // namespace ruvo::capture
