// The show's start-up at 640 x 360 on the headless OpenGL device: every asset the way the show
// makes them (with the time of each phase as counters), and each phase on its own: translation
// and compilation of each program, the normal map, the scene builds, the title, the volumes and
// the static voxelisation (each GPU step waited for by a read-back).
//
// Run with MESA_SHADER_CACHE_DISABLE=true for a cold start, or with it unset and XDG_CACHE_HOME
// pointing at a scratch folder (run twice) for a warm Mesa shader cache.
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "gpu/linux/hlsl_translator.h"
#include "runtime/random.h"
#include "shell/graphics_device.h"
#include "show/letterbox.h"
#include "show/run_show.h"
#include "show/show_assets.h"
#include "show/show_shaders.h"

namespace ruvo {
namespace {

constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 360;

using Clock = std::chrono::steady_clock;

GraphicsDevice* device() {
  static GraphicsDevice* made = [] {
    runInitialisers(initialiserTable, initialiserTable + initialiserCount);
    auto* d = new GraphicsDevice();
    return d->CreateHeadless(kWidth, kHeight) ? d : nullptr;
  }();
  return made;
}

// Waits until the GPU has finished everything queued so far: the smallest mip of a volume is
// read back.
void waitForGpu(ShowAssets& assets) {
  uint32_t texel = 0;
  assets.Context->ReadBack(assets.StaticVoxels->GetResource(), 7, &texel, sizeof(texel));
  benchmark::DoNotOptimize(texel);
}

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The whole of ShowAssets::Create, as the show runs it; counters give each phase in ms.
void BM_AllAssets(benchmark::State& state) {
  if (!device()) return state.SkipWithError("no headless OpenGL");
  const RenderSize size = letterboxRenderSize(kWidth, kHeight);
  std::map<std::string, double> phases;
  for (auto _ : state) {
    ShowAssets assets;
    ShowAssetOptions options;
    options.backBufferWidth = kWidth;
    options.backBufferHeight = kHeight;
    Clock::time_point last = Clock::now();
    options.phaseDone = [&](const char* phase) {
      phases[phase] += millisecondsSince(last);
      last = Clock::now();
    };
    assets.Create(device()->GetContext(), size.width, size.height, options);
    waitForGpu(assets);
    phases["static voxelisation"] += millisecondsSince(last);
  }
  for (const auto& [phase, total] : phases) {
    state.counters[phase] = benchmark::Counter(total / static_cast<double>(state.iterations()));
  }
}
BENCHMARK(BM_AllAssets)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

const char* kProfiles[3] = {"vs_5_0", "gs_4_0", "ps_5_0"};
const char* kEntries[3] = {"vs_main", "gs_main", "ps_main"};
const uint32_t kStageBits[3] = {VertexStage, GeometryStage, PixelStage};

// HLSL to GLSL for every stage of one program (glslang, SPIRV-Cross), without the GL driver.
void BM_TranslateProgram(benchmark::State& state) {
  const ShowShaderSource& source = showShaderSources()[state.range(0)];
  state.SetLabel(source.name);
  const auto length = static_cast<uint32_t>(source.length);
  for (auto _ : state) {
    if (source.IsCompute()) {
      benchmark::DoNotOptimize(translateHlsl(source.text, length, "main", "cs_5_0").glsl.data());
      continue;
    }
    for (int stage = 0; stage < 3; ++stage) {
      if (!(source.stages & kStageBits[stage])) continue;
      benchmark::DoNotOptimize(
          translateHlsl(source.text, length, kEntries[stage], kProfiles[stage]).glsl.data());
    }
  }
}
BENCHMARK(BM_TranslateProgram)->DenseRange(0, kShowShaderCount - 1)->Unit(benchmark::kMillisecond);

// Translation, GL compilation and linking of one program, as ShowAssets does it.
void BM_CompileProgram(benchmark::State& state) {
  if (!device()) return state.SkipWithError("no headless OpenGL");
  const ShowShaderSource& source = showShaderSources()[state.range(0)];
  state.SetLabel(source.name);
  for (auto _ : state) {
    if (source.IsCompute()) {
      ComputeShader shader(device()->GetContext());
      if (!shader.Compile(source.text, source.length, "main")) state.SkipWithError("failed");
    } else {
      ShaderProgram program(device()->GetContext());
      if (!program.Compile(source.text, source.length, source.stages)) {
        state.SkipWithError("failed");
      }
    }
  }
}
BENCHMARK(BM_CompileProgram)
    ->DenseRange(0, kShowShaderCount - 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_NormalMap(benchmark::State& state) {
  for (auto _ : state) {
    setRandomSeed(1);
    benchmark::DoNotOptimize(GenerateNormalMapTexels().data());
  }
}
BENCHMARK(BM_NormalMap)->Unit(benchmark::kMillisecond);

void BM_SceneBuilds(benchmark::State& state) {
  for (auto _ : state) {
    SceneObjects objects;
    benchmark::DoNotOptimize(BuildStaticScene(objects));
    benchmark::DoNotOptimize(BuildMovingObject(objects));
  }
}
BENCHMARK(BM_SceneBuilds)->Unit(benchmark::kMillisecond);

void BM_Title(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(RenderTitleTexels().data());
}
BENCHMARK(BM_Title)->Unit(benchmark::kMillisecond);

void BM_Volumes(benchmark::State& state) {
  if (!device()) return state.SkipWithError("no headless OpenGL");
  const TextureFlags flags = TextureFlags::RenderTarget | TextureFlags::UnorderedAccess;
  for (auto _ : state) {
    for (int i = 0; i < 3; ++i) {
      Texture3D volume(device()->GetContext());
      volume.Create(kVoxelResolution, kVoxelResolution, kVoxelResolution, GpuFormat::R8G8B8A8Unorm,
                    flags, nullptr);
      uint32_t texel = 0;
      device()->GetContext()->ReadBack(volume.GetResource(), 7, &texel, sizeof(texel));
    }
  }
}
BENCHMARK(BM_Volumes)->Unit(benchmark::kMillisecond)->UseRealTime();

// The voxelisation draw again and again on assets made once (the shader variants are ready).
void BM_StaticVoxelisation(benchmark::State& state) {
  if (!device()) return state.SkipWithError("no headless OpenGL");
  const RenderSize size = letterboxRenderSize(kWidth, kHeight);
  ShowAssets assets;
  ShowAssetOptions options;
  options.backBufferWidth = kWidth;
  options.backBufferHeight = kHeight;
  assets.Create(device()->GetContext(), size.width, size.height, options);
  waitForGpu(assets);
  for (auto _ : state) {
    VoxelizeStaticScene(assets, kWidth, kHeight);
    waitForGpu(assets);
  }
}
BENCHMARK(BM_StaticVoxelisation)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace ruvo
