/*
 * Runs five GPU checks through a private Checker. Each check draws or dispatches a small program,
 * reads the result back and compares it with texels computed on the CPU. Run calls the checks in a
 * fixed order. Every check appends exactly one outcome, and every read-back appends one image, to
 * a single BackendCheckRun that Run hands back at the end. The checks share the GPU context and
 * one point sampler, which the textured-quad check creates and the later drawing checks reuse. The
 * free functions save an image as a one-line text header followed by raw bytes, load it again, and
 * compare two loaded images within tolerances.
 */
#include "tests/backend_check/backend_checks.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <tuple>

#include "gpu/geometry.h"
#include "gpu/gpu_context.h"
#include "gpu/shader.h"
#include "gpu/shader_reflector.h"
#include "gpu/states.h"
#include "gpu/texture.h"

namespace ruvo {

namespace {

// One program draws every quad: a texture scaled by a tint, the quad moved and scaled in clip
// space and put at a chosen depth.
constexpr const char* kQuadProgram = R"(
float4 v4Tint;
float4 v4Transform;
float fDepth;
Texture2D texInput;
SamplerState smpPoint;
struct VS_INPUT { float3 Pos : POSITION; float2 TexCoord : TEXCOORD0; };
struct PS_INPUT { float4 Pos : SV_Position; float2 TexCoord : TEXCOORD0; };
PS_INPUT vs_main(VS_INPUT input) {
  PS_INPUT output;
  output.Pos = float4(input.Pos.xy * v4Transform.xy + v4Transform.zw, fDepth, 1);
  output.TexCoord = input.TexCoord;
  return output;
}
float4 ps_main(PS_INPUT input) : SV_Target {
  return texInput.Sample(smpPoint, float2(input.TexCoord.x, 1 - input.TexCoord.y)) * v4Tint;
}
)";

// Draws the quad exactly as the vertex data gives it and samples the volume at the slice set by
// fSlice, with v flipped as in the quad program. Because it uses Sample and not SampleLevel, the
// mip level comes from the screen-space derivatives of the texture coordinates.
constexpr const char* kVolumeProgram = R"(
float fSlice;
Texture3D texVolume;
SamplerState smpPoint;
struct VS_INPUT { float3 Pos : POSITION; float2 TexCoord : TEXCOORD0; };
struct PS_INPUT { float4 Pos : SV_Position; float2 TexCoord : TEXCOORD0; };
PS_INPUT vs_main(VS_INPUT input) {
  PS_INPUT output;
  output.Pos = float4(input.Pos, 1);
  output.TexCoord = input.TexCoord;
  return output;
}
float4 ps_main(PS_INPUT input) : SV_Target {
  return texVolume.Sample(smpPoint, float3(input.TexCoord.x, 1 - input.TexCoord.y, fSlice));
}
)";

// Each thread writes the one texel it is named for: red x / 8 and green y / 8, both plus v4Base.
// With 4 x 4 threads per group, covering the 8 x 8 output takes 2 x 2 groups.
constexpr const char* kComputeProgram = R"(
float4 v4Base;
RWTexture2D<float4> gOutputBuffer;
[numthreads(4, 4, 1)]
void main(uint3 id : SV_DispatchThreadID) {
  gOutputBuffer[id.xy] = float4(id.x / 8.0, id.y / 8.0, 0, 1) + v4Base;
}
)";

// The largest difference in one 8-bit channel that still counts as agreement, so a GPU that rounds
// a half step the other way still passes.
constexpr int kByteTolerance = 1;

// Gives the CPU's expected 8-bit unorm value: clamps to [0, 1], then rounds to nearest with halves
// away from zero. For example 0.5 gives 127.5, hence 128, and 1.125 clamps to 1, hence 255.
uint8_t toUnorm8(double value) {
  value = std::fmin(std::fmax(value, 0.0), 1.0);
  return static_cast<uint8_t>(std::lround(value * 255.0));
}

class Checker {
 public:
  Checker(GpuContext* gpu, bool compilerMayRefuseCompute)
      : gpu_(gpu), computeOptional_(compilerMayRefuseCompute) {}

  // The order matters: CheckTexturedQuad creates pointSampler_, which CheckDepthTest and
  // SampleVolume bind without creating it again. run_ is moved out, so only the first call returns
  // the results.
  BackendCheckRun Run() {
    CheckReflection();
    CheckTexturedQuad();
    CheckDepthTest();
    CheckVolumeMips();
    CheckCompute();
    return std::move(run_);
  }

 private:
  void Report(const std::string& name, CheckResult result, const std::string& detail) {
    run_.outcomes.push_back({name, result, detail});
  }

  // Reserves four bytes per texel over w x h x d, which fits both rgba8 and r32f. If ReadBack
  // fails, the bytes are cleared: Differences then reports a failed read-back, and main does not
  // write the image. The image is kept in the run either way.
  CheckImage Read(GpuTexture* texture, uint32_t mip, const std::string& name, const char* format,
                  uint32_t w, uint32_t h, uint32_t d) {
    CheckImage image;
    image.name = name;
    image.format = format;
    image.width = w;
    image.height = h;
    image.depth = d;
    image.bytes.assign(static_cast<size_t>(w) * h * d * 4, 0);
    if (!gpu_->ReadBack(texture, mip, image.bytes.data(),
                        static_cast<uint32_t>(image.bytes.size())))
      image.bytes.clear();
    run_.images.push_back(image);
    return image;
  }

  // Compares an rgba8 image with the expected texels; an empty string when all agree.
  static std::string Differences(const CheckImage& image, const std::vector<uint8_t>& expected) {
    // The sizes differ when Read cleared the bytes after a failed read-back.
    if (image.bytes.size() != expected.size()) return "read-back failed";
    for (size_t i = 0; i < expected.size(); ++i) {
      if (std::abs(image.bytes[i] - expected[i]) > kByteTolerance) {
        // Only the first differing byte is reported. Its index is decoded into x, y and slice: in
        // a 4 x 4 x 4 image, byte 100 is texel 25, which is x 1, y 6 % 4 = 2, slice 1.
        const size_t texel = i / 4;
        std::ostringstream text;
        text << "texel " << texel % image.width << "," << (texel / image.width) % image.height
             << "," << texel / (static_cast<size_t>(image.width) * image.height) << " channel "
             << i % 4 << ": got " << int(image.bytes[i]) << ", expected " << int(expected[i]);
        return text.str();
      }
    }
    return {};
  }

  void Conclude(const std::string& name, const std::string& differences) {
    // An empty difference string passes; any text fails and becomes the detail.
    Report(name, differences.empty() ? CheckResult::Pass : CheckResult::Fail, differences);
  }

  bool CompileProgram(ShaderProgram& program, const char* source, const std::string& name) {
    program.SetName(name.c_str());
    // On failure this reports the check as failed itself, so callers only need to return.
    if (program.Compile(source, -1, PixelStage | VertexStage)) return true;
    Report(name, CheckResult::Fail, "the program did not compile (see the compiler's messages)");
    return false;
  }

  void SetUpPointSampler() {
    SamplerDesc desc = defaultSamplerDesc();
    // Point filtering for minification, magnification and mips means each target pixel takes
    // exactly one texel, so the expected values need no interpolation.
    desc.filter = Filter::MinMagMipPoint;
    pointSampler_.Create(&desc);
  }

  // What the platform's compiler reports for the quad program, as HLSL packing and register
  // assignment have it: names resolve through these, so both backends must agree on them.
  void CheckReflection() {
    const char* kName = "reflection";
    const uint32_t length = static_cast<uint32_t>(std::strlen(kQuadProgram));
    // Each entry point is compiled on its own, for shader model 5. The expected offsets follow
    // HLSL packing of the globals into 16-byte registers: v4Tint at 0, v4Transform at 16, fDepth
    // at 32 with 4 bytes.
    const ReflectedShader vertex = compileForReflection(kQuadProgram, length, "vs_main", "vs_5_0");
    const ReflectedShader pixel = compileForReflection(kQuadProgram, length, "ps_main", "ps_5_0");
    if (!vertex.ok || !pixel.ok)
      return Report(kName, CheckResult::Fail, "did not compile: " + vertex.errors + pixel.errors);
    // Only the first problem is reported; the pixel stage is examined only when the vertex stage
    // has none.
    std::string problem = VertexReflectionProblem(vertex.reflection);
    if (problem.empty()) problem = PixelReflectionProblem(pixel.reflection);
    Conclude(kName, problem);
  }

  static std::string VariableProblem(const ShaderReflection& reflection, const char* name,
                                     uint32_t offset, uint32_t size) {
    // Looks only in constant buffer 0. A wrong offset and a wrong size give the same message,
    // which carries both numbers.
    const ShaderVariableInfo* variable = reflection.FindVariable(0, name);
    if (!variable) return std::string(name) + " is not in constant buffer 0";
    if (variable->startOffset != offset || variable->size != size) {
      return std::string(name) + " at " + std::to_string(variable->startOffset) + " with " +
             std::to_string(variable->size) + " bytes, expected " + std::to_string(offset) +
             " with " + std::to_string(size);
    }
    return {};
  }

  static std::string BindingProblem(const ShaderReflection& reflection, const char* name,
                                    ShaderInputType type, uint32_t bindPoint) {
    const ShaderResourceBinding* binding = reflection.FindResource(name);
    // A missing resource, one of another type and one at another register all give the same
    // message.
    if (!binding || binding->type != type || binding->bindPoint != bindPoint)
      return std::string(name) + " is not bound at register " + std::to_string(bindPoint);
    return {};
  }

  static std::string VertexReflectionProblem(const ShaderReflection& reflection) {
    const auto& inputs = reflection.inputs;
    // The inputs must appear in VS_INPUT's order with its component counts: a float3 position,
    // then a float2 texture coordinate.
    if (inputs.size() != 2 || inputs[0].semanticName != "POSITION" ||
        inputs[0].semanticIndex != 0 || inputs[0].componentCount != 3 ||
        inputs[1].semanticName != "TEXCOORD" || inputs[1].semanticIndex != 0 ||
        inputs[1].componentCount != 2) {
      return "vertex inputs are not POSITION0 (3) and TEXCOORD0 (2)";
    }
    if (reflection.constantBuffers.empty() || reflection.constantBuffers[0].bindPoint != 0)
      return "vertex stage: the globals are not at register 0";
    // v4Transform and fDepth are checked only in the vertex stage and v4Tint only in the pixel
    // stage, each where its shader reads it.
    for (const auto& [name, offset, size] :
         {std::tuple{"v4Transform", 16u, 16u}, std::tuple{"fDepth", 32u, 4u}}) {
      const std::string problem = VariableProblem(reflection, name, offset, size);
      if (!problem.empty()) return "vertex stage: " + problem;
    }
    return {};
  }

  static std::string PixelReflectionProblem(const ShaderReflection& reflection) {
    // For the pixel stage the list of vertex inputs must be empty.
    if (!reflection.inputs.empty()) return "pixel stage reports vertex inputs";
    std::string problem = VariableProblem(reflection, "v4Tint", 0, 16);
    if (problem.empty())
      problem = BindingProblem(reflection, "texInput", ShaderInputType::Texture, 0);
    if (problem.empty())
      problem = BindingProblem(reflection, "smpPoint", ShaderInputType::Sampler, 0);
    // The stage prefix is added only when there is a problem, so a pass stays an empty string.
    return problem.empty() ? problem : "pixel stage: " + problem;
  }

  // A 4 x 2 texture stretched over a 16 x 8 target, each texel scaled by the tint.
  void CheckTexturedQuad() {
    const char* kName = "textured_quad";
    // Each of the 4 x 2 texels covers a 4 x 4 block of the 16 x 8 target.
    constexpr uint32_t kW = 16, kH = 8;
    const uint8_t texels[2][4][4] = {
        {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}},
        {{200, 100, 50, 255}, {10, 20, 30, 255}, {128, 128, 128, 128}, {0, 0, 0, 0}}};
    const float tint[4] = {1.0f, 0.5f, 0.25f, 1.0f};
    // Scale 1 and offset 0 leave the quad as the vertex data places it. fDepth has no effect here,
    // because no depth buffer is bound.
    const float transform[4] = {1, 1, 0, 0};
    ShaderProgram program(gpu_);
    if (!CompileProgram(program, kQuadProgram, kName)) return;
    QuadGeometry quad(gpu_, program.GetVertexShader());
    Texture2D texture(gpu_);
    RenderTarget target(gpu_);
    SetUpPointSampler();
    if (!quad.CreateBuffers() ||
        !texture.Create(4, 2, GpuFormat::R8G8B8A8Unorm, TextureFlags::None, texels) ||
        !target.Create(kW, kH, GpuFormat::R8G8B8A8Unorm, TextureFlags::None, nullptr)) {
      return Report(kName, CheckResult::Fail, "could not create the quad, texture or target");
    }
    const float clear[4] = {0, 0, 0, 0};
    // The target is cleared to zero before the draw, so any pixel the quad misses shows up as a
    // difference.
    target.ClearColor(clear);
    target.BindAsTarget(nullptr);
    program.SetFloat4("v4Tint", tint);
    program.SetFloat4("v4Transform", transform);
    program.SetFloat("fDepth", 0.5f);
    program.SetTexture("texInput", &texture);
    program.SetSampler("smpPoint", &pointSampler_);
    program.Apply();
    quad.Bind();
    quad.Draw();
    // Detaches the texture so that the program no longer refers to this local object once it goes.
    program.SetTexture("texInput", nullptr);

    std::vector<uint8_t> expected(kW * kH * 4);
    for (uint32_t y = 0; y < kH; ++y) {
      for (uint32_t x = 0; x < kW; ++x) {
        // Pixel (x, y) takes texel row y / 4 and column x / 4. For example, pixels 12 to 15 of
        // rows 0 to 3 take the white texel.
        const uint8_t* texel = texels[y / 4][x / 4];
        for (int c = 0; c < 4; ++c)
          expected[(y * kW + x) * 4 + c] = toUnorm8(texel[c] / 255.0 * tint[c]);
      }
    }
    Conclude(kName,
             Differences(Read(target.GetResource(), 0, kName, "rgba8", kW, kH, 1), expected));
  }

  // Three quads against the default depth state (less, writes on): the far one over the left
  // half is hidden behind the first, the near one over the top half covers it.
  void CheckDepthTest() {
    const char* kName = "depth_test";
    constexpr uint32_t kSize = 8;
    const uint8_t white[4] = {255, 255, 255, 255};
    ShaderProgram program(gpu_);
    if (!CompileProgram(program, kQuadProgram, kName)) return;
    QuadGeometry quad(gpu_, program.GetVertexShader());
    Texture2D texture(gpu_);
    RenderTarget target(gpu_);
    DepthBuffer depth(gpu_);
    if (!quad.CreateBuffers() ||
        !texture.Create(1, 1, GpuFormat::R8G8B8A8Unorm, TextureFlags::None, white) ||
        !target.Create(kSize, kSize, GpuFormat::R8G8B8A8Unorm, TextureFlags::None, nullptr) ||
        !depth.Create(kSize, kSize, GpuFormat::Unknown, TextureFlags::ShaderReadable, nullptr)) {
      return Report(kName, CheckResult::Fail, "could not create the quad, targets or depth");
    }
    const float clear[4] = {0, 0, 0, 1};
    target.ClearColor(clear);
    // Clearing the depth to 1.0 lets the first quad pass the less test over the whole target.
    depth.ClearDepth(1.0f);
    target.BindAsTarget(&depth);
    program.SetTexture("texInput", &texture);
    program.SetSampler("smpPoint", &pointSampler_);
    quad.Bind();
    struct Layer {
      float color[4], transform[4], depth;
    };
    // Traced: red covers everything at 0.5. Green is scaled to half width and shifted by -0.5, so
    // it covers clip x from -1 to 0; at 0.75 it fails against 0.5. Blue is scaled to half height
    // and shifted up by 0.5, so it covers clip y from 0 to 1; at 0.25 it passes.
    const Layer layers[] = {{{1, 0, 0, 1}, {1, 1, 0, 0}, 0.5f},
                            {{0, 1, 0, 1}, {0.5f, 1, -0.5f, 0}, 0.75f},
                            {{0, 0, 1, 1}, {1, 0.5f, 0, 0.5f}, 0.25f}};
    for (const Layer& layer : layers) {
      program.SetFloat4("v4Tint", layer.color);
      program.SetFloat4("v4Transform", layer.transform);
      program.SetFloat("fDepth", layer.depth);
      program.Apply();
      quad.Draw();
    }
    program.SetTexture("texInput", nullptr);

    std::vector<uint8_t> expected(kSize * kSize * 4);
    std::vector<float> expectedDepth(kSize * kSize);
    for (uint32_t y = 0; y < kSize; ++y) {
      for (uint32_t x = 0; x < kSize; ++x) {
        // Rows 0 to 3 expect blue at depth 0.25, and the rest red at 0.5; green never appears.
        const bool top = y < kSize / 2;
        const uint8_t rgba[4] = {uint8_t(top ? 0 : 255), 0, uint8_t(top ? 255 : 0), 255};
        std::memcpy(&expected[(y * kSize + x) * 4], rgba, 4);
        expectedDepth[y * kSize + x] = top ? 0.25f : 0.5f;
      }
    }
    std::string differences =
        Differences(Read(target.GetResource(), 0, kName, "rgba8", kSize, kSize, 1), expected);
    // The depth values are sampled only when the colours already agree, so at most one difference
    // is reported.
    if (differences.empty()) differences = SampleDepth(program, quad, depth, expectedDepth);
    Conclude(kName, differences);
  }

  // The depth values as the show reads them: the depth buffer sampled by a pixel shader into a
  // float target (a copy of a depth buffer to CPU memory is not available everywhere).
  std::string SampleDepth(ShaderProgram& program, QuadGeometry& quad, DepthBuffer& depth,
                          const std::vector<float>& expected) {
    // The depth buffer is square here, so its width gives both sides of the value target.
    const uint32_t size = depth.GetWidth();
    RenderTarget values(gpu_);
    if (!values.Create(size, size, GpuFormat::R32Float, TextureFlags::None, nullptr))
      return "could not create the depth value target";
    const float one[4] = {1, 1, 1, 1}, identity[4] = {1, 1, 0, 0};
    values.BindAsTarget(nullptr);
    // The depth buffer is sampled in place of the texture. With a tint of one, the sampled depth
    // lands unchanged in the R32F target's red channel.
    program.SetTexture("texInput", &depth);
    program.SetFloat4("v4Tint", one);
    program.SetFloat4("v4Transform", identity);
    program.SetFloat("fDepth", 0.5f);
    program.Apply();
    quad.Draw();
    program.SetTexture("texInput", nullptr);
    return DepthDifferences(Read(values.GetResource(), 0, "depth_values", "r32f", size, size, 1),
                            expected);
  }

  static std::string DepthDifferences(const CheckImage& image, const std::vector<float>& expected) {
    // Each expected float needs four bytes; anything else means the read-back failed.
    if (image.bytes.size() != expected.size() * 4) return "depth read-back failed";
    for (size_t i = 0; i < expected.size(); ++i) {
      float value;
      std::memcpy(&value, &image.bytes[i * 4], 4);
      // A fixed tolerance of 1e-5 on each depth value.
      if (std::fabs(value - expected[i]) > 1e-5f) {
        std::ostringstream text;
        text << "depth at " << i % image.width << "," << i / image.width << ": got " << value
             << ", expected " << expected[i];
        return text.str();
      }
    }
    return {};
  }

  // An 8^3 volume whose levels are exact box averages of level 0, read back and sampled at the
  // level a 2 x 2 target's derivatives select (log2(8 / 2) = 2).
  void CheckVolumeMips() {
    const char* kName = "volume_mips";
    constexpr uint32_t kSize = 8;
    std::vector<uint8_t> texels(kSize * kSize * kSize * 4);
    for (uint32_t z = 0; z < kSize; ++z)
      for (uint32_t y = 0; y < kSize; ++y)
        for (uint32_t x = 0; x < kSize; ++x) {
          uint8_t* texel = &texels[((z * kSize + y) * kSize + x) * 4];
          // Level 0 holds 32 times each coordinate, from 0 to 224, in red, green and blue, with
          // opaque alpha.
          texel[0] = uint8_t(x * 32);
          texel[1] = uint8_t(y * 32);
          texel[2] = uint8_t(z * 32);
          texel[3] = 255;
        }
    Texture3D volume(gpu_);
    if (!volume.Create(kSize, kSize, kSize, GpuFormat::R8G8B8A8Unorm, TextureFlags::RenderTarget,
                       texels.data())) {
      return Report(kName, CheckResult::Fail, "could not create the volume");
    }
    volume.GenerateMips();
    // Level n averages 2^n texels per axis: coordinate k of it is 32 * (2^n k + (2^n - 1) / 2).
    auto expectedLevel = [](uint32_t level) {
      // Traced: at level 1 the span is 2, so x 1 gives 32 * 2 + 16 = 80, the mean of 64 and 96. At
      // level 3 the single texel is 16 * 7 = 112, the mean of 0 to 224.
      const uint32_t size = kSize >> level, span = 1u << level;
      std::vector<uint8_t> values(size * size * size * 4);
      for (uint32_t z = 0; z < size; ++z)
        for (uint32_t y = 0; y < size; ++y)
          for (uint32_t x = 0; x < size; ++x) {
            uint8_t* texel = &values[((z * size + y) * size + x) * 4];
            const uint32_t coords[3] = {x, y, z};
            for (int c = 0; c < 3; ++c)
              texel[c] = uint8_t(32 * (span * coords[c]) + 16 * (span - 1));
            texel[3] = 255;
          }
      return values;
    };
    std::string differences;
    // All three levels are read and kept as images even after a difference; only the first
    // difference is recorded.
    for (uint32_t level : {1u, 2u, 3u}) {
      const uint32_t size = kSize >> level;
      const CheckImage image =
          Read(volume.GetResource(), level, "volume_mip" + std::to_string(level), "rgba8", size,
               size, size);
      if (differences.empty()) {
        const std::string found = Differences(image, expectedLevel(level));
        if (!found.empty()) differences = "level " + std::to_string(level) + ", " + found;
      }
    }
    // The sampling step runs only when every level read back correctly.
    if (differences.empty()) differences = SampleVolume(volume, expectedLevel(2));
    Conclude(kName, differences);
  }

  std::string SampleVolume(Texture3D& volume, const std::vector<uint8_t>& level2) {
    ShaderProgram program(gpu_);
    program.SetName("volume_sample");
    if (!program.Compile(kVolumeProgram, -1, PixelStage | VertexStage))
      return "the volume program did not compile";
    QuadGeometry quad(gpu_, program.GetVertexShader());
    RenderTarget target(gpu_);
    if (!quad.CreateBuffers() ||
        !target.Create(2, 2, GpuFormat::R8G8B8A8Unorm, TextureFlags::None, nullptr)) {
      return "could not create the sampling quad";
    }
    // On the 2 x 2 target each pixel steps 0.5 in texture coordinates, which is 4 texels of level
    // 0, so log2 4 = 2 selects level 2, whose side is 2.
    target.BindAsTarget(nullptr);
    program.SetTexture("texVolume", &volume);
    program.SetSampler("smpPoint", &pointSampler_);
    // 0.75 times level 2's depth of 2 is 1.5, which falls in slice 1.
    program.SetFloat("fSlice", 0.75f);  // the second of level 2's two slices
    program.Apply();
    quad.Bind();
    quad.Draw();
    program.SetTexture("texVolume", nullptr);
    std::vector<uint8_t> expected(2 * 2 * 4);
    // Copies slice 1 of level 2, texel (x, y), into target pixel (x, y).
    for (uint32_t y = 0; y < 2; ++y)
      for (uint32_t x = 0; x < 2; ++x)
        std::memcpy(&expected[(y * 2 + x) * 4], &level2[((1 * 2 + y) * 2 + x) * 4], 4);
    const std::string found =
        Differences(Read(target.GetResource(), 0, "volume_sample", "rgba8", 2, 2, 1), expected);
    return found.empty() ? found : "sampled at level 2, " + found;
  }

  void CheckCompute() {
    const char* kName = "compute";
    constexpr uint32_t kSize = 8;
    const float base[4] = {0.125f, 0.25f, 0.5f, 0.0f};
    ComputeShader shader(gpu_);
    shader.SetName(kName);
    if (!shader.Compile(kComputeProgram, -1, "main")) {
      // A refused compile is reported as a skip only when the caller allows it; otherwise it
      // fails.
      return Report(kName, computeOptional_ ? CheckResult::Skip : CheckResult::Fail,
                    "the compute program did not compile on this platform's compiler");
    }
    Texture2D output(gpu_);
    if (!output.Create(kSize, kSize, GpuFormat::R8G8B8A8Unorm, TextureFlags::UnorderedAccess,
                       nullptr)) {
      return Report(kName, CheckResult::Fail, "could not create the output");
    }
    shader.SetFloat4("v4Base", base);
    shader.SetOutput("gOutputBuffer", &output);
    shader.Dispatch();
    shader.SetOutput("gOutputBuffer", nullptr);
    std::vector<uint8_t> expected(kSize * kSize * 4);
    for (uint32_t y = 0; y < kSize; ++y)
      for (uint32_t x = 0; x < kSize; ++x) {
        uint8_t* texel = &expected[(y * kSize + x) * 4];
        // Traced: x 7 gives 0.875 + 0.125 = 1.0, hence 255. y 7 gives 0.875 + 0.25 = 1.125, which
        // clamps to 255. Blue 0.5 gives 128, and alpha 1 gives 255.
        texel[0] = toUnorm8(x / 8.0 + base[0]);
        texel[1] = toUnorm8(y / 8.0 + base[1]);
        texel[2] = toUnorm8(base[2]);
        texel[3] = toUnorm8(1.0 + base[3]);
      }
    Conclude(kName,
             Differences(Read(output.GetResource(), 0, kName, "rgba8", kSize, kSize, 1), expected));
  }

  GpuContext* gpu_;
  bool computeOptional_;
  // Initialised from gpu_, so gpu_ must stay declared before it: members are initialised in
  // declaration order.
  Sampler pointSampler_{gpu_};
  BackendCheckRun run_;
};

}  // namespace

// A temporary Checker per call, so each run starts with an empty result and a fresh sampler.
BackendCheckRun runBackendChecks(GpuContext* gpu, bool compilerMayRefuseCompute) {
  return Checker(gpu, compilerMayRefuseCompute).Run();
}

// A text line "ruvo-check NAME FORMAT WIDTH HEIGHT DEPTH", then the texels.
bool writeCheckImage(const std::string& directory, const CheckImage& image) {
  // The header fields are separated by spaces, so readCheckImage reads a name back only if it has
  // no spaces. Returns false when the file cannot be opened or written, for example when the
  // directory does not exist.
  std::ofstream file(directory + "/" + image.name + ".img", std::ios::binary);
  file << "ruvo-check " << image.name << ' ' << image.format << ' ' << image.width << ' '
       << image.height << ' ' << image.depth << '\n';
  file.write(reinterpret_cast<const char*>(image.bytes.data()),
             static_cast<std::streamsize>(image.bytes.size()));
  return static_cast<bool>(file);
}

bool readCheckImage(const std::string& path, CheckImage* image) {
  std::ifstream file(path, std::ios::binary);
  std::string line, magic;
  // getline consumes the newline, so the bytes start at the first texel. The byte count is not
  // checked against the dimensions here; imagesAgree compares the two images' sizes instead.
  if (!std::getline(file, line)) return false;
  std::istringstream header(line);
  header >> magic >> image->name >> image->format >> image->width >> image->height >> image->depth;
  if (!header || magic != "ruvo-check") return false;
  image->bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return true;
}

bool imagesAgree(const CheckImage& a, const CheckImage& b, int byteTolerance, float floatTolerance,
                 std::string* detail) {
  if (a.format != b.format || a.width != b.width || a.height != b.height || a.depth != b.depth ||
      a.bytes.size() != b.bytes.size()) {
    *detail = "size or format differs";
    return false;
  }
  // Steps one texel, four bytes, at a time. An r32f texel is one float compared within
  // floatTolerance; an rgba8 texel is four channels. The detail gives the texel's linear index.
  for (size_t i = 0; i < a.bytes.size(); i += 4) {
    bool same = true;
    if (a.format == "r32f") {
      float x, y;
      std::memcpy(&x, &a.bytes[i], 4);
      std::memcpy(&y, &b.bytes[i], 4);
      same = std::fabs(x - y) <= floatTolerance;
    } else {
      for (size_t c = 0; c < 4; ++c)
        same = same && std::abs(a.bytes[i + c] - b.bytes[i + c]) <= byteTolerance;
    }
    if (!same) {
      *detail = "texel " + std::to_string(i / 4) + " differs";
      return false;
    }
  }
  return true;
}

}  // namespace ruvo
