// Draws and dispatches on small targets, checked texel by texel against CPU references.
#include <cmath>
#include <string>

#include "gpu/geometry.h"
#include "gpu/shader.h"
#include "gpu/states.h"
#include "gpu_test_support.h"
#include "runtime/vector_kit.h"
#include "scene/mesh.h"

namespace ruvo::testing {
namespace {

// The quad as it comes: clip-space positions and their texture coordinates passed on.
const std::string kQuadVertexStage = R"(
struct VS_INPUT { float3 Pos : POSITION; float2 TexCoord : TEXCOORD0; };
struct PS_INPUT { float4 Pos : SV_Position; float2 TexCoord : TEXCOORD0; };
PS_INPUT vs_main(VS_INPUT input) {
  PS_INPUT output;
  output.Pos = float4(input.Pos, 1);
  output.TexCoord = input.TexCoord;
  return output;
}
)";

const std::string kQuadProgram = R"(
float4 v4Color;
float fScale;
)" + kQuadVertexStage + R"(
float4 ps_main(PS_INPUT input) : SV_Target {
  return float4(input.TexCoord, input.Pos.z, 1) * fScale + v4Color;
}
)";

using PipelineTest = GlTest;

// Row 0 is the top of the image, v grows upward, the quad covers the viewport at depth 0.5 and
// survives back-face culling; constants land at their HLSL offsets.
TEST_F(PipelineTest, QuadDrawMatchesCpuReference) {
  constexpr uint32_t kWidth = 8, kHeight = 4;
  ShaderProgram program(gpu());
  ASSERT_TRUE(program.Compile(kQuadProgram.c_str(), -1, PixelStage | VertexStage));
  QuadGeometry quad(gpu(), program.GetVertexShader());
  ASSERT_TRUE(quad.CreateBuffers());
  RenderTarget target(gpu());
  ASSERT_TRUE(
      target.Create(kWidth, kHeight, GpuFormat::R32G32B32A32Float, TextureFlags::None, nullptr));

  const float color[4] = {0.25f, 0.5f, 0.0f, 0.0f};
  program.SetFloat4("v4Color", color);
  program.SetFloat("fScale", 2.0f);
  target.BindAsTarget(nullptr);
  program.Apply();
  quad.Bind();
  quad.Draw();

  const auto texels = readBack<float>(target.GetResource(), 0, kWidth * kHeight * 4);
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      const float u = (x + 0.5f) / kWidth, v = 1.0f - (y + 0.5f) / kHeight;
      const float* texel = &texels[(y * kWidth + x) * 4];
      EXPECT_NEAR(texel[0], u * 2 + 0.25f, 1e-5) << x << "," << y;
      EXPECT_NEAR(texel[1], v * 2 + 0.5f, 1e-5) << x << "," << y;
      EXPECT_NEAR(texel[2], 0.5f * 2, 1e-5) << x << "," << y;
      EXPECT_NEAR(texel[3], 2.0f, 1e-5) << x << "," << y;
    }
  }
}

// The same picture through a geometry stage that passes its triangles on unchanged: the
// geometry shader's inputs and outputs carry the same semantics and must still link and meet.
constexpr const char* kPassThroughGeometry = R"(
struct VS_INPUT { float3 Pos : POSITION; float2 TexCoord : TEXCOORD0; };
struct GS_VERTEX { float4 Pos : SV_Position; float2 TexCoord : TEXCOORD0; float3 Tint : COLOR1; };
GS_VERTEX vs_main(VS_INPUT input) {
  GS_VERTEX output;
  output.Pos = float4(input.Pos, 1);
  output.TexCoord = input.TexCoord;
  output.Tint = float3(0.25, 0.5, 0.75);
  return output;
}
[maxvertexcount(3)]
void gs_main(triangle GS_VERTEX input[3], inout TriangleStream<GS_VERTEX> stream) {
  for (int i = 0; i < 3; ++i) stream.Append(input[i]);
}
float4 ps_main(GS_VERTEX input) : SV_Target {
  return float4(input.TexCoord, input.Tint.z, input.Tint.x);
}
)";

TEST_F(PipelineTest, GeometryStageHandsOnEveryValue) {
  constexpr uint32_t kWidth = 4, kHeight = 2;
  ShaderProgram program(gpu());
  ASSERT_TRUE(program.Compile(kPassThroughGeometry, -1, PixelStage | VertexStage | GeometryStage));
  QuadGeometry quad(gpu(), program.GetVertexShader());
  ASSERT_TRUE(quad.CreateBuffers());
  RenderTarget target(gpu());
  ASSERT_TRUE(
      target.Create(kWidth, kHeight, GpuFormat::R32G32B32A32Float, TextureFlags::None, nullptr));
  target.BindAsTarget(nullptr);
  program.Apply();
  quad.Bind();
  quad.Draw();
  program.GetGeometryShader()->Unbind();

  const auto texels = readBack<float>(target.GetResource(), 0, kWidth * kHeight * 4);
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      const float* texel = &texels[(y * kWidth + x) * 4];
      EXPECT_NEAR(texel[0], (x + 0.5f) / kWidth, 1e-5) << x << "," << y;
      EXPECT_NEAR(texel[1], 1.0f - (y + 0.5f) / kHeight, 1e-5) << x << "," << y;
      EXPECT_NEAR(texel[2], 0.75f, 1e-5) << x << "," << y;
      EXPECT_NEAR(texel[3], 0.25f, 1e-5) << x << "," << y;
    }
  }
}

constexpr const char* kScaleShader = R"(
float fGain;
Texture2D<float4> gInput;
RWTexture2D<float4> gOutputBuffer;
[numthreads(4, 4, 1)]
void main(uint3 id : SV_DispatchThreadID) {
  uint w, h;
  gOutputBuffer.GetDimensions(w, h);
  if (id.x >= w || id.y >= h) return;
  gOutputBuffer[id.xy] = gInput.Load(int3(id.xy, 0)) * fGain + float4(id.x, id.y, 0, 0);
}
)";

// A target that is not a multiple of the group size: edge groups must still cover it.
TEST_F(PipelineTest, ComputePassMatchesCpuReference) {
  constexpr uint32_t kWidth = 5, kHeight = 3;
  std::vector<float> input(kWidth * kHeight * 4);
  for (size_t i = 0; i < input.size(); ++i) input[i] = static_cast<float>(i) * 0.5f;
  Texture2D source(gpu());
  ASSERT_TRUE(source.Create(kWidth, kHeight, GpuFormat::R32G32B32A32Float, TextureFlags::None,
                            input.data()));
  RenderTarget output(gpu());
  ASSERT_TRUE(output.Create(kWidth, kHeight, GpuFormat::R32G32B32A32Float,
                            TextureFlags::UnorderedAccess, nullptr));
  ComputeShader shader(gpu());
  ASSERT_TRUE(shader.Compile(kScaleShader, -1, "main"));

  shader.SetFloat("fGain", 3.0f);
  shader.SetTexture("gInput", &source);
  shader.SetOutput("gOutputBuffer", &output);
  shader.Dispatch();
  shader.SetOutput("gOutputBuffer", nullptr);
  shader.SetTexture("gInput", nullptr);

  const auto texels = readBack<float>(output.GetResource(), 0, input.size());
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      for (uint32_t c = 0; c < 4; ++c) {
        const size_t i = (y * kWidth + x) * 4 + c;
        const float offset = c == 0 ? static_cast<float>(x) : c == 1 ? static_cast<float>(y) : 0;
        EXPECT_FLOAT_EQ(texels[i], input[i] * 3.0f + offset) << x << "," << y << " c" << c;
      }
    }
  }
}

constexpr const char* kVolumeFill = R"(
RWTexture3D<float4> gOutputBuffer;
[numthreads(2, 2, 2)]
void main(uint3 id : SV_DispatchThreadID) {
  gOutputBuffer[id] = float4(id.x * 0.25, id.y * 0.25, id.z * 0.25, 1);
}
)";

// The voxel path: a compute shader writes level 0 of an RGBA8 volume through an image whose
// format the view decides, then GenerateMips averages it down the chain.
TEST_F(PipelineTest, VolumeWrittenByComputeHasAveragedMips) {
  Texture3D volume(gpu());
  ASSERT_TRUE(volume.Create(4, 4, 4, GpuFormat::R8G8B8A8Unorm,
                            TextureFlags::RenderTarget | TextureFlags::UnorderedAccess, nullptr));
  ComputeShader fill(gpu());
  ASSERT_TRUE(fill.Compile(kVolumeFill, -1, "main"));
  fill.SetOutput("gOutputBuffer", &volume);
  fill.Dispatch();
  fill.SetOutput("gOutputBuffer", nullptr);
  volume.GenerateMips();

  const auto level0 = readBack<uint8_t>(volume.GetResource(), 0, 4 * 4 * 4 * 4);
  for (uint32_t z = 0; z < 4; ++z) {
    for (uint32_t y = 0; y < 4; ++y) {
      for (uint32_t x = 0; x < 4; ++x) {
        const uint8_t* texel = &level0[((z * 4 + y) * 4 + x) * 4];
        EXPECT_NEAR(texel[0], x * 0.25 * 255, 1) << x << y << z;
        EXPECT_NEAR(texel[1], y * 0.25 * 255, 1) << x << y << z;
        EXPECT_NEAR(texel[2], z * 0.25 * 255, 1) << x << y << z;
      }
    }
  }
  // Level 1 texel (i, j, k) averages level-0 texels 2i and 2i+1 per axis: (2i + 0.5) * 0.25.
  const auto level1 = readBack<uint8_t>(volume.GetResource(), 1, 2 * 2 * 2 * 4);
  for (uint32_t i = 0; i < 2; ++i) {
    const uint8_t* texel = &level1[((i * 2 + i) * 2 + i) * 4];
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(texel[c], (2 * i + 0.5) * 0.25 * 255, 2) << i;
  }
  const auto level2 = readBack<uint8_t>(volume.GetResource(), 2, 4);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(level2[c], 1.5 * 0.25 * 255, 2);
}

constexpr const char* kMatrixProbe = R"(
float4x4 matTest;
float4 v4Probe;
RWTexture2D<float4> gOutputBuffer;
[numthreads(1, 1, 1)]
void main(uint3 id : SV_DispatchThreadID) {
  gOutputBuffer[uint2(0, 0)] = mul(matTest, v4Probe);
}
)";

// Matrices go up untransposed and act as mul(matrix, vector) in the row-vector convention of
// the CPU kit: the shader's result equals transform(probe, matrix).
TEST_F(PipelineTest, MatricesActAsOnTheCpu) {
  RenderTarget output(gpu());
  ASSERT_TRUE(
      output.Create(1, 1, GpuFormat::R32G32B32A32Float, TextureFlags::UnorderedAccess, nullptr));
  ComputeShader shader(gpu());
  ASSERT_TRUE(shader.Compile(kMatrixProbe, -1, "main"));
  const Matrix4 matrices[] = {
      multiply(rotationYawPitchRoll(0.3f, -0.7f, 1.1f), translationMatrix(1, -2, 3)),
      perspectiveFovRH(0.4363323f, 16.0f / 9.0f, 0.01f, 3000.0f),
      lookAtRH({1, 2, 3}, {0, 0, 0}, {0, 1, 0}),
  };
  const Vec4 probes[] = {{1, 0, 0, 1}, {0.5f, -2, 4, 1}, {-3, 1, 0.25f, 0}};
  for (const Matrix4& matrix : matrices) {
    for (const Vec4& probe : probes) {
      shader.SetMatrix("matTest", &matrix.m[0][0]);
      shader.SetFloat4("v4Probe", &probe.x);
      shader.SetOutput("gOutputBuffer", &output);
      shader.Dispatch();
      const Vec4 expected = transform(probe, matrix);
      const auto result = readBack<float>(output.GetResource(), 0, 4);
      EXPECT_NEAR(result[0], expected.x, 1e-4);
      EXPECT_NEAR(result[1], expected.y, 1e-4);
      EXPECT_NEAR(result[2], expected.z, 1e-4);
      EXPECT_NEAR(result[3], expected.w, 1e-4);
    }
  }
}

constexpr const char* kMeshProgram = R"(
float4x4 matWorld;
struct VS_INPUT {
  float3 Pos : POSITION; float3 Normal : NORMAL; float2 TexCoord : TEXCOORD0;
  float3 ColorDiffuse : COLOR0; float4 ColorEmissive : COLOR1;
};
struct PS_INPUT { float4 Pos : SV_Position; float4 Color : COLOR0; };
PS_INPUT vs_main(VS_INPUT input) {
  PS_INPUT output;
  output.Pos = mul(matWorld, float4(input.Pos, 1));
  output.Color = float4(input.ColorDiffuse, 1) + input.ColorEmissive * input.TexCoord.x;
  return output;
}
float4 ps_main(PS_INPUT input) : SV_Target { return input.Color; }
)";

class FlatMesh : public Mesh {
 public:
  void Add(Vec3 a, Vec3 b, Vec3 c, Vec4 diffuse) {
    Triangle triangle = {};
    const Vec3 corners[] = {a, b, c};
    for (int i = 0; i < 3; ++i) {
      triangle.v[i].Pos = corners[i];
      triangle.v[i].ColorDiffuse = diffuse;
      triangle.v[i].ColorEmissive = {0, 0, 1, 0};
      triangle.v[i].TexCoord = {0.5f, 0};
    }
    Append(triangle);
  }
};

// The 64-byte mesh vertex feeds a program that declares ColorDiffuse as float3; a clockwise
// triangle (front) is drawn, a counter-clockwise one is culled, and depth keeps the nearer one.
TEST_F(PipelineTest, MeshDrawCullsAndDepthTests) {
  ShaderProgram program(gpu());
  ASSERT_TRUE(program.Compile(kMeshProgram, -1, PixelStage | VertexStage));
  FlatMesh mesh;
  // Left half: clockwise on screen (front), red, far; then a nearer green one over it.
  mesh.Add({-1, -1, 0.8f}, {-1, 1, 0.8f}, {0, -1, 0.8f}, {1, 0, 0, 1});
  mesh.Add({-1, -1, 0.2f}, {-1, 1, 0.2f}, {0, -1, 0.2f}, {0, 1, 0, 1});
  mesh.Add({-1, -1, 0.5f}, {-1, 1, 0.5f}, {0, -1, 0.5f}, {1, 1, 1, 1});  // behind green
  // Right half: counter-clockwise, culled.
  mesh.Add({0.2f, -1, 0.1f}, {1, -1, 0.1f}, {0.2f, 1, 0.1f}, {1, 1, 1, 1});
  MeshGeometry geometry(gpu(), program.GetVertexShader());
  geometry.SetMesh(&mesh);
  ASSERT_EQ(geometry.GetVertexCount(), 12u);
  ASSERT_TRUE(geometry.CreateBuffers());

  RenderTarget target(gpu());
  ASSERT_TRUE(target.Create(8, 8, GpuFormat::R32G32B32A32Float, TextureFlags::None, nullptr));
  DepthBuffer depth(gpu());
  ASSERT_TRUE(depth.Create(8, 8, GpuFormat::Unknown, TextureFlags::None, nullptr));
  const float clear[4] = {0, 0, 0, 0};
  target.ClearColor(clear);
  depth.ClearDepth(1.0f);
  target.BindAsTarget(&depth);
  const Matrix4 identity = identityMatrix();
  program.SetMatrix("matWorld", &identity.m[0][0]);
  program.Apply();
  geometry.Bind();
  geometry.Draw();

  const auto texels = readBack<float>(target.GetResource(), 0, 8 * 8 * 4);
  const float* inside = &texels[(6 * 8 + 1) * 4];  // lower left, inside the triangles
  EXPECT_FLOAT_EQ(inside[0], 0.0f);
  EXPECT_FLOAT_EQ(inside[1], 1.0f);
  EXPECT_FLOAT_EQ(inside[2], 0.5f);  // emissive blue weighed by TexCoord.x
  const float* culled = &texels[(4 * 8 + 6) * 4];
  EXPECT_FLOAT_EQ(culled[3], 0.0f);
}

constexpr const char* kDepthReader = R"(
Texture2D<float> texDepth;
RWTexture2D<float4> gOutputBuffer;
[numthreads(4, 4, 1)]
void main(uint3 id : SV_DispatchThreadID) {
  gOutputBuffer[id.xy] = texDepth.Load(int3(id.xy, 0)).xxxx;
}
)";

// The D24S8 depth buffer made ShaderReadable is read as R24 with row 0 at the top.
TEST_F(PipelineTest, ShaderReadableDepthIsReadAsR24) {
  ShaderProgram program(gpu());
  ASSERT_TRUE(program.Compile(kQuadProgram.c_str(), -1, PixelStage | VertexStage));
  QuadGeometry quad(gpu(), program.GetVertexShader());
  ASSERT_TRUE(quad.CreateBuffers());
  RenderTarget target(gpu());
  ASSERT_TRUE(
      target.Create(4, 4, GpuFormat::R32G32B32A32Float, TextureFlags::UnorderedAccess, nullptr));
  DepthBuffer depth(gpu());
  ASSERT_TRUE(depth.Create(4, 4, GpuFormat::Unknown, TextureFlags::ShaderReadable, nullptr));
  ASSERT_NE(depth.GetShaderResourceView(), nullptr);
  depth.ClearDepth(1.0f);
  // Draw the quad (depth 0.5) into the top half only.
  target.BindAsTarget(&depth);
  device->GetContext()->SetViewport({0, 0, 4, 2, 0, 1});
  program.Apply();
  quad.Bind();
  quad.Draw();

  ComputeShader reader(gpu());
  ASSERT_TRUE(reader.Compile(kDepthReader, -1, "main"));
  device->BindBackBuffer(nullptr);  // release the depth buffer from output before reading it
  reader.SetTexture("texDepth", &depth);
  reader.SetOutput("gOutputBuffer", &target);
  reader.Dispatch();
  reader.SetOutput("gOutputBuffer", nullptr);
  reader.SetTexture("texDepth", nullptr);
  const auto texels = readBack<float>(target.GetResource(), 0, 4 * 4 * 4);
  EXPECT_NEAR(texels[0], 0.5f, 1e-6);                // row 0
  EXPECT_NEAR(texels[(3 * 4 + 3) * 4], 1.0f, 1e-6);  // row 3, untouched
}

constexpr const char* kSampleFirstSlot = R"(
Texture2D texInput;
SamplerState smp;
RWTexture2D<float4> gOutputBuffer;
[numthreads(1, 1, 1)]
void main(uint3 id : SV_DispatchThreadID) {
  gOutputBuffer[uint2(0, 0)] = texInput.SampleLevel(smp, float2(0.5, 0.5), 0);
}
)";

constexpr const char* kOtherShaderSameSlot = R"(
Texture2D texOther;
SamplerState smpOther;
RWTexture2D<float4> gOutputBuffer;
[numthreads(1, 1, 1)]
void main(uint3 id : SV_DispatchThreadID) {
  gOutputBuffer[uint2(0, 0)] = texOther.SampleLevel(smpOther, float2(0, 0), 0);
}
)";

// Bindings persist per stage and register: a shader that binds no sampler samples with whatever
// an earlier shader left in its slot, and with Direct3D's default (linear, clamp) before that.
TEST_F(PipelineTest, SamplerLeftInSlotIsUsedByTheNextShader) {
  const float texels[2 * 2 * 4] = {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0};
  Texture2D input(gpu());
  ASSERT_TRUE(input.Create(2, 2, GpuFormat::R32G32B32A32Float, TextureFlags::None, texels));
  RenderTarget output(gpu());
  ASSERT_TRUE(
      output.Create(1, 1, GpuFormat::R32G32B32A32Float, TextureFlags::UnorderedAccess, nullptr));
  ComputeShader reader(gpu()), other(gpu());
  ASSERT_TRUE(reader.Compile(kSampleFirstSlot, -1, "main"));
  ASSERT_TRUE(other.Compile(kOtherShaderSameSlot, -1, "main"));
  SamplerDesc pointDesc = defaultSamplerDesc();
  pointDesc.filter = Filter::MinMagMipPoint;
  Sampler point(gpu());
  ASSERT_TRUE(point.Create(&pointDesc));

  auto sampleCentre = [&] {
    reader.SetTexture("texInput", &input);
    reader.SetOutput("gOutputBuffer", &output);
    reader.Dispatch();
    return readBack<float>(output.GetResource(), 0, 4)[0];
  };
  other.SetSampler("smp", &point);          // not a name of `other`: ignored
  EXPECT_NEAR(sampleCentre(), 0.5f, 1e-6);  // default sampler: linear between the 4 texels
  other.SetSampler("smpOther", &point);     // same compute slot s0
  const float pointSample = sampleCentre();
  EXPECT_TRUE(pointSample == 0.0f || pointSample == 1.0f) << pointSample;
  reader.SetSampler("smp", nullptr);
  EXPECT_NEAR(sampleCentre(), 0.5f, 1e-6);
}

// An sRGB texture is decoded when sampled; a clear of an sRGB-free float target is exact.
TEST_F(PipelineTest, SrgbTexturesDecodeWhenSampled) {
  const uint8_t texels[4] = {188, 188, 188, 255};  // ~0.5 linear
  Texture2D input(gpu());
  ASSERT_TRUE(input.Create(1, 1, GpuFormat::R8G8B8A8UnormSrgb, TextureFlags::Dynamic, texels));
  RenderTarget output(gpu());
  ASSERT_TRUE(
      output.Create(1, 1, GpuFormat::R32G32B32A32Float, TextureFlags::UnorderedAccess, nullptr));
  ComputeShader reader(gpu());
  ASSERT_TRUE(reader.Compile(kSampleFirstSlot, -1, "main"));
  reader.SetTexture("texInput", &input);
  reader.SetOutput("gOutputBuffer", &output);
  reader.Dispatch();
  const auto result = readBack<float>(output.GetResource(), 0, 4);
  EXPECT_NEAR(result[0], 0.5029f, 0.002f);
  EXPECT_NEAR(result[3], 1.0f, 1e-6);
}

// A pixel stage with three outputs writes each into its own target; binding one target again
// afterwards leaves the others as they were.
const std::string kThreeTargetProgram = R"(
float fValue;
)" + kQuadVertexStage + R"(
struct TARGETS { float4 a : SV_Target0; float4 b : SV_Target1; float4 c : SV_Target2; };
TARGETS ps_main(PS_INPUT input) {
  TARGETS output;
  output.a = float4(fValue, 0, 0, 1);
  output.b = float4(0, fValue * 2, 0, 1);
  output.c = float4(input.TexCoord, fValue * 3, 1);
  return output;
}
)";

TEST_F(PipelineTest, EachOutputOfAPixelStageReachesItsOwnTarget) {
  constexpr uint32_t kWidth = 4, kHeight = 2, kTexels = kWidth * kHeight * 4;
  ShaderProgram program(gpu());
  ASSERT_TRUE(program.Compile(kThreeTargetProgram.c_str(), -1, PixelStage | VertexStage));
  QuadGeometry quad(gpu(), program.GetVertexShader());
  ASSERT_TRUE(quad.CreateBuffers());
  RenderTarget targets[3] = {RenderTarget(gpu()), RenderTarget(gpu()), RenderTarget(gpu())};
  GpuView* views[3];
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(targets[i].Create(kWidth, kHeight, GpuFormat::R32G32B32A32Float, TextureFlags::None,
                                  nullptr));
    views[i] = targets[i].GetRenderTargetView();
  }
  targets[0].BindAsTarget(nullptr);  // the viewport
  context()->SetRenderTargets(3, views, nullptr);
  program.SetFloat("fValue", 0.25f);
  program.Apply();
  quad.Bind();
  quad.Draw();
  // Target 0 alone: a second draw must not reach targets 1 and 2.
  targets[0].BindAsTarget(nullptr);
  program.SetFloat("fValue", 0.5f);
  program.Apply();
  quad.Draw();

  const auto a = readBack<float>(targets[0].GetResource(), 0, kTexels);
  const auto b = readBack<float>(targets[1].GetResource(), 0, kTexels);
  const auto c = readBack<float>(targets[2].GetResource(), 0, kTexels);
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      const size_t at = (y * kWidth + x) * 4;
      const float u = (x + 0.5f) / kWidth, v = 1.0f - (y + 0.5f) / kHeight;
      EXPECT_FLOAT_EQ(a[at], 0.5f) << x << "," << y;
      EXPECT_FLOAT_EQ(b[at + 1], 0.5f) << x << "," << y;
      EXPECT_FLOAT_EQ(b[at], 0.0f) << x << "," << y;
      EXPECT_NEAR(c[at], u, 1e-6) << x << "," << y;
      EXPECT_NEAR(c[at + 1], v, 1e-6) << x << "," << y;
      EXPECT_FLOAT_EQ(c[at + 2], 0.75f) << x << "," << y;
    }
  }
}

}  // namespace
}  // namespace ruvo::testing
