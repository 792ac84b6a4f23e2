// The show without a window: an offscreen back buffer of any size, the show's assets and its
// frame pipeline, so that any frame can be drawn at any time and read back. The capture tool,
// the contact sheet, the frame tests and the benchmarks all draw through here, with exactly the
// code the window uses.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "shell/graphics_device.h"
#include "show/frame_pipeline.h"
#include "show/show_assets.h"

namespace ruvo {

class HeadlessShow {
 public:
  HeadlessShow() = default;
  ~HeadlessShow();
  HeadlessShow(const HeadlessShow&) = delete;
  HeadlessShow& operator=(const HeadlessShow&) = delete;

  // The back buffer of this size, the letterboxed offscreen targets and every asset. Runs the
  // static initialisers first (they only set constants, so running them again is harmless).
  // False when no headless GPU context can be made.
  bool Create(uint32_t width, uint32_t height, const ShaderSourceLookup& sources = {},
              const FramePathOptions& paths = {});
  // Draws the frame the show draws when the music clock reads `ms`.
  void DrawFrame(uint32_t ms);
  // The back buffer as RGBA8 rows, top row first.
  std::vector<uint8_t> ReadFrame();
  std::vector<uint8_t> Render(uint32_t ms) {
    DrawFrame(ms);
    return ReadFrame();
  }

  GraphicsDevice& Device() { return device_; }
  ShowAssets& Assets() { return assets_; }
  FramePipeline& Pipeline() { return *pipeline_; }
  uint32_t Width() const { return device_.GetWidth(); }
  uint32_t Height() const { return device_.GetHeight(); }

 private:
  GraphicsDevice device_;
  ShowAssets assets_;
  std::unique_ptr<FramePipeline> pipeline_;
};

}  // namespace ruvo
