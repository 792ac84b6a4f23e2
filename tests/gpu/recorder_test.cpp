// The recorder's log for a short pass: what later tests of the frame pipeline will read.
#include "gpu/geometry.h"
#include "gpu/shader.h"
#include "gpu/states.h"
#include "gpu_test_support.h"

namespace ruvo::testing {
namespace {

constexpr const char* kBlit = R"(
float fBlend;
Texture2D texInput;
SamplerState smp;
struct VS_INPUT { float3 Pos : POSITION; float2 TexCoord : TEXCOORD0; };
struct PS_INPUT { float4 Pos : SV_Position; float2 TexCoord : TEXCOORD0; };
PS_INPUT vs_main(VS_INPUT input) {
  PS_INPUT output;
  output.Pos = float4(input.Pos, 1);
  output.TexCoord = input.TexCoord;
  return output;
}
float4 ps_main(PS_INPUT input) : SV_Target { return texInput.Sample(smp, input.TexCoord) * fBlend; }
)";

using RecorderLogTest = RecorderTest;

TEST_F(RecorderLogTest, LogsAPassCallByCall) {
  ShaderProgram program(&recorder);
  ASSERT_TRUE(program.Compile(kBlit, -1, PixelStage | VertexStage));
  QuadGeometry quad(&recorder, program.GetVertexShader());
  ASSERT_TRUE(quad.CreateBuffers());
  RenderTarget target(&recorder);
  ASSERT_TRUE(target.Create(32, 16, GpuFormat::R32G32B32A32Float, TextureFlags::None, nullptr));
  BlendState alpha(&recorder);
  BlendDesc alphaDesc = defaultBlendDesc();
  alphaDesc.renderTarget[0].blendEnable = true;
  ASSERT_TRUE(alpha.Create(&alphaDesc));
  const std::vector<std::string> creation = recorder.Log();
  EXPECT_THAT(
      creation,
      ::testing::ElementsAre(
          "CompileShader ps_5_0 ps_main -> code#3", "CreateStageShader ps#4 from code#3",
          "CreateBuffer cb#5 bytes=16 bind=4 data", "CompileShader vs_5_0 vs_main -> code#6",
          "CreateStageShader vs#7 from code#6",  // no globals used: no constant buffer
          "CreateBuffer buf#8 bytes=80 bind=1 data",
          "CreateInputLayout POSITION0 TEXCOORD0 -> layout#9",
          "CreateTexture2D tex2d#10 32x16 format=2 usage=0 bind=40",
          "CreateView srv#11 of tex2d#10 format=2", "CreateView rtv#12 of tex2d#10 format=2",
          "CreateBlendState blend#13 enable=1"));
  recorder.ClearLog();

  target.BindAsTarget(nullptr);
  const float black[4] = {0, 0, 0, 1};
  target.ClearColor(black);
  alpha.Bind();
  program.SetTexture("texInput", &target);
  program.SetFloat("fBlend", 0.25f);
  program.Apply();
  quad.Bind();
  quad.Draw();
  program.SetTexture("texInput", nullptr);
  EXPECT_THAT(
      recorder.Log(),
      ::testing::ElementsAre(
          "SetRenderTargets [rtv#12] depth=null", "SetViewport 0 0 32 16 0 1",
          "ClearRenderTargetView rtv#12 0 0 0 1", "SetBlendState blend#13 nofactor 0xffffffff",
          "SetShaderResource ps 0 srv#11", "Map cb#5", "Unmap cb#5 fBlend=[0.25]",
          "SetShader ps ps#4", "SetConstantBuffer ps 0 cb#5", "SetShader vs vs#7",
          "SetConstantBuffer vs 0 null", "SetShader gs null", "SetInputLayout layout#9",
          "SetVertexBuffer 0 buf#8 stride=20 offset=0", "SetPrimitiveTopology 5", "Draw 4 0",
          "SetShaderResource ps 0 null"));
}

TEST_F(RecorderLogTest, LogsDepthStencilStates) {
  DepthStencilState plain(&recorder);
  const DepthStencilDesc plainDesc = defaultDepthStencilDesc();
  ASSERT_TRUE(plain.Create(&plainDesc));
  DepthStencilState once(&recorder);
  DepthStencilDesc onceDesc = defaultDepthStencilDesc();
  onceDesc.depthFunc = ComparisonFunc::Equal;
  onceDesc.depthWrite = false;
  onceDesc.stencilEnable = true;
  onceDesc.frontFace.passOp = StencilOp::IncrementSaturate;
  onceDesc.frontFace.func = ComparisonFunc::Equal;
  ASSERT_TRUE(once.Create(&onceDesc));
  once.Bind(0);
  plain.Bind(3);
  recorder.SetDepthStencilState(nullptr, 0);
  EXPECT_THAT(recorder.Log(),
              ::testing::ElementsAre(
                  "CreateDepthStencilState depthstencil#3 depth=2 write=1 stencil=0/1",
                  "CreateDepthStencilState depthstencil#4 depth=3 write=0 stencil=3/4",
                  "SetDepthStencilState depthstencil#4 0", "SetDepthStencilState depthstencil#3 3",
                  "SetDepthStencilState null 0"));
}

}  // namespace
}  // namespace ruvo::testing
