// Every shader of the list compiled headless from the embedded texts, each reflecting the names
// the frame passes set: constant-buffer members in declaration order, textures, samplers,
// outputs and vertex input semantics. One row per shader.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "gpu/gpu_test_support.h"
#include "gpu/shader.h"
#include "show/show_shaders.h"

namespace ruvo::testing {
namespace {

using ::testing::ElementsAreArray;

// One row of expectations per shader. The constant and vertex-input lists are compared in order,
// while the textures, samplers and outputs are sorted first, because the collected names for those
// sit in sets. A row's threadGroup is compared only when its shader is compute.
struct ExpectedNames {
  ShowShader shader;
  std::vector<std::string> constants;  // members of constant buffer 0, in order
  std::vector<std::string> textures;
  std::vector<std::string> samplers;
  std::vector<std::string> outputs;       // unordered-access names
  std::vector<std::string> vertexInputs;  // semantic and index, e.g. "COLOR1"
  std::vector<uint32_t> threadGroup;      // compute shaders
};

// The three lit scene programs share one constant buffer.
const std::vector<std::string> kLitConstants = {"matWorld",
                                                "matView",
                                                "matProjection",
                                                "v3CameraPosition",
                                                "v3LightPosition",
                                                "v3LightAttenuation",
                                                "v4FogColor",
                                                "v2FogDistance",
                                                "v3VoxelMin",
                                                "v3VoxelMax",
                                                "v3VoxelResolution",
                                                "fStepCount",
                                                "fStepSize",
                                                "fStepSizeIncrease",
                                                "fRoughness",
                                                "fMaxMip",
                                                "fReflectionStrength",
                                                "v3VoxelSampleOffset"};

// The table is built once, on the first call, as a function-local static. The test checks that its
// size equals kShowShaderCount, so a shader missing a row fails. Row order does not matter, since
// each row fetches its source through its own shader value.
const std::vector<ExpectedNames>& expectedNames() {
  static const std::vector<ExpectedNames> table = {
      {ShowShader::LitProgram,
       kLitConstants,
       {"texNormalMap", "texVoxel"},
       {"smpWrap"},
       {},
       {"POSITION0", "NORMAL0", "TEXCOORD0", "COLOR0", "COLOR1"},
       {}},
      {ShowShader::LitSurfaceProgram,
       kLitConstants,
       {"texNormalMap"},
       {"smpWrap"},
       {},
       {"POSITION0", "NORMAL0", "TEXCOORD0", "COLOR0", "COLOR1"},
       {}},
      {ShowShader::LitShadeProgram,
       kLitConstants,
       {"texVoxel", "texSurfacePosition", "texSurfaceNormal", "texSurfaceDiffuse",
        "texSurfaceEmissive", "texSurfaceMaterial"},
       {"smpWrap"},
       {},
       {"POSITION0"},
       {}},
      {ShowShader::VoxelizeProgram,
       {"matProjection", "matWorld", "v3VoxelResolution"},
       {},
       {},
       {"gOutputBuffer"},
       {"POSITION0", "TEXCOORD0", "COLOR1"},
       {}},
      {ShowShader::VoxelizeTexturedProgram,
       {"matProjection", "matWorld", "v3VoxelResolution"},
       {"texInput"},
       {"smp"},
       {"gOutputBuffer"},
       {"POSITION0", "TEXCOORD0"},
       {}},
      {ShowShader::VoxelMergeShader,
       {},
       {"gInput1", "gInput2"},
       {"smp"},
       {"gOutputBuffer"},
       {},
       {8, 8, 16}},
      {ShowShader::ScreenProgram,
       {"matWorld", "matView", "matProjection", "fBrightnessCompensation"},
       {"texInput"},
       {"smp"},
       {},
       {"POSITION0", "TEXCOORD0"},
       {}},
      {ShowShader::CloudProgram,
       {"matProjection", "matInvProjection", "matView", "matInvView", "fCloudStepCount",
        "fCloudScale", "fCloudinessThreshold", "fCloudEdgeSharpness", "fCloudPlanes",
        "fCloudBrightness", "fCloudNoisiness"},
       {"texDepth"},
       {"smp"},
       {},
       {"POSITION0"},
       {}},
      {ShowShader::BlurShader,
       {"fBlurWidth"},
       {"gInputBuffer"},
       {"smp"},
       {"gOutputBuffer"},
       {},
       {32, 16, 1}},
      {ShowShader::TintAddShader,
       {"v4Tint"},
       {"gInput1", "gInput2"},
       {"smp"},
       {"gOutputBuffer"},
       {},
       {32, 16, 1}},
      {ShowShader::SharpenShader,
       {"fStrength"},
       {"gInputBuffer"},
       {},
       {"gOutputBuffer"},
       {},
       {32, 16, 1}},
      {ShowShader::FxaaShader, {}, {"gInputBuffer"}, {"smp"}, {"gOutputBuffer"}, {}, {32, 16, 1}},
      {ShowShader::BlitProgram,
       {"v2Sizes", "fBlend"},
       {"texInput"},
       {"smp"},
       {},
       {"POSITION0"},
       {}},
      {ShowShader::TitleProgram,
       {"v2Sizes", "fFade", "v2Aspect", "fScale"},
       {"texInput"},
       {"smp"},
       {},
       {"POSITION0"},
       {}},
  };
  return table;
}

// What the compiled stages declare together.
struct DeclaredNames {
  // Members of constant buffer 0 of the last stage collected that has a buffer; it is a vector
  // because declaration order is part of what is checked.
  std::vector<std::string> constants;
  // Sets, so a resource bound in several stages counts once; they iterate in std::string order,
  // which is why the expected lists pass through sorted().
  std::set<std::string> textures, samplers, outputs;
  // Filled only from the vertex stage, in the order reflection lists them.
  std::vector<std::string> vertexInputs;
};

// Merges one stage's reflection into names. A stage without constant buffers leaves constants
// untouched. ASSERT_NE on a missing reflection returns from collect only, so the test goes on and
// fails on the comparisons afterwards.
void collect(const Shader& stage, DeclaredNames* names) {
  const ShaderReflection* reflection = stage.GetReflection();
  ASSERT_NE(reflection, nullptr);
  if (!reflection->constantBuffers.empty()) {
    std::vector<std::string> members;
    // Only buffer 0 is read; any further constant buffers are ignored.
    for (const ShaderVariableInfo& variable : reflection->constantBuffers[0].variables) {
      members.push_back(variable.name);
    }
    // Every stage that uses the buffer sees all of it, in the same order.
    if (!names->constants.empty()) {
      // Skipped for the first stage with a buffer, since there is nothing yet to compare against.
      EXPECT_EQ(members, names->constants);
    }
    // Overwriting is harmless when the check passed; on a mismatch the later stage's list is the
    // one compared with the table.
    names->constants = members;
  }
  // Resources of any other input type are ignored.
  for (const ShaderResourceBinding& resource : reflection->resources) {
    if (resource.type == ShaderInputType::Texture) names->textures.insert(resource.name);
    if (resource.type == ShaderInputType::Sampler) names->samplers.insert(resource.name);
    if (resource.type == ShaderInputType::UnorderedAccess) names->outputs.insert(resource.name);
  }
  if (stage.GetStage() == ShaderStage::Vertex) {
    for (const ShaderInputElement& input : reflection->inputs) {
      // For example, semantic "COLOR" with index 1 gives "COLOR1", and index 0 gives "POSITION0".
      names->vertexInputs.push_back(input.semanticName + std::to_string(input.semanticIndex));
    }
  }
}

// Takes its argument by value and returns it sorted, matching the iteration order of the std::set
// fields.
std::vector<std::string> sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

using ShowShaderCompileTest = GlTest;

// The list's stage mask against the entry points the source defines: a program with a geometry
// stage left out of its mask would still compile, without the stage.
bool defines(const ShowShaderSource& source, const char* entry) {
  // A plain substring search for the entry name followed by "(" over exactly length bytes of the
  // text; nothing is parsed.
  return std::string(source.text, source.length).find(std::string(entry) + "(") !=
         std::string::npos;
}

// For each row, the test checks that the source is non-empty and that the stage mask agrees with
// the entry points. It then compiles the shader, gathers what its stages declare, and compares
// that with the row.
TEST_F(ShowShaderCompileTest, EveryShaderCompilesAndReflectsItsNames) {
  ASSERT_EQ(expectedNames().size(), kShowShaderCount);
  for (const ExpectedNames& expected : expectedNames()) {
    const ShowShaderSource& source = showShaderSource(expected.shader);
    // Labels every failure below with the shader's name.
    SCOPED_TRACE(source.name);
    ASSERT_GT(source.length, 0);
    // A source counts as compute exactly when it has no vertex entry point.
    EXPECT_EQ(source.IsCompute(), !defines(source, "vs_main"));
    EXPECT_EQ((source.stages & GeometryStage) != 0, defines(source, "gs_main"));
    DeclaredNames declared;
    if (source.IsCompute()) {
      ComputeShader shader(gpu());
      shader.SetName(source.name);
      // Compute shaders are compiled from the entry point "main".
      ASSERT_TRUE(shader.Compile(source.text, source.length, "main"));
      collect(shader, &declared);
      // The thread group size is read as three consecutive uint32 values, for example {32, 16, 1}
      // for the image filters.
      EXPECT_THAT(
          std::vector<uint32_t>(shader.GetThreadGroupSize(), shader.GetThreadGroupSize() + 3),
          ElementsAreArray(expected.threadGroup));
    } else {
      ShaderProgram program(gpu());
      program.SetName(source.name);
      ASSERT_TRUE(program.Compile(source.text, source.length, source.stages));
      // The pixel stage is collected first, so its buffer sets the constants and the vertex stage
      // must then match it. A geometry stage is collected only when the mask includes it.
      collect(*program.GetPixelShader(), &declared);
      collect(*program.GetVertexShader(), &declared);
      if (source.stages & GeometryStage) collect(*program.GetGeometryShader(), &declared);
    }
    // Constants are compared in declaration order, so reordering buffer members fails here.
    EXPECT_THAT(declared.constants, ElementsAreArray(expected.constants));
    EXPECT_THAT(declared.textures, ElementsAreArray(sorted(expected.textures)));
    EXPECT_THAT(declared.samplers, ElementsAreArray(sorted(expected.samplers)));
    EXPECT_THAT(declared.outputs, ElementsAreArray(sorted(expected.outputs)));
    EXPECT_THAT(declared.vertexInputs, ElementsAreArray(expected.vertexInputs));
  }
}

}  // namespace
}  // namespace ruvo::testing
