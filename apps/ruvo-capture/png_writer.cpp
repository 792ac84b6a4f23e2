/*
 * Writes pictures into an OutputFile's stream through libpng's simplified write API. writePng
 * first packs the four-byte pixels into tight rows of three or four channels, then has libpng
 * encode them. On success the file is committed; on failure the reason is printed and the file is
 * abandoned.
 */
#include "apps/ruvo-capture/png_writer.h"

#include <png.h>

#include <cstring>
#include <vector>

#include "apps/ruvo-capture/commands.h"

namespace ruvo::capture {

// The source rows are rowBytes apart, while packed rows are exactly width * channels. For example,
// width 2 with 3 channels gives 6-byte rows.
static std::vector<uint8_t> packRows(const uint8_t* pixels, int32_t width, int32_t height,
                                     int32_t rowBytes, int32_t channels) {
  std::vector<uint8_t> packed(static_cast<size_t>(width) * height * channels);
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* source = pixels + static_cast<size_t>(y) * rowBytes;
    uint8_t* target = packed.data() + static_cast<size_t>(y) * width * channels;
    for (int32_t x = 0; x < width; ++x)
      std::memcpy(target + x * channels, source + x * 4, channels);
  }
  return packed;
}

bool writePng(tools::OutputFile& file, const uint8_t* pixels, int32_t width, int32_t height,
              int32_t rowBytes, PngChannels channels) {
  const int32_t channelCount = channels == PngChannels::Rgb ? 3 : 4;
  const std::vector<uint8_t> packed = packRows(pixels, width, height, rowBytes, channelCount);
  png_image image;
  std::memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = channels == PngChannels::Rgb ? PNG_FORMAT_RGB : PNG_FORMAT_RGBA;
  // A row stride of 0 tells libpng the rows are packed at width times the format's channel count,
  // which packRows guarantees.
  if (!png_image_write_to_stdio(&image, file.Stream(), 0, packed.data(), 0, nullptr)) {
    // A failed write says where and why; libpng itself would only say "Write Error".
    failWith(file.WriteFailed() ? file.WriteError()
                                : "cannot write " + file.Target() + ": " + image.message);
    // Releases the internal state libpng may hold after the failed write.
    png_image_free(&image);
    file.Abandon();
    return false;
  }
  return commitOutput(file);
}

}  // namespace ruvo::capture
