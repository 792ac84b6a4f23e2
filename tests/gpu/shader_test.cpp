// Shader objects through the call recorder: name binding per stage, the dirty flag and its one
// upload, dispatch sizes, and compile failures.
#include "gpu/shader.h"

#include "gpu/states.h"
#include "gpu/texture.h"
#include "gpu_test_support.h"

namespace ruvo::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The group count is size / group rounded up, for example 1080 / 16 = 67.5 gives 68. A size of 0
// gives 0, and a group of 0 also gives 0 instead of dividing by zero.
TEST(ComputeGroupCount, FollowsTheCeilingRule) {
  struct Case {
    uint32_t size, group, groups;
  };
  const Case cases[] = {
      {1920, 16, 120},
      {1080, 16, 68},
      {1080, 8, 135},
      {128, 8, 16},
      {128, 16, 8},
      {5, 4, 2},
      {3, 4, 1},
      {1, 1, 1},
      {0, 16, 0},
      {64, 0, 0},
      // Less than 0.005 above an integer rounds down to it; 0.01 above rounds up.
      {20001, 10000, 2},
      {10001, 100, 101},
  };
  for (const Case& c : cases) {
    // On failure the numbers are streamed, which identifies the row among the otherwise identical
    // checks.
    EXPECT_EQ(ComputeShader::GroupCount(c.size, c.group), c.groups) << c.size << "/" << c.group;
  }
}

// matWorld is read only by the vertex entry; fA, v4B, texInput and smp only by the pixel entry;
// the geometry entry reads no global. The binding tests depend on this split.
constexpr const char* kProgram = R"(
float4x4 matWorld;
float fA;
float4 v4B;
Texture2D texInput;
SamplerState smp;
struct VS_INPUT { float3 Pos : POSITION; float2 TexCoord : TEXCOORD0; };
struct PS_INPUT { float4 Pos : SV_Position; float2 TexCoord : TEXCOORD0; };
PS_INPUT vs_main(VS_INPUT input) {
  PS_INPUT output;
  output.Pos = mul(matWorld, float4(input.Pos, 1));
  output.TexCoord = input.TexCoord;
  return output;
}
float4 ps_main(PS_INPUT input) : SV_Target {
  return texInput.Sample(smp, input.TexCoord) * fA + v4B;
}
[maxvertexcount(3)]
void gs_main(triangle PS_INPUT input[3], inout TriangleStream<PS_INPUT> stream) {
  for (int i = 0; i < 3; ++i) stream.Append(input[i]);
  stream.RestartStrip();
}
)";

using ShaderRecorderTest = RecorderTest;

// A name goes only to the stages that declare it; undeclared names change nothing.
TEST_F(ShaderRecorderTest, NamesBindOnlyWhereDeclared) {
  ShaderProgram program(&recorder);
  ASSERT_TRUE(program.Compile(kProgram, -1, PixelStage | VertexStage | GeometryStage));
  Texture2D texture(&recorder);
  ASSERT_TRUE(texture.Create(2, 2, GpuFormat::R8G8B8A8Unorm, TextureFlags::None, nullptr));
  Sampler sampler(&recorder);
  const SamplerDesc desc = defaultSamplerDesc();
  ASSERT_TRUE(sampler.Create(&desc));
  // The log is cleared so that creating the texture and the sampler does not appear in the
  // expected sequence.
  recorder.ClearLog();

  // Even though the geometry stage is compiled, texInput lands only in the pixel stage's slot 0.
  program.SetTexture("texInput", &texture);
  program.SetSampler("smp", &sampler);
  // Names no stage declares add no line to the log, which is why the expected log has exactly four
  // entries.
  program.SetTexture("texNotThere", &texture);
  program.SetSampler("smpNotThere", &sampler);
  // Unbinding writes null to the same slot the name was bound to.
  program.SetSampler("smp", nullptr);
  program.SetTexture("texInput", nullptr);
  EXPECT_THAT(recorder.Log(), ElementsAre(HasSubstr("SetShaderResource ps 0 srv#"),
                                          HasSubstr("SetSampler ps 0 sampler#"),
                                          "SetSampler ps 0 null", "SetShaderResource ps 0 null"));
}

TEST_F(ShaderRecorderTest, TwoSetsBeforeApplyGiveOneUploadHoldingBoth) {
  ShaderProgram program(&recorder);
  ASSERT_TRUE(program.Compile(kProgram, -1, PixelStage | VertexStage));
  program.Apply();  // the first Apply uploads the zero-filled constants once
  recorder.ClearLog();

  // The clear above leaves only the upload triggered by the two sets below to be counted.
  const float b[4] = {1, 2, 3, 4};
  program.SetFloat("fA", 0.5f);
  program.SetFloat4("v4B", b);
  EXPECT_TRUE(program.GetPixelShader()->IsDirty());
  program.Apply();
  // One upload per stage that holds the globals, each with both values.
  const auto unmaps = recorder.Calls("Unmap");
  // The two Unmap calls are one upload per compiled stage, and each carries both values set before
  // Apply.
  ASSERT_EQ(unmaps.size(), 2u);
  for (const std::string& unmap : unmaps) {
    EXPECT_THAT(unmap, HasSubstr("fA=[0.5]"));
    EXPECT_THAT(unmap, HasSubstr("v4B=[1 2 3 4]"));
  }
  // Each upload is a single Map/Unmap pair, so two sets do not cause two maps.
  EXPECT_EQ(recorder.Calls("Map").size(), 2u);

  recorder.ClearLog();
  // An undeclared name leaves the dirty flag clear, so the Apply that follows maps nothing.
  program.SetFloat("fNotDeclared", 1.0f);
  program.Apply();  // nothing changed: no upload
  EXPECT_THAT(recorder.Calls("Map"), IsEmpty());
  EXPECT_FALSE(program.GetPixelShader()->IsDirty());
}

TEST_F(ShaderRecorderTest, ApplyWithoutGeometryStageClearsIt) {
  ShaderProgram withGeometry(&recorder), withoutGeometry(&recorder);
  ASSERT_TRUE(withGeometry.Compile(kProgram, -1, PixelStage | VertexStage | GeometryStage));
  ASSERT_TRUE(withoutGeometry.Compile(kProgram, -1, PixelStage | VertexStage));
  EXPECT_FALSE(withoutGeometry.GetGeometryShader()->IsReady());
  recorder.ClearLog();
  withGeometry.Apply();
  withoutGeometry.Apply();
  const auto shaders = recorder.Calls("SetShader");
  // Each Apply sets ps, vs and gs in that order. So index 2 is the first program's geometry
  // shader, and index 5 is the second program's, which was never compiled.
  ASSERT_EQ(shaders.size(), 6u);
  EXPECT_THAT(shaders[2], HasSubstr("SetShader gs gs#"));
  EXPECT_EQ(shaders[5], "SetShader gs null");
}

// A variable set with a larger setter is written from its offset over what follows, and the
// write stops at the end of the block.
TEST_F(ShaderRecorderTest, OversizedSetterWritesOnButNotPastTheBlock) {
  // fSmall takes bytes 0 to 3, and v3Next packs into bytes 4 to 15 of the same register, giving
  // the single 16-byte block checked next.
  VertexShader shader(&recorder);
  ASSERT_TRUE(shader.Compile(R"(
float fSmall;
float3 v3Next;
float4 vs_main() : SV_Position { return float4(v3Next, fSmall); }
)",
                             -1, "vs_main"));
  ASSERT_EQ(shader.GetConstantSize(), 16u);
  float values[16];
  for (int i = 0; i < 16; ++i) values[i] = static_cast<float>(i + 1);
  // SetMatrix writes its 16 floats from fSmall's offset, but only 4 fit in the block. Values 1 to
  // 4 land, with 2 to 4 over v3Next, and 5 to 16 are dropped.
  shader.SetMatrix("fSmall", values);
  const float* constants = reinterpret_cast<const float*>(shader.GetConstants());
  EXPECT_EQ(constants[0], 1.0f);
  EXPECT_EQ(constants[1], 2.0f);  // v3Next.x
  EXPECT_EQ(constants[3], 4.0f);
  const float three[3] = {7, 8, 9};
  // Only floats 1 to 3 are overwritten with 7, 8 and 9, and fSmall keeps the 1 written by
  // SetMatrix.
  shader.SetFloat3("v3Next", three);
  EXPECT_EQ(constants[1], 7.0f);
  EXPECT_EQ(constants[0], 1.0f);
}

TEST_F(ShaderRecorderTest, ConstantsOnAShaderWithoutThemDoNothing) {
  PixelShader shader(&recorder);
  ASSERT_TRUE(shader.Compile("float4 ps_main() : SV_Target { return 1; }", -1, "ps_main"));
  EXPECT_EQ(shader.GetConstantSize(), 0u);
  // With no constants, Apply binds null in slot 0, which is the one SetConstantBuffer line
  // expected below.
  shader.Apply();
  EXPECT_FALSE(shader.IsDirty());
  shader.SetFloat("fAnything", 1.0f);
  // A shader without a constant block never becomes dirty, whatever name is set.
  EXPECT_FALSE(shader.IsDirty());
  EXPECT_THAT(recorder.Calls("SetConstantBuffer"), ElementsAre("SetConstantBuffer ps 0 null"));
}

constexpr const char* kCompute = R"(
Texture2D<float4> gInput;
RWTexture2D<float4> gOutputBuffer;
[numthreads(16, 16, 1)]
void main(uint3 id : SV_DispatchThreadID) { gOutputBuffer[id.xy] = gInput.Load(int3(id.xy, 0)); }
)";

// The 1920 x 1080 output divided into 16 x 16 groups gives 120 x 68 x 1, following GroupCount.
TEST_F(ShaderRecorderTest, DispatchSizeFollowsTheOutput) {
  ComputeShader shader(&recorder);
  ASSERT_TRUE(shader.Compile(kCompute, -1, "main"));
  RenderTarget target(&recorder);
  ASSERT_TRUE(target.Create(1920, 1080, GpuFormat::R32G32B32A32Float, TextureFlags::UnorderedAccess,
                            nullptr));
  recorder.ClearLog();
  // The call is still logged, as zero groups in every dimension.
  shader.Dispatch();  // before any output: nothing runs
  shader.SetOutput("gOutputBuffer", &target);
  shader.Dispatch();
  shader.SetOutput("gNotAnOutput", nullptr);  // ignored: the size stays
  shader.Dispatch();
  // Clearing the real output unbinds its view and resets the size to zero.
  shader.SetOutput("gOutputBuffer", nullptr);
  shader.Dispatch();
  EXPECT_THAT(recorder.Calls("Dispatch"), ElementsAre("Dispatch 0 0 0", "Dispatch 120 68 1",
                                                      "Dispatch 120 68 1", "Dispatch 0 0 0"));
  // The view is bound once and unbound once; the unknown name in between adds no call.
  EXPECT_THAT(recorder.Calls("SetComputeUnorderedAccessView"),
              ElementsAre(HasSubstr("0 uav#"), "SetComputeUnorderedAccessView 0 null"));
}

// The pixel stage fails first, so the other stages are not attempted; the failure names the
// program and stage, and the empty stage binds null.
TEST_F(ShaderRecorderTest, CompileFailureIsLoggedAndLeavesTheStageEmpty) {
  ShaderProgram program(&recorder);
  // The name set here is what the stderr message is checked for.
  program.SetName("BrokenProgram");
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(
      program.Compile("float4 ps_main() : SV_Target { return missingValue; }\n"
                      "float4 vs_main() : SV_Position { return 0; }",
                      -1, PixelStage | VertexStage));
  const std::string message = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(message, HasSubstr("BrokenProgram"));
  EXPECT_THAT(message, HasSubstr("ps_5_0"));
  EXPECT_THAT(message, HasSubstr("missingValue"));
  // Only the pixel compile is logged, marked failed, so compilation stops at the first failing
  // stage.
  EXPECT_THAT(recorder.Calls("CompileShader"), ElementsAre("CompileShader ps_5_0 ps_main failed"));
  EXPECT_FALSE(program.GetPixelShader()->IsReady());
  EXPECT_FALSE(program.GetVertexShader()->IsReady());
  recorder.ClearLog();
  // With no stage ready, Apply still issues all three SetShader calls, each with null.
  program.Apply();
  EXPECT_THAT(recorder.Calls("SetShader"),
              ElementsAre("SetShader ps null", "SetShader vs null", "SetShader gs null"));
}

// A length of -1 compiles up to the terminator, trailing text included. An explicit length
// compiles only that prefix.
TEST_F(ShaderRecorderTest, ExplicitLengthLimitsTheSource) {
  const std::string valid = "float4 ps_main() : SV_Target { return 1; }";
  const std::string source = valid + " this is not HLSL";
  PixelShader measured(&recorder), limited(&recorder);
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(measured.Compile(source.c_str(), -1, "ps_main"));
  ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(limited.Compile(source.c_str(), static_cast<int32_t>(valid.size()), "ps_main"));
}

}  // namespace
}  // namespace ruvo::testing
