// The GPU layer on the headless OpenGL device: HLSL through glslang and SPIRV-Cross to a linked
// GL program, and one small draw and one small dispatch (each waited for by reading back).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "gpu/geometry.h"
#include "gpu/linux/hlsl_translator.h"
#include "gpu/shader.h"
#include "gpu/texture.h"
#include "shell/graphics_device.h"

namespace ruvo {
namespace {

// One HLSL source holds both entry points, vs_main and ps_main, so each translation or compile
// picks one by name. The pixel shader takes 8 samples stepping 0.01 along x, then scales the sum
// by fStrength and adds v4Tint.
constexpr const char* kProgram = R"(
float4x4 matWorld;
float4x4 matView;
float4x4 matProjection;
float4 v4Tint;
float fStrength;
Texture2D texInput;
SamplerState smp;
struct VS_INPUT { float3 Pos : POSITION; float2 TexCoord : TEXCOORD0; };
struct PS_INPUT { float4 Pos : SV_Position; float2 TexCoord : TEXCOORD0; };
PS_INPUT vs_main(VS_INPUT input) {
  PS_INPUT output;
  output.Pos = mul(matProjection, mul(matView, mul(matWorld, float4(input.Pos, 1))));
  output.TexCoord = input.TexCoord;
  return output;
}
float4 ps_main(PS_INPUT input) : SV_Target {
  float4 sum = 0;
  for (int i = 0; i < 8; ++i) sum += texInput.Sample(smp, input.TexCoord + float2(i, 0) * 0.01);
  return sum * fStrength + v4Tint;
}
)";

// Each thread of a 16 x 16 group writes one output texel: the input texel at the same position
// times fGain.
constexpr const char* kCompute = R"(
float fGain;
Texture2D<float4> gInput;
RWTexture2D<float4> gOutputBuffer;
[numthreads(16, 16, 1)]
void main(uint3 id : SV_DispatchThreadID) {
  gOutputBuffer[id.xy] = gInput.Load(int3(id.xy, 0)) * fGain;
}
)";

// The function-local static is initialised once, so every benchmark shares one 64 x 64 headless
// device. A failed creation is not retried; each later call returns nullptr and the caller skips.
GraphicsDevice* device() {
  static GraphicsDevice* made = [] {
    auto* d = new GraphicsDevice();
    return d->CreateHeadless(64, 64) ? d : nullptr;
  }();
  return made;
}

// Needs no GL context: it only measures turning the source into GLSL for both entry points, once
// each per iteration.
void BM_TranslateHlsl(benchmark::State& state) {
  const uint32_t length = static_cast<uint32_t>(std::strlen(kProgram));
  for (auto _ : state) {
    TranslatedShader vs = translateHlsl(kProgram, length, "vs_main", "vs_5_0");
    TranslatedShader ps = translateHlsl(kProgram, length, "ps_main", "ps_5_0");
    benchmark::DoNotOptimize(vs.glsl.data());
    benchmark::DoNotOptimize(ps.glsl.data());
  }
}
BENCHMARK(BM_TranslateHlsl)->Unit(benchmark::kMillisecond);

// Translation, GL compilation and linking of a program and of a compute shader.
void BM_CompilePrograms(benchmark::State& state) {
  // SkipWithError returns void, so the skip and the return fit in one statement.
  if (!device()) return state.SkipWithError("no headless OpenGL");
  for (auto _ : state) {
    // Program and compute shader are built anew each iteration, so the timing includes creating
    // and releasing their GL objects, not just compiling.
    ShaderProgram program(device()->GetContext());
    ComputeShader compute(device()->GetContext());
    // The && means the compute shader is not compiled in an iteration where the program fails.
    const bool ok = program.Compile(kProgram, -1, PixelStage | VertexStage) &&
                    compute.Compile(kCompute, -1, "main");
    if (!ok) state.SkipWithError("compile failed");
  }
}
BENCHMARK(BM_CompilePrograms)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QuadDraw(benchmark::State& state) {
  if (!device()) return state.SkipWithError("no headless OpenGL");
  // state.range(0) is 64 or 256. The texel buffer is both the upload data and the read-back
  // destination: size * size RGBA floats, so 256 gives 262144 floats, or 1048576 bytes in
  // texels.size() * 4.
  const uint32_t size = static_cast<uint32_t>(state.range(0));
  ShaderProgram program(device()->GetContext());
  program.Compile(kProgram, -1, PixelStage | VertexStage);
  QuadGeometry quad(device()->GetContext(), program.GetVertexShader());
  quad.CreateBuffers();
  std::vector<float> texels(size * size * 4, 0.5f);
  Texture2D input(device()->GetContext());
  input.Create(size, size, GpuFormat::R32G32B32A32Float, TextureFlags::None, texels.data());
  RenderTarget target(device()->GetContext());
  target.Create(size, size, GpuFormat::R32G32B32A32Float, TextureFlags::None, nullptr);
  // Identity world, view and projection leave the quad's positions unchanged as clip coordinates.
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  program.SetMatrix("matWorld", identity);
  program.SetMatrix("matView", identity);
  program.SetMatrix("matProjection", identity);
  program.SetTexture("texInput", &input);
  float strength = 0.1f;
  for (auto _ : state) {
    target.BindAsTarget(nullptr);
    // fStrength moves by 0.001 each iteration (0.101, 0.102, ...), so each iteration sets a new
    // constant value.
    program.SetFloat("fStrength", strength += 0.001f);
    program.Apply();
    quad.Bind();
    quad.Draw();
    // Reading back the target waits for the draw that wrote it, so the iteration time includes the
    // rasterising.
    device()->GetContext()->ReadBack(target.GetResource(), 0, texels.data(),
                                     static_cast<uint32_t>(texels.size() * 4));
  }
  // Clears the program's binding to input before input is destroyed at the end of the function.
  program.SetTexture("texInput", nullptr);
}
BENCHMARK(BM_QuadDraw)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Dispatch(benchmark::State& state) {
  if (!device()) return state.SkipWithError("no headless OpenGL");
  const uint32_t size = static_cast<uint32_t>(state.range(0));
  ComputeShader compute(device()->GetContext());
  compute.Compile(kCompute, -1, "main");
  std::vector<float> texels(size * size * 4, 0.5f);
  Texture2D input(device()->GetContext());
  input.Create(size, size, GpuFormat::R32G32B32A32Float, TextureFlags::None, texels.data());
  RenderTarget output(device()->GetContext());
  // UnorderedAccess is what lets the compute shader write this target as gOutputBuffer.
  output.Create(size, size, GpuFormat::R32G32B32A32Float, TextureFlags::UnorderedAccess, nullptr);
  float gain = 1.0f;
  for (auto _ : state) {
    // As in BM_QuadDraw, a changing gain sets a new constant value each iteration. The input and
    // output are also bound again each time.
    compute.SetFloat("fGain", gain += 0.001f);
    compute.SetTexture("gInput", &input);
    compute.SetOutput("gOutputBuffer", &output);
    compute.Dispatch();
    device()->GetContext()->ReadBack(output.GetResource(), 0, texels.data(),
                                     static_cast<uint32_t>(texels.size() * 4));
  }
  // Unbinds output and input before both are destroyed when the function returns.
  compute.SetOutput("gOutputBuffer", nullptr);
  compute.SetTexture("gInput", nullptr);
}
BENCHMARK(BM_Dispatch)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace ruvo
