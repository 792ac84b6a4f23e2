// The show's frames on llvmpipe: a whole scene frame and a whole title frame at 640 x 360 and
// 1280 x 720, each pass of the scene frame on its own, and the CPU time our own code spends per
// frame with a GPU backend that does nothing (parameter binding by name, constant packing,
// matrices, the retro picture).
//
// Each timed step ends with glFinish (bench/gpu_finish.h), which the real frame loop never does.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/gpu_finish.h"
#include "gpu/recorder_context.h"
#include "shell/graphics_device.h"
#include "show/frame_pipeline.h"
#include "show/headless_show.h"
#include "show/letterbox.h"
#include "show/run_show.h"

namespace ruvo {
namespace {

constexpr uint32_t kSceneMs = 15500;  // camera mid-way, objects 0 and 2 on their way
constexpr uint32_t kTitleMs = 26000;

HeadlessShow* showAt(int width, int height) {
  static std::map<std::pair<int, int>, std::unique_ptr<HeadlessShow>> shows;
  auto& slot = shows[{width, height}];
  if (!slot) {
    slot = std::make_unique<HeadlessShow>();
    if (!slot->Create(static_cast<uint32_t>(width), static_cast<uint32_t>(height))) return nullptr;
    slot->Render(kSceneMs);  // first use compiles the driver's shader variants
    slot->Render(kTitleMs);
  }
  slot->Device().MakeCurrent();
  return slot.get();
}

void BM_SceneFrame(benchmark::State& state) {
  HeadlessShow* show = showAt(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  if (!show) return state.SkipWithError("no headless OpenGL");
  for (auto _ : state) {
    show->DrawFrame(kSceneMs);
    finishGpuWork();
  }
}
BENCHMARK(BM_SceneFrame)
    ->Args({640, 360})
    ->Args({1280, 720})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3.0);

void BM_TitleFrame(benchmark::State& state) {
  HeadlessShow* show = showAt(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  if (!show) return state.SkipWithError("no headless OpenGL");
  for (auto _ : state) {
    show->DrawFrame(kTitleMs);
    finishGpuWork();
  }
}
BENCHMARK(BM_TitleFrame)
    ->Args({640, 360})
    ->Args({1280, 720})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// ---- the scene frame pass by pass ----

enum ScenePass : int64_t { Retro, Voxelize, Merge, Lit, Screens, Clouds, PostChain };

void runPass(HeadlessShow& show, ScenePass pass, const FrameValues& values,
             const CameraMatrices& camera) {
  ShowAssets& assets = show.Assets();
  switch (pass) {
    case Retro:
      return uploadRetroPicture(assets, values);
    case Voxelize:
      return voxelizeMovingObjects(assets, values);
    case Merge:
      return mergeVoxels(assets);
    case Lit:
      return drawLitScene(assets, values, camera);
    case Screens:
      return drawScreens(assets, camera);
    case Clouds:
      return drawClouds(assets, camera);
    case PostChain:
      return runMainChain(
          assets, show.Device(), values,
          blitSizesFor(assets.RenderWidth, assets.RenderHeight, show.Width(), show.Height()));
  }
}

void BM_ScenePass(benchmark::State& state) {
  static const char* kNames[] = {"retro picture", "voxelise objects", "merge and mips", "lit scene",
                                 "screens",       "clouds",           "post chain"};
  const auto pass = static_cast<ScenePass>(state.range(0));
  HeadlessShow* show = showAt(static_cast<int>(state.range(1)), static_cast<int>(state.range(2)));
  if (!show) return state.SkipWithError("no headless OpenGL");
  state.SetLabel(kNames[pass]);
  const FrameValues values = frameValuesAt(kSceneMs);
  const CameraMatrices camera =
      cameraMatrices(values, static_cast<float>(static_cast<double>(show->Assets().RenderWidth) /
                                                show->Assets().RenderHeight));
  show->DrawFrame(kSceneMs);  // every pass finds what the frame before it left
  finishGpuWork();
  for (auto _ : state) {
    runPass(*show, pass, values, camera);
    finishGpuWork();
  }
}
BENCHMARK(BM_ScenePass)
    ->ArgsProduct({{Retro, Voxelize, Merge, Lit, Screens, Clouds, PostChain}, {640}, {360}})
    ->ArgsProduct({{Retro, Voxelize, Merge, Lit, Screens, Clouds, PostChain}, {1280}, {720}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The lit pass with its reflection cones taken out of the program: what rasterising the scene
// and its plain lighting cost, against the cone tracing's share of the lit pass above.
void BM_LitSceneWithoutCones(benchmark::State& state) {
  static std::unique_ptr<HeadlessShow> show;
  static std::string source;
  if (!show) {
    const ShaderSourceText lit = embeddedShaderSource(ShowShader::LitProgram);
    source.assign(lit.text, static_cast<size_t>(lit.length));
    const std::string loop = "i < kConeCount;";
    const size_t at = source.find(loop);
    if (at == std::string::npos) return state.SkipWithError("no cone loop in LitProgram");
    source.replace(at, loop.size(), "i < 0;");
    show = std::make_unique<HeadlessShow>();
    const auto sources = [](ShowShader shader) {
      if (shader == ShowShader::LitProgram) {
        return ShaderSourceText{source.c_str(), static_cast<int32_t>(source.size())};
      }
      return embeddedShaderSource(shader);
    };
    if (!show->Create(640, 360, sources)) return state.SkipWithError("no headless OpenGL");
  }
  show->Device().MakeCurrent();
  const FrameValues values = frameValuesAt(kSceneMs);
  const CameraMatrices camera = cameraMatrices(values, 640.0f / 359.0f);
  show->DrawFrame(kSceneMs);
  finishGpuWork();
  for (auto _ : state) {
    drawLitScene(show->Assets(), values, camera);
    finishGpuWork();
  }
}
BENCHMARK(BM_LitSceneWithoutCones)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- our own CPU time per frame ----

// A backend that creates objects and compiles shaders for their reflection, like the recorder,
// but does nothing per frame: what remains is the time of our own code.
class IdleContext : public RecorderContext {
 public:
  bool Map(GpuResource*, MappedSubresource* mapped) override {
    *mapped = {scratch_.data(), 320 * 4, 320 * 4 * 180};
    return true;
  }
  void Unmap(GpuResource*) override {}
  void SetShader(ShaderStage, GpuStageShader*) override {}
  void SetConstantBuffer(ShaderStage, uint32_t, GpuBuffer*) override {}
  void SetShaderResource(ShaderStage, uint32_t, GpuView*) override {}
  void SetSampler(ShaderStage, uint32_t, GpuSamplerState*) override {}
  void SetComputeUnorderedAccessView(uint32_t, GpuView*) override {}
  void SetRenderTargets(uint32_t, GpuView* const*, GpuView*) override {}
  void SetRenderTargetsAndUnorderedAccessViews(uint32_t, GpuView* const*, GpuView*, uint32_t,
                                               uint32_t, GpuView* const*) override {}
  void SetViewport(const GpuViewport&) override {}
  void SetBlendState(GpuBlendState*, const float*, uint32_t) override {}
  void SetRasterizerState(GpuRasterizerState*) override {}
  void SetDepthStencilState(GpuDepthStencilState*, uint32_t) override {}
  void SetInputLayout(GpuInputLayout*) override {}
  void SetVertexBuffer(uint32_t, GpuBuffer*, uint32_t, uint32_t) override {}
  void SetIndexBuffer(GpuBuffer*, GpuFormat, uint32_t) override {}
  void SetPrimitiveTopology(PrimitiveTopology) override {}
  void ClearRenderTargetView(GpuView*, const float*) override {}
  void ClearDepthStencilView(GpuView*, float) override {}
  void ClearUnorderedAccessViewFloat(GpuView*, const float*) override {}
  void GenerateMips(GpuView*) override {}
  void Draw(uint32_t, uint32_t) override {}
  void Dispatch(uint32_t, uint32_t, uint32_t) override {}

 private:
  std::vector<uint8_t> scratch_ = std::vector<uint8_t>(1 << 20);
};

struct IdleShow {
  IdleContext context;
  GraphicsDevice device;
  ShowAssets assets;
  std::unique_ptr<FramePipeline> pipeline;

  IdleShow() {
    runInitialisers(initialiserTable, initialiserTable + initialiserCount);
    device.CreateForContext(&context, 1280, 720);
    const RenderSize size = letterboxRenderSize(1280, 720);
    ShowAssetOptions options;
    options.backBufferWidth = 1280;
    options.backBufferHeight = 720;
    assets.Create(&context, size.width, size.height, options);
    pipeline = std::make_unique<FramePipeline>(assets, device);
  }
};

IdleShow& idleShow() {
  static IdleShow show;
  return show;
}

// state.range(0): the clock in ms. A scene frame includes drawing the retro picture on the CPU.
void BM_FrameCpu(benchmark::State& state) {
  IdleShow& show = idleShow();
  const auto ms = static_cast<uint32_t>(state.range(0));
  for (auto _ : state) show.pipeline->DrawFrame(ms);
}
BENCHMARK(BM_FrameCpu)->Arg(kSceneMs)->Arg(kTitleMs)->Unit(benchmark::kMicrosecond);

// The scene frame's CPU time without the retro picture.
void BM_SceneFrameCpuWithoutRetroPicture(benchmark::State& state) {
  IdleShow& show = idleShow();
  const FrameValues values = frameValuesAt(kSceneMs);
  const CameraMatrices camera = cameraMatrices(values, 1280.0f / 719.0f);
  ShowAssets& assets = show.assets;
  const BlitSizes sizes = blitSizesFor(assets.RenderWidth, assets.RenderHeight, 1280, 720);
  for (auto _ : state) {
    const FrameValues frame = frameValuesAt(kSceneMs);
    benchmark::DoNotOptimize(frame.objects[0].world.m[0][0]);
    assets.RetroScreenTexture->Upload(assets.RetroPixels.data());
    voxelizeMovingObjects(assets, values);
    mergeVoxels(assets);
    drawLitScene(assets, values, camera);
    drawScreens(assets, camera);
    drawClouds(assets, camera);
    runMainChain(assets, show.device, values, sizes);
  }
}
BENCHMARK(BM_SceneFrameCpuWithoutRetroPicture)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ruvo
