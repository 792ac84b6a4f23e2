/*
 * Builds the windowless show in dependency order (initialisers, headless device, letterboxed
 * assets, then the pipeline) and tears it down in reverse. Every entry point first makes the
 * device's context current.
 */
#include "show/headless_show.h"

#include "show/letterbox.h"
#include "show/run_show.h"

namespace ruvo {

// The pipeline holds references to the assets and the device, so it is released first, then the
// assets, then the device whose context they live on.
HeadlessShow::~HeadlessShow() {
  device_.MakeCurrent();
  pipeline_.reset();
  assets_.Destroy();
  device_.Destroy();
}

bool HeadlessShow::Create(uint32_t width, uint32_t height, const ShaderSourceLookup& sources,
                          const FramePathOptions& paths) {
  runInitialisers(initialiserTable, initialiserTable + initialiserCount);
  if (!device_.CreateHeadless(width, height)) return false;
  const RenderSize size =
      letterboxRenderSize(static_cast<int32_t>(width), static_cast<int32_t>(height));
  ShowAssetOptions options;
  options.sources = sources;
  options.backBufferWidth = static_cast<int32_t>(width);
  options.backBufferHeight = static_cast<int32_t>(height);
  assets_.Create(device_.GetContext(), size.width, size.height, options);
  pipeline_ = std::make_unique<FramePipeline>(assets_, device_, paths);
  return true;
}

void HeadlessShow::DrawFrame(uint32_t ms) {
  device_.MakeCurrent();
  pipeline_->DrawFrame(ms);
}

std::vector<uint8_t> HeadlessShow::ReadFrame() {
  device_.MakeCurrent();
  std::vector<uint8_t> pixels(static_cast<size_t>(Width()) * Height() * 4);
  // A failed read empties the vector, so callers get no pixels instead of zeros.
  if (!device_.ReadBackBuffer(pixels.data(), static_cast<uint32_t>(pixels.size()))) pixels.clear();
  return pixels;
}

}  // namespace ruvo
