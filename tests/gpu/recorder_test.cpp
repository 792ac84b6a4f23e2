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

// The name of the object a creation line makes: the one after "->", else the first name.
std::string createdBy(const std::vector<std::string>& log, const std::string& prefix) {
  for (const std::string& line : log) {
    if (line.rfind(prefix, 0) != 0) continue;
    const size_t arrow = line.find(" -> ");
    if (arrow != std::string::npos) return line.substr(arrow + 4);
    const size_t start = line.find(' ') + 1;
    return line.substr(start, line.find(' ', start) - start);
  }
  ADD_FAILURE() << "nothing created by " << prefix;
  return "?";
}

// A short pass as the recorder sees it: what each wrapper creates, and the pass's calls in their
// order with the objects they name. Objects are found by what they are, not by their numbers.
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
  const std::vector<std::string> made = recorder.Log();
  const std::string pixelCode = createdBy(made, "CompileShader ps_5_0 ps_main");
  const std::string vertexCode = createdBy(made, "CompileShader vs_5_0 vs_main");
  const std::string ps = createdBy(made, "CreateStageShader ps#");
  const std::string vs = createdBy(made, "CreateStageShader vs#");
  const std::string constants = createdBy(made, "CreateBuffer cb#");
  const std::string vertices = createdBy(made, "CreateBuffer buf#");
  const std::string texture = createdBy(made, "CreateTexture2D");
  const std::string srv = createdBy(made, "CreateView srv#");
  const std::string rtv = createdBy(made, "CreateView rtv#");
  const std::string layout = createdBy(made, "CreateInputLayout POSITION0 TEXCOORD0");
  const std::string blend = createdBy(made, "CreateBlendState");
  using ::testing::Contains;
  EXPECT_THAT(made, Contains("CreateStageShader " + ps + " from " + pixelCode));
  EXPECT_THAT(made, Contains("CreateStageShader " + vs + " from " + vertexCode));
  // Only the pixel stage uses globals: one constant buffer, of fBlend's 16-byte register.
  EXPECT_EQ(recorder.Calls("CreateBuffer").size(), 2u);
  EXPECT_THAT(made, Contains("CreateBuffer " + constants + " bytes=16 bind=4 data"));
  EXPECT_THAT(made, Contains("CreateBuffer " + vertices + " bytes=80 bind=1 data"));  // 4 x 20
  EXPECT_THAT(made, Contains("CreateTexture2D " + texture + " 32x16 format=2 usage=0 bind=40"));
  EXPECT_THAT(made, Contains("CreateView " + srv + " of " + texture + " format=2"));
  EXPECT_THAT(made, Contains("CreateView " + rtv + " of " + texture + " format=2"));
  EXPECT_THAT(made, Contains("CreateBlendState " + blend + " enable=1"));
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
  // The constants are uploaded before they are bound, the geometry stage is cleared, and the
  // texture leaves its slot after the draw.
  EXPECT_THAT(
      recorder.Log(),
      ::testing::ElementsAre(
          "SetRenderTargets [" + rtv + "] depth=null", "SetViewport 0 0 32 16 0 1",
          "ClearRenderTargetView " + rtv + " 0 0 0 1",
          "SetBlendState " + blend + " nofactor 0xffffffff", "SetShaderResource ps 0 " + srv,
          "Map " + constants, "Unmap " + constants + " fBlend=[0.25]", "SetShader ps " + ps,
          "SetConstantBuffer ps 0 " + constants, "SetShader vs " + vs,
          "SetConstantBuffer vs 0 null", "SetShader gs null", "SetInputLayout " + layout,
          "SetVertexBuffer 0 " + vertices + " stride=20 offset=0", "SetPrimitiveTopology 5",
          "Draw 4 0", "SetShaderResource ps 0 null"));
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
