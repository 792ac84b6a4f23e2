// The lit scene pass and whole scene frames at 640 x 360 on llvmpipe with one rasteriser thread,
// in the process's CPU time (rasteriser thread included), which stays meaningful on a shared
// machine where wall time does not.
//
// BM_LitPass: the lit pass as the frame draws it, each visible pixel's surface written and then
// shaded once by a full-screen pass, or the plain way (every fragment that passes a less-than
// test is shaded).
// BM_LitPassFullCones / BM_LitFullScreen: the same program with an empty volume, so every pixel
// marches all its cone steps; once over the scene and once over a full-screen quad. ns_per_pixel
// divides by the pixels the scene covers and by all pixels respectively; their ratio is what
// shading the scene's visible pixels costs against shading each pixel exactly once.
// BM_SceneFrame: a whole frame (draw and read back) at 12 s and 20 s.
//
//   build/linux/bench/bench_lit_pass --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include "bench/gpu_finish.h"
#include "scene/mesh.h"
#include "show/frame_pipeline.h"
#include "show/headless_show.h"

namespace ruvo {
namespace {

constexpr uint32_t kWidth = 640;
constexpr uint32_t kHeight = 360;

// Before any context exists: llvmpipe reads it when its screen is made.
const bool kOneRasteriserThread = [] { return setenv("LP_NUM_THREADS", "1", 0) == 0; }();

HeadlessShow* showFor(bool shadeEachPixelOnce, uint32_t warmMs) {
  static std::map<bool, std::unique_ptr<HeadlessShow>> shows;
  auto& show = shows[shadeEachPixelOnce];
  if (!show) {
    show = std::make_unique<HeadlessShow>();
    FramePathOptions paths;
    paths.shadeEachPixelOnce = shadeEachPixelOnce;
    if (!show->Create(kWidth, kHeight, {}, paths)) {
      show.reset();
      return nullptr;
    }
  }
  show->Device().MakeCurrent();
  show->Render(warmMs);  // compiles the driver's variants; every pass finds a whole frame before
  return show.get();
}

CameraMatrices cameraOf(HeadlessShow& show, const FrameValues& values) {
  const ShowAssets& assets = show.Assets();
  return cameraMatrices(
      values, static_cast<float>(static_cast<double>(assets.RenderWidth) / assets.RenderHeight));
}

// A volume with nothing in it: no cone ends early.
void emptyTheVolume(ShowAssets& assets) {
  const float nothing[4] = {0, 0, 0, 0};
  assets.CombinedVoxels->ClearUnorderedAccessView(nothing);
  assets.CombinedVoxels->GenerateMips();
}

// Pixels of the offscreen picture the lit pass leaves nearer than the far plane.
double coveredPixels(ShowAssets& assets) {
  std::vector<float> depth(static_cast<size_t>(assets.RenderWidth) * assets.RenderHeight);
  assets.Context->ReadBack(assets.SceneDepth->GetResource(), 0, depth.data(),
                           static_cast<uint32_t>(depth.size() * sizeof(float)));
  double covered = 0;
  for (float d : depth) covered += d < 1.0f ? 1 : 0;
  return covered;
}

void perPixel(benchmark::State& state, double pixels) {
  state.counters["pixels"] = pixels;
  state.counters["ns_per_pixel"] = benchmark::Counter(
      pixels * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// state.range(0): the clock in ms; state.range(1): 1 for the surface and shade passes, 0 for the
// plain way.
void BM_LitPass(benchmark::State& state) {
  const auto ms = static_cast<uint32_t>(state.range(0));
  HeadlessShow* show = showFor(state.range(1) != 0, ms);
  if (!show) return state.SkipWithError("no headless OpenGL");
  const FrameValues values = frameValuesAt(ms);
  const CameraMatrices camera = cameraOf(*show, values);
  for (auto _ : state) {
    drawLitScene(show->Assets(), values, camera, state.range(1) != 0);
    finishGpuWork();
  }
  perPixel(state, coveredPixels(show->Assets()));
}
BENCHMARK(BM_LitPass)
    ->ArgsProduct({{12000, 20000}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

void BM_LitPassFullCones(benchmark::State& state) {
  constexpr uint32_t kMs = 20000;
  HeadlessShow* show = showFor(true, kMs);
  if (!show) return state.SkipWithError("no headless OpenGL");
  emptyTheVolume(show->Assets());
  const FrameValues values = frameValuesAt(kMs);
  const CameraMatrices camera = cameraOf(*show, values);
  for (auto _ : state) {
    drawLitScene(show->Assets(), values, camera, true);
    finishGpuWork();
  }
  perPixel(state, coveredPixels(show->Assets()));
}
BENCHMARK(BM_LitPassFullCones)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// Two triangles over the whole clip space, drawn with identity matrices.
class FullScreenMesh : public Mesh {
 public:
  FullScreenMesh() {
    const Vec3 corners[4] = {{-1, 1, 0.5f}, {1, 1, 0.5f}, {-1, -1, 0.5f}, {1, -1, 0.5f}};
    const int order[2][3] = {{0, 1, 2}, {2, 1, 3}};
    for (const auto& face : order) {
      Triangle triangle = {};
      for (int k = 0; k < 3; ++k) {
        MeshVertex& v = triangle.v[k];
        v.Pos = corners[face[k]];
        v.Normal = {0.3f, 0.5f, 0.81f};
        v.TexCoord = {v.Pos.x * 0.5f + 0.5f, 0.5f - v.Pos.y * 0.5f};
        v.ColorDiffuse = {0.5f, 0.5f, 0.5f, 1};
      }
      Append(triangle);
    }
  }
};

void BM_LitFullScreen(benchmark::State& state) {
  constexpr uint32_t kMs = 20000;
  HeadlessShow* show = showFor(true, kMs);
  if (!show) return state.SkipWithError("no headless OpenGL");
  ShowAssets& assets = show->Assets();
  emptyTheVolume(assets);
  const FrameValues values = frameValuesAt(kMs);
  // The plain way sets the lit program's own constants for the frame.
  drawLitScene(assets, values, cameraOf(*show, values), false);
  FullScreenMesh mesh;
  MeshGeometry quad(assets.Context, assets.Program(ShowShader::LitProgram)->GetVertexShader());
  quad.SetMesh(&mesh);
  quad.CreateBuffers();
  ShaderProgram& lit = *assets.Program(ShowShader::LitProgram);
  const Matrix4 identity = identityMatrix();
  for (const char* name : {"matWorld", "matView", "matProjection"}) {
    lit.SetMatrix(name, &identity.m[0][0]);
  }
  lit.SetTexture("texNormalMap", assets.NormalMapTexture.get());
  lit.SetTexture("texVoxel", assets.CombinedVoxels.get());
  assets.NoCullRaster->Bind();
  const auto draw = [&] {
    assets.SceneDepth->ClearDepth(1.0f);
    assets.SceneTarget->BindAsTarget(assets.SceneDepth.get());
    lit.Apply();
    quad.Bind();
    quad.Draw();
    finishGpuWork();
  };
  draw();  // the driver compiles the program's variant for this state first
  for (auto _ : state) draw();
  assets.DefaultRaster->Bind();
  lit.SetTexture("texVoxel", nullptr);
  lit.SetTexture("texNormalMap", nullptr);
  perPixel(state, static_cast<double>(assets.RenderWidth) * assets.RenderHeight);
}
BENCHMARK(BM_LitFullScreen)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// A whole scene frame, drawn and read back. state.range(1) as for BM_LitPass.
void BM_SceneFrame(benchmark::State& state) {
  const auto ms = static_cast<uint32_t>(state.range(0));
  HeadlessShow* show = showFor(state.range(1) != 0, ms);
  if (!show) return state.SkipWithError("no headless OpenGL");
  for (auto _ : state) benchmark::DoNotOptimize(show->Render(ms).data());
}
BENCHMARK(BM_SceneFrame)
    ->ArgsProduct({{12000, 20000}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

}  // namespace
}  // namespace ruvo
