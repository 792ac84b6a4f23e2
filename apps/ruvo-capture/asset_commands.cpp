// ruvo-capture texture and voxels: the show's start-up assets as pictures.
//
//   texture normalmap OUT.png   the procedural normal map texel for texel (R, G, B, A)
//   texture title OUT.png       the title texture the right way up
//   voxels OUT.png [WxH]        StaticVoxels after the start-up voxelisation, seen along x, y, z
//
// Each goes through the show's start-up order, so the generator's draws are those of the show.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "apps/ruvo-capture/commands.h"
#include "apps/ruvo-capture/png_writer.h"
#include "shell/graphics_device.h"
#include "show/letterbox.h"
#include "show/run_show.h"
#include "show/show_assets.h"

namespace ruvo::capture {
namespace {

constexpr int32_t kPanelScale = 3;
constexpr int32_t kPanelSize = static_cast<int32_t>(kVoxelResolution) * kPanelScale;
constexpr int32_t kPanelGap = 8;

bool writeTexels(tools::OutputFile& file, const std::vector<uint32_t>& texels, int32_t width,
                 int32_t height, PngChannels channels) {
  return writePng(file, reinterpret_cast<const uint8_t*>(texels.data()), width, height, width * 4,
                  channels);
}

// The buffer holds the bottom row first; a picture wants the top row first.
std::vector<uint32_t> upsideDown(const std::vector<uint32_t>& texels, int32_t width,
                                 int32_t height) {
  std::vector<uint32_t> flipped(texels.size());
  for (int32_t row = 0; row < height; ++row) {
    std::memcpy(&flipped[static_cast<size_t>(height - 1 - row) * width],
                &texels[static_cast<size_t>(row) * width], static_cast<size_t>(width) * 4);
  }
  return flipped;
}

constexpr const char* kTextureUsage =
    "usage: ruvo-capture texture normalmap|title OUT.png [--force]";

int runTexture(int argc, char** argv) {
  tools::Arguments arguments;
  std::string error;
  if (!tools::splitArguments(argc, argv, {{"--force", false}}, arguments, error))
    return usageFailure(error + "; " + kTextureUsage);
  const auto& words = arguments.positional;
  const bool normalMap = words.size() == 2 && std::strcmp(words[0], "normalmap") == 0;
  const bool title = words.size() == 2 && std::strcmp(words[0], "title") == 0;
  if (!normalMap && !title) return usageFailure(kTextureUsage);
  tools::OutputFile file;
  if (!openOutput(file, words[1], arguments.Has("--force"))) return 1;
  runInitialisers(initialiserTable, initialiserTable + initialiserCount);
  if (normalMap) {
    StartupContent content;
    RetroScreen screen;
    RunStartupDraws(content, screen);
    screen.FreeBuffers();
    const auto size = static_cast<int32_t>(kNormalMapSize);
    return writeTexels(file, content.normalMapTexels, size, size, PngChannels::Rgba) ? 0 : 1;
  }
  const auto width = static_cast<int32_t>(kTitleTextureWidth);
  const auto height = static_cast<int32_t>(kTitleTextureHeight);
  // The title's alpha bytes are 0 and unused; the picture shows its colour channels.
  const std::vector<uint32_t> picture = upsideDown(RenderTitleTexels(), width, height);
  return writeTexels(file, picture, width, height, PngChannels::Rgb) ? 0 : 1;
}

uint32_t voxelAt(const std::vector<uint32_t>& volume, int32_t x, int32_t y, int32_t z) {
  const auto n = static_cast<size_t>(kVoxelResolution);
  return volume[(static_cast<size_t>(z) * n + y) * n + x];
}

// The first filled voxel along a ray: its own colour when it glows, otherwise a grey that is
// brighter the nearer it lies.
uint32_t shade(uint32_t voxel, int32_t depth) {
  if (voxel & 0x00FFFFFF) return voxel | 0xFF000000u;
  const auto grey = static_cast<uint32_t>(235 - depth * 180 / kVoxelResolution);
  return 0xFF000000u | grey << 16 | grey << 8 | grey;
}

// Looks into the volume along one axis: (u, v) picks the ray, which walks `depth` from the
// viewer's side. Image rows run downward, so v is turned over to keep the volume's y upward.
template <typename Cell>
void drawPanel(std::vector<uint32_t>& image, int32_t imageWidth, int32_t left, Cell cell) {
  const auto n = static_cast<int32_t>(kVoxelResolution);
  for (int32_t v = 0; v < n; ++v) {
    for (int32_t u = 0; u < n; ++u) {
      uint32_t colour = 0xFF201010u;  // empty ray: dark blue
      for (int32_t depth = 0; depth < n; ++depth) {
        const uint32_t voxel = cell(u, n - 1 - v, depth);
        if (voxel >> 24) {
          colour = shade(voxel, depth);
          break;
        }
      }
      for (int32_t sy = 0; sy < kPanelScale; ++sy) {
        for (int32_t sx = 0; sx < kPanelScale; ++sx) {
          image[static_cast<size_t>(v * kPanelScale + sy) * imageWidth + left + u * kPanelScale +
                sx] = colour;
        }
      }
    }
  }
}

size_t filledCount(const std::vector<uint32_t>& volume) {
  size_t count = 0;
  for (uint32_t voxel : volume) count += (voxel >> 24) != 0;
  return count;
}

constexpr const char* kVoxelsUsage =
    "usage: ruvo-capture voxels OUT.png [WIDTHxHEIGHT] [--force] (each side 16 to 8192)";

int runVoxels(int argc, char** argv) {
  tools::Arguments arguments;
  std::string error;
  if (!tools::splitArguments(argc, argv, {{"--force", false}}, arguments, error))
    return usageFailure(error + "; " + kVoxelsUsage);
  const auto& words = arguments.positional;
  uint32_t sizeWidth = 1920, sizeHeight = 1080;
  if (words.empty() || words.size() > 2 ||
      (words.size() == 2 && !tools::parseSize(words[1], 16, 8192, sizeWidth, sizeHeight))) {
    return usageFailure(kVoxelsUsage);
  }
  const auto width = static_cast<int32_t>(sizeWidth);
  const auto height = static_cast<int32_t>(sizeHeight);
  tools::OutputFile file;
  if (!openOutput(file, words[0], arguments.Has("--force"))) return 1;
  runInitialisers(initialiserTable, initialiserTable + initialiserCount);
  GraphicsDevice device;
  if (!device.CreateHeadless(static_cast<uint32_t>(width), static_cast<uint32_t>(height))) {
    std::fprintf(stderr, "ruvo-capture: no headless OpenGL 4.5 context\n");
    return 1;
  }
  std::vector<uint32_t> volume(static_cast<size_t>(kVoxelResolution) * kVoxelResolution *
                               kVoxelResolution);
  bool readBack = false;
  {
    const RenderSize render = letterboxRenderSize(width, height);
    ShowAssets assets;
    ShowAssetOptions options;
    options.backBufferWidth = width;
    options.backBufferHeight = height;
    assets.Create(device.GetContext(), render.width, render.height, options);
    readBack = device.GetContext()->ReadBack(assets.StaticVoxels->GetResource(), 0, volume.data(),
                                             static_cast<uint32_t>(volume.size() * 4));
  }
  device.Destroy();
  if (!readBack) {
    std::fprintf(stderr, "ruvo-capture: cannot read StaticVoxels back\n");
    return 1;
  }

  const int32_t imageWidth = 3 * kPanelSize + 2 * kPanelGap;
  std::vector<uint32_t> image(static_cast<size_t>(imageWidth) * kPanelSize, 0xFF000000u);
  const auto last = static_cast<int32_t>(kVoxelResolution) - 1;
  // Along +z from the front (z index 0 is the box's near side, z = 3).
  drawPanel(image, imageWidth, 0,
            [&](int32_t u, int32_t v, int32_t d) { return voxelAt(volume, u, v, d); });
  // Along -x from the right side: the front (z = 3) on the left, the back on the right.
  drawPanel(image, imageWidth, kPanelSize + kPanelGap,
            [&](int32_t u, int32_t v, int32_t d) { return voxelAt(volume, last - d, v, u); });
  // Down from above: the back (z = -3) at the top of the panel, the front at the bottom.
  drawPanel(image, imageWidth, 2 * (kPanelSize + kPanelGap),
            [&](int32_t u, int32_t v, int32_t d) { return voxelAt(volume, u, last - d, v); });
  std::printf("StaticVoxels: %zu of %zu voxels filled\n", filledCount(volume), volume.size());
  return writeTexels(file, image, imageWidth, kPanelSize, PngChannels::Rgb) ? 0 : 1;
}

const CaptureCommandRegistration textureRegistration({
    "texture",
    "normalmap|title OUT.png [--force]",
    "a procedural texture of the show as PNG: the normal map texel for texel, or the title line",
    runTexture,
});

const CaptureCommandRegistration voxelsRegistration({
    "voxels",
    "OUT.png [WIDTHxHEIGHT] [--force]",
    "StaticVoxels after the start-up voxelisation (window size, default 1920x1080) seen along "
    "z, x and y",
    runVoxels,
});

}  // namespace
}  // namespace ruvo::capture
