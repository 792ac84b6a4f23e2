// ruvo-capture retro: one picture of the retro screen at a chosen time, as PNG.
#include <string>
#include <vector>

#include "apps/ruvo-capture/commands.h"
#include "apps/ruvo-capture/png_writer.h"
#include "scene/retro_screen.h"
#include "show/run_show.h"
#include "show/show_assets.h"

namespace ruvo::capture {
namespace {

constexpr const char* kUsage =
    "usage: ruvo-capture retro MS OUT.png [SCALE] [--force] (SCALE 1 to 16)";

// Nearest-neighbour enlargement, so that single pixels stay visible.
std::vector<uint32_t> enlarge(const std::vector<uint32_t>& pixels, int32_t scale) {
  const int32_t width = kRetroWidth * scale;
  std::vector<uint32_t> large(static_cast<size_t>(width) * kRetroHeight * scale);
  for (int32_t y = 0; y < kRetroHeight * scale; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      large[static_cast<size_t>(y) * width + x] = pixels[(y / scale) * kRetroWidth + x / scale];
    }
  }
  return large;
}

int runRetro(int argc, char** argv) {
  tools::Arguments arguments;
  std::string error;
  if (!tools::splitArguments(argc, argv, {{"--force", false}}, arguments, error))
    return usageFailure(error + "; " + kUsage);
  const auto& words = arguments.positional;
  uint64_t timeMs = 0, scale = 1;
  if (words.size() < 2 || words.size() > 3 ||
      !tools::parseWholeNumber(words[0], 0, 0xFFFFFFFFu, timeMs) ||
      (words.size() == 3 && !tools::parseWholeNumber(words[2], 1, 16, scale))) {
    return usageFailure(kUsage);
  }
  tools::OutputFile file;
  if (!openOutput(file, words[1], arguments.Has("--force"))) return 1;
  // The screen's constant data comes from the static initialisers, and its stars from the
  // generator at the point the show's start-up reaches it, as in the show.
  runInitialisers(initialiserTable, initialiserTable + initialiserCount);
  StartupContent content;
  RetroScreen screen;
  RunStartupDraws(content, screen);
  std::vector<uint32_t> pixels(kRetroPixelCount);
  screen.Render(pixels.data(), static_cast<uint32_t>(timeMs));
  screen.FreeBuffers();
  const int32_t factor = static_cast<int32_t>(scale);
  const std::vector<uint32_t> picture = factor > 1 ? enlarge(pixels, factor) : pixels;
  const int32_t width = kRetroWidth * factor;
  const bool written = writePng(file, reinterpret_cast<const uint8_t*>(picture.data()), width,
                                kRetroHeight * factor, width * 4, PngChannels::Rgb);
  return written ? 0 : 1;
}

const CaptureCommandRegistration registration({
    "retro",
    "MS OUT.png [SCALE] [--force]",
    "the 320 x 180 retro screen at MS milliseconds as PNG (alpha dropped), optionally enlarged",
    runRetro,
});

}  // namespace
}  // namespace ruvo::capture
