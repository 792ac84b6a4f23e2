// Start-up cost of the show's twelve programs on the headless OpenGL device, per program:
//   Translate  HLSL to GLSL for every stage (glslang, the SPIR-V optimiser, SPIRV-Cross);
//   Compile    what the show's start-up does: translation plus GL compilation and linking;
//   FirstUse   Compile plus one tiny draw or dispatch, waited for by reading back, which is where
//              the driver generates the machine code.
// Run with MESA_SHADER_CACHE_DISABLE=true for cold figures; without it Mesa's disk cache makes
// the FirstUse of a program seen in an earlier run cheaper.
#include "show/show_shaders.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "gpu/geometry.h"
#include "gpu/linux/hlsl_translator.h"
#include "gpu/shader.h"
#include "gpu/texture.h"
#include "scene/mesh.h"
#include "shell/graphics_device.h"

namespace ruvo {
namespace {

GraphicsDevice* device() {
  static GraphicsDevice* made = [] {
    auto* d = new GraphicsDevice();
    return d->CreateHeadless(64, 64) ? d : nullptr;
  }();
  return made;
}

struct StageEntry {
  uint32_t stage;
  const char* entry;
  const char* profile;
};
constexpr StageEntry kStages[] = {{PixelStage, "ps_main", "ps_5_0"},
                                  {VertexStage, "vs_main", "vs_5_0"},
                                  {GeometryStage, "gs_main", "gs_4_0"}};

void translate(benchmark::State& state, ShowShader which) {
  const ShowShaderSource& source = showShaderSource(which);
  const uint32_t length = static_cast<uint32_t>(source.length);
  for (auto _ : state) {
    if (source.IsCompute()) {
      TranslatedShader cs = translateHlsl(source.text, length, "main", "cs_5_0");
      if (!cs.ok) state.SkipWithError(cs.errors.c_str());
      benchmark::DoNotOptimize(cs.glsl.data());
      continue;
    }
    for (const StageEntry& stage : kStages) {
      if (!(source.stages & stage.stage)) continue;
      TranslatedShader out = translateHlsl(source.text, length, stage.entry, stage.profile);
      if (!out.ok) state.SkipWithError(out.errors.c_str());
      benchmark::DoNotOptimize(out.glsl.data());
    }
  }
}

// One triangle of the show's mesh vertex, which carries every input any program declares.
class OneTriangle : public Mesh {
 public:
  OneTriangle() {
    Triangle triangle = {};
    triangle.v[0].Pos = {-1, -1, 0.5f};
    triangle.v[1].Pos = {-1, 1, 0.5f};
    triangle.v[2].Pos = {1, -1, 0.5f};
    Append(triangle);
  }
};

// Draws or dispatches once into a 4 x 4 target and waits for it.
void useOnce(GpuContext* gpu, ShaderProgram* program, ComputeShader* compute) {
  RenderTarget target(gpu);
  target.Create(4, 4, GpuFormat::R32G32B32A32Float, TextureFlags::UnorderedAccess, nullptr);
  if (compute) {
    compute->SetOutput("gOutputBuffer", &target);
    compute->Dispatch();
    compute->SetOutput("gOutputBuffer", nullptr);
  } else {
    OneTriangle mesh;
    MeshGeometry geometry(gpu, program->GetVertexShader());
    geometry.SetMesh(&mesh);
    geometry.CreateBuffers();
    target.BindAsTarget(nullptr);
    program->Apply();
    geometry.Bind();
    geometry.Draw();
    program->GetGeometryShader()->Unbind();
  }
  float texel[4 * 4 * 4];
  gpu->ReadBack(target.GetResource(), 0, texel, sizeof(texel));
  benchmark::DoNotOptimize(texel[0]);
}

void compile(benchmark::State& state, ShowShader which, bool use) {
  if (!device()) return state.SkipWithError("no headless OpenGL");
  GpuContext* gpu = device()->GetContext();
  const ShowShaderSource& source = showShaderSource(which);
  for (auto _ : state) {
    if (source.IsCompute()) {
      ComputeShader shader(gpu);
      if (!shader.Compile(source.text, source.length, "main")) state.SkipWithError("failed");
      if (use) useOnce(gpu, nullptr, &shader);
    } else {
      ShaderProgram program(gpu);
      if (!program.Compile(source.text, source.length, source.stages)) {
        state.SkipWithError("failed");
      }
      if (use) useOnce(gpu, &program, nullptr);
    }
  }
}

const bool registered = [] {
  for (uint32_t i = 0; i < kShowShaderCount; ++i) {
    const ShowShader which = static_cast<ShowShader>(i);
    const std::string name = showShaderSource(which).name;
    benchmark::RegisterBenchmark(("Translate/" + name).c_str(), translate, which)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Compile/" + name).c_str(), compile, which, false)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("FirstUse/" + name).c_str(), compile, which, true)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  return true;
}();

}  // namespace
}  // namespace ruvo
