// Reflection of HLSL compiled through glslang and SPIRV-Cross: registers and constant offsets must
// be the ones Direct3D would report, since names resolve through them.
#include "gpu/linux/hlsl_translator.h"

#include <gtest/gtest.h>

#include <cstring>

namespace ruvo {
namespace {

TranslatedShader translate(const char* source, const char* entry, const char* profile) {
  return translateHlsl(source, static_cast<uint32_t>(std::strlen(source)), entry, profile);
}

constexpr const char* kPackedConstants = R"(
float fFirst;
float2 v2Second;
float3 v3Third;
float4x4 matFourth;
float3x3 matFifth;
float fSixth;
float fArray[3];
float2 v2AfterArray;
float4 v4Last;
RWTexture2D<float4> gOutputBuffer;
[numthreads(1, 1, 1)]
void main(uint3 id : SV_DispatchThreadID) {
  gOutputBuffer[id.xy] = fFirst + v2Second.x + v3Third.x + matFourth[0] + matFifth[0].x + fSixth +
                         fArray[2] + v2AfterArray.y + v4Last;
}
)";

// Direct3D's packing: vectors never straddle a 16-byte register, matrices and arrays start one,
// array elements each take a register, and what follows packs into the last one.
TEST(HlslTranslator, ConstantOffsetsFollowHlslPacking) {
  const TranslatedShader shader = translate(kPackedConstants, "main", "cs_5_0");
  ASSERT_TRUE(shader.ok) << shader.errors;
  ASSERT_EQ(shader.reflection.constantBuffers.size(), 1u);
  const ShaderConstantBufferInfo& buffer = shader.reflection.constantBuffers[0];
  EXPECT_EQ(buffer.bindPoint, 0u);
  struct Expected {
    const char* name;
    uint32_t offset;
    uint32_t size;
  };
  const Expected table[] = {
      {"fFirst", 0, 4},      {"v2Second", 4, 8},       {"v3Third", 16, 12},
      {"matFourth", 32, 64}, {"matFifth", 96, 44},     {"fSixth", 140, 4},
      {"fArray", 144, 36},   {"v2AfterArray", 180, 8}, {"v4Last", 192, 16},
  };
  for (const Expected& e : table) {
    const ShaderVariableInfo* variable = shader.reflection.FindVariable(0, e.name);
    ASSERT_NE(variable, nullptr) << e.name;
    EXPECT_EQ(variable->startOffset, e.offset) << e.name;
    EXPECT_EQ(variable->size, e.size) << e.name;
  }
  EXPECT_EQ(buffer.size, 208u);
  EXPECT_EQ(shader.reflection.FindVariable(0, "fMissing"), nullptr);
}

// Each HLSL-packed value reaches its std140 place, and nothing else is written.
TEST(HlslTranslator, RepackMovesEveryValueToItsGlslOffset) {
  const TranslatedShader shader = translate(kPackedConstants, "main", "cs_5_0");
  ASSERT_TRUE(shader.ok) << shader.errors;
  const ConstantBlockLayout& layout = shader.blockLayouts[0];
  std::vector<uint8_t> hlsl(shader.reflection.constantBuffers[0].size);
  for (size_t i = 0; i < hlsl.size(); ++i) hlsl[i] = static_cast<uint8_t>(i % 251 + 1);
  std::vector<uint8_t> glsl(layout.glslSize);
  repackConstants(layout, hlsl.data(), static_cast<uint32_t>(hlsl.size()), glsl.data());
  uint32_t copied = 0;
  for (const ConstantCopy& copy : layout.copies) {
    EXPECT_EQ(0, std::memcmp(&glsl[copy.glslOffset], &hlsl[copy.hlslOffset], copy.size));
    copied += copy.size;
  }
  // 1 + 2 + 3 + 16 + 9 + 1 + 3 + 2 + 4 floats.
  EXPECT_EQ(copied, 41u * 4);
  // std140 moves v2Second to 8 (HLSL: 4), so the bytes at HLSL offset 4 appear at 8.
  EXPECT_EQ(0, std::memcmp(&glsl[8], &hlsl[4], 8));
}

constexpr const char* kRegisters = R"(
Texture2D texFirst;
Texture2D texExplicit : register(t0);
Texture2D texSecond;
SamplerState smpA;
SamplerState smpB : register(s3);
SamplerState smpC;
Texture2D texUnused;
float4 v4Tint;
struct PS_INPUT { float4 Pos : SV_Position; float2 uv : TEXCOORD0; };
float4 ps_main(PS_INPUT input) : SV_Target {
  return texFirst.Sample(smpC, input.uv) + texExplicit.Sample(smpB, input.uv) +
         texSecond.Sample(smpA, input.uv) + texSecond.Load(int3(0, 0, 0)) + v4Tint;
}
)";

// Resources without a register get the lowest free ones in declaration order, after the explicit
// ones; an unused resource takes no register.
TEST(HlslTranslator, RegistersAreAssignedAsDirect3DDoes) {
  const TranslatedShader shader = translate(kRegisters, "ps_main", "ps_5_0");
  ASSERT_TRUE(shader.ok) << shader.errors;
  struct Expected {
    const char* name;
    ShaderInputType type;
    uint32_t reg;
  };
  const Expected table[] = {
      {"texExplicit", ShaderInputType::Texture, 0}, {"texFirst", ShaderInputType::Texture, 1},
      {"texSecond", ShaderInputType::Texture, 2},   {"smpB", ShaderInputType::Sampler, 3},
      {"smpA", ShaderInputType::Sampler, 0},        {"smpC", ShaderInputType::Sampler, 1},
  };
  for (const Expected& e : table) {
    const ShaderResourceBinding* binding = shader.reflection.FindResource(e.name);
    ASSERT_NE(binding, nullptr) << e.name;
    EXPECT_EQ(binding->type, e.type) << e.name;
    EXPECT_EQ(binding->bindPoint, e.reg) << e.name;
  }
  EXPECT_EQ(shader.reflection.FindResource("texUnused"), nullptr);
  // Four (texture, sampler) pairs, one of them the sampler-less Load.
  ASSERT_EQ(shader.samplerUnits.size(), 4u);
  bool sawLoad = false;
  for (const CombinedSamplerUnit& unit : shader.samplerUnits) {
    sawLoad = sawLoad || (unit.textureRegister == 2 && unit.samplerRegister == kNoSampler);
    EXPECT_GE(unit.unit, textureUnitBase(ShaderStage::Pixel));
  }
  EXPECT_TRUE(sawLoad);
}

constexpr const char* kVertexInputs = R"(
struct VS_INPUT {
  float3 Pos : POSITION; float3 Normal : NORMAL; float2 TexCoord : TEXCOORD;
  float3 ColorDiffuse : COLOR0; float4 ColorEmissive : COLOR1;
};
float4 vs_main(VS_INPUT input) : SV_Position {
  return float4(input.Pos + input.Normal + input.ColorDiffuse, input.TexCoord.x) + input.ColorEmissive;
}
)";

TEST(HlslTranslator, VertexInputsAreMatchedBySemantic) {
  const TranslatedShader shader = translate(kVertexInputs, "vs_main", "vs_5_0");
  ASSERT_TRUE(shader.ok) << shader.errors;
  struct Expected {
    const char* name;
    uint32_t index;
    uint32_t components;
  };
  const Expected table[] = {
      {"POSITION", 0, 3}, {"NORMAL", 0, 3}, {"TEXCOORD", 0, 2}, {"COLOR", 0, 3}, {"COLOR", 1, 4}};
  ASSERT_EQ(shader.reflection.inputs.size(), std::size(table));
  for (const Expected& e : table) {
    bool found = false;
    for (const ShaderInputElement& input : shader.reflection.inputs) {
      if (input.semanticName == e.name && input.semanticIndex == e.index) {
        found = true;
        EXPECT_EQ(input.componentCount, e.components) << e.name << e.index;
      }
    }
    EXPECT_TRUE(found) << e.name << e.index;
  }
}

// A depth-only pass and the full pass link the same vertex code into different programs; only an
// invariant position guarantees both place every vertex at the same bits.
TEST(HlslTranslator, VertexPositionIsInvariant) {
  const TranslatedShader shader = translate(kVertexInputs, "vs_main", "vs_5_0");
  ASSERT_TRUE(shader.ok) << shader.errors;
  EXPECT_NE(shader.glsl.find("invariant gl_Position;"), std::string::npos) << shader.glsl;
}

TEST(HlslTranslator, ComputeReportsThreadGroupSize) {
  const TranslatedShader shader = translate(R"(
RWTexture3D<float4> gOutputBuffer;
[numthreads(8, 8, 16)]
void main(uint3 id : SV_DispatchThreadID) { gOutputBuffer[id] = 1; }
)",
                                            "main", "cs_5_0");
  ASSERT_TRUE(shader.ok) << shader.errors;
  EXPECT_EQ(shader.reflection.threadGroupSize[0], 8u);
  EXPECT_EQ(shader.reflection.threadGroupSize[1], 8u);
  EXPECT_EQ(shader.reflection.threadGroupSize[2], 16u);
  const ShaderResourceBinding* output = shader.reflection.FindResource("gOutputBuffer");
  ASSERT_NE(output, nullptr);
  EXPECT_EQ(output->type, ShaderInputType::UnorderedAccess);
  // Written only: the view decides the format, so the image is declared without one.
  EXPECT_NE(shader.glsl.find("writeonly"), std::string::npos) << shader.glsl;
  EXPECT_EQ(shader.glsl.find("rgba32f"), std::string::npos) << shader.glsl;
}

// The draw indexes each stage's register tables with these registers, so one past the slot
// count must be refused at compile time, as Direct3D's compiler does; the last slot is fine.
TEST(HlslTranslator, RegistersPastTheSlotCountsAreRefused) {
  struct Case {
    const char* source;
    const char* entry;
    const char* profile;
    bool accepted;
  };
  const Case cases[] = {
      {"Texture2D texA : register(t127); SamplerState smp;\n"
       "float4 ps_main(float4 p : SV_Position) : SV_Target { return texA.Sample(smp, p.xy); }",
       "ps_main", "ps_5_0", true},
      {"Texture2D texA : register(t128); SamplerState smp;\n"
       "float4 ps_main(float4 p : SV_Position) : SV_Target { return texA.Sample(smp, p.xy); }",
       "ps_main", "ps_5_0", false},
      {"Texture2D texA; SamplerState smp : register(s15);\n"
       "float4 ps_main(float4 p : SV_Position) : SV_Target { return texA.Sample(smp, p.xy); }",
       "ps_main", "ps_5_0", true},
      {"Texture2D texA; SamplerState smp : register(s16);\n"
       "float4 ps_main(float4 p : SV_Position) : SV_Target { return texA.Sample(smp, p.xy); }",
       "ps_main", "ps_5_0", false},
      {"cbuffer Values : register(b13) { float4 v4A; };\n"
       "float4 ps_main() : SV_Target { return v4A; }",
       "ps_main", "ps_5_0", true},
      {"cbuffer Values : register(b14) { float4 v4A; };\n"
       "float4 ps_main() : SV_Target { return v4A; }",
       "ps_main", "ps_5_0", false},
      {"RWTexture2D<float4> gOut : register(u7);\n"
       "[numthreads(1, 1, 1)] void main(uint3 id : SV_DispatchThreadID) { gOut[id.xy] = 1; }",
       "main", "cs_5_0", true},
      {"RWTexture2D<float4> gOut : register(u8);\n"
       "[numthreads(1, 1, 1)] void main(uint3 id : SV_DispatchThreadID) { gOut[id.xy] = 1; }",
       "main", "cs_5_0", false},
  };
  for (const Case& c : cases) {
    const TranslatedShader shader = translate(c.source, c.entry, c.profile);
    EXPECT_EQ(shader.ok, c.accepted) << c.source << "\n" << shader.errors;
    if (!c.accepted) {
      EXPECT_FALSE(shader.errors.empty()) << c.source;
    }
  }
}

TEST(HlslTranslator, FailuresCarryTheCompilerMessage) {
  struct Case {
    const char* source;
    const char* entry;
    const char* profile;
  };
  const Case cases[] = {
      {"float4 ps_main() : SV_Target { return undefinedThing; }", "ps_main", "ps_5_0"},
      {"float4 ps_main() : SV_Target { return 1; }", "not_there", "ps_5_0"},
      {"float4 ps_main() : SV_Target { return 1; }", "ps_main", "xx_5_0"},
  };
  for (const Case& c : cases) {
    const TranslatedShader shader = translate(c.source, c.entry, c.profile);
    EXPECT_FALSE(shader.ok) << c.source;
    EXPECT_FALSE(shader.errors.empty()) << c.source;
  }
}

}  // namespace
}  // namespace ruvo
