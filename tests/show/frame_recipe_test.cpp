// One scene frame and one title frame through the call recorder: every pass in order, the targets
// it writes, the texture and sampler behind each name its program declares (including those an
// earlier pass left behind) and the constants that decide the picture. The expectations are the
// frame's recipe written out by hand, not a capture of the code's output.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "pass_recorder.h"
#include "runtime/math.h"
#include "shell/graphics_device.h"
#include "show/frame_pipeline.h"
#include "show/letterbox.h"
#include "show/run_show.h"

namespace ruvo::testing {
namespace {

// A 4:3 back buffer: the offscreen size is 64 x 35 and the blit covers 35/48 of the height.
constexpr uint32_t kBackWidth = 64;
constexpr uint32_t kBackHeight = 48;
constexpr float kRenderWidth = 64.0f;
// Float copies of the offscreen size; 64 / 35 ≈ 1.829 is the camera aspect, and 35 / 48 ≈ 0.729 is
// the blit's height share in v2Sizes.
constexpr float kRenderHeight = 35.0f;

using Floats = std::vector<float>;
using Constants = std::map<std::string, Floats>;

// Copies the 16 floats in the memory order of m, starting at m[0][0], so expected matrices compare
// element by element against recorded constants.
Floats matrixFloats(const Matrix4& m) { return Floats(&m.m[0][0], &m.m[0][0] + 16); }

// Builds an expected world matrix as the yaw-pitch-roll rotation multiplied by the translation, in
// that order.
Matrix4 placed(Vec3 rotation, Vec3 position) {
  return multiply(rotationYawPitchRoll(rotation.x, rotation.y, rotation.z),
                  translationMatrix(position.x, position.y, position.z));
}

// Describes a pass as a subset: only the resources and constants it names are checked, and
// anything else the program declares is ignored.
struct ExpectedPass {
  std::string program;
  std::string call;  // empty: any draw of a mesh
  std::vector<std::string> targets;
  std::map<std::string, std::string> resources;
  Constants constants;
  std::string blend;              // empty: not checked
  std::string raster;             // empty: not checked
  // The default lets seven-value brace lists, such as those in chainPasses, leave the
  // depth-stencil state unchecked.
  std::string depthStencil = "";  // empty: not checked
};

void expectPasses(const std::vector<PassRecord>& actual,
                  const std::vector<ExpectedPass>& expected) {
  // An ASSERT inside a helper returns only from the helper; the unequal counts are still reported
  // and no pass is compared.
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const ExpectedPass& want = expected[i];
    const PassRecord& got = actual[i];
    SCOPED_TRACE("pass " + std::to_string(i) + " (" + want.program + ")");
    EXPECT_EQ(got.program, want.program);
    if (!want.call.empty()) {
      EXPECT_EQ(got.call, want.call);
    }
    EXPECT_EQ(got.targets, want.targets);
    for (const auto& [name, asset] : want.resources) {
      const auto found = got.resources.find(name);
      ASSERT_NE(found, got.resources.end()) << name << " is not declared";
      EXPECT_EQ(found->second, asset) << name;
    }
    for (const auto& [name, values] : want.constants) {
      const auto found = got.constants.find(name);
      ASSERT_NE(found, got.constants.end()) << name << " is not declared";
      // A recorded value may hold more floats than the expectation lists; only the leading ones
      // are compared, each within 1e-5.
      ASSERT_GE(found->second.size(), values.size()) << name;
      for (size_t k = 0; k < values.size(); ++k) {
        EXPECT_NEAR(found->second[k], values[k], 1e-5f) << name << "[" << k << "]";
      }
    }
    if (!want.blend.empty()) {
      EXPECT_EQ(got.blend, want.blend);
    }
    if (!want.raster.empty()) {
      EXPECT_EQ(got.raster, want.raster);
    }
    if (!want.depthStencil.empty()) {
      EXPECT_EQ(got.depthStencil, want.depthStencil);
    }
  }
}

// Builds a device on the recorder, the show assets at the letterboxed 64 x 35 size and a pipeline
// over both. Each test then reads what the recorder captured from its DrawFrame calls.
class FrameRecipe : public ::testing::Test {
 protected:
  void SetUp() override {
    runInitialisers(initialiserTable, initialiserTable + initialiserCount);
    // The recorder is the device's context, so every call the pipeline makes through the device is
    // recorded.
    ASSERT_TRUE(device.CreateForContext(&recorder, kBackWidth, kBackHeight));
    const RenderSize size = letterboxRenderSize(kBackWidth, kBackHeight);
    ASSERT_EQ(size.width, 64);
    ASSERT_EQ(size.height, 35);
    ShowAssetOptions options;
    options.backBufferWidth = kBackWidth;
    options.backBufferHeight = kBackHeight;
    assets.Create(&recorder, size.width, size.height, options);
    // Gives the recorder the assets and the back buffer view, so recorded passes can be compared
    // against the names the recipes use.
    recorder.NameAssets(assets, device.GetBackBufferView());
    pipeline = std::make_unique<FramePipeline>(assets, device);
    // Drops whatever creation recorded, so a test sees only its own frames.
    recorder.ClearPasses();
  }
  void TearDown() override {
    // Releases in reverse order of creation: the pipeline was built over the assets and the
    // device, so it goes first.
    pipeline.reset();
    assets.Destroy();
    device.Destroy();
  }

  PassRecorder recorder;
  GraphicsDevice device;
  ShowAssets assets;
  std::unique_ptr<FramePipeline> pipeline;
};

// One pass of a post chain as the recipe gives it: the shader, what it reads (textures and
// samplers by HLSL name), the target it writes and its constants.
struct ChainStep {
  std::string shader;
  std::map<std::string, std::string> reads;
  std::string output;
  Constants constants;
};

// Anti-aliasing into A, three blur levels, the glow from A into B, sharpening from B back into A.
// Every sampling step reads through the clamping sampler, which only FXAA binds.
const std::vector<ChainStep> kMainChainRecipe = {
    {"FxaaShader", {{"gInputBuffer", "SceneTarget"}, {"smp", "ClampSampler"}}, "PostTargetA", {}},
    {"BlurShader",
     {{"gInputBuffer", "PostTargetA"}, {"smp", "ClampSampler"}},
     "BlurHalf",
     {{"fBlurWidth", {0.03f}}}},
    {"BlurShader",
     {{"gInputBuffer", "BlurHalf"}, {"smp", "ClampSampler"}},
     "BlurQuarter",
     {{"fBlurWidth", {0.06f}}}},
    {"BlurShader",
     {{"gInputBuffer", "BlurQuarter"}, {"smp", "ClampSampler"}},
     "BlurEighth",
     {{"fBlurWidth", {0.09f}}}},
    {"TintAddShader",
     {{"gInput1", "PostTargetA"}, {"gInput2", "BlurEighth"}, {"smp", "ClampSampler"}},
     "PostTargetB",
     {{"v4Tint", {1, 1, 1, 1}}}},
    {"SharpenShader", {{"gInputBuffer", "PostTargetB"}}, "PostTargetA", {{"fStrength", {0.25f}}}},
};

// Straight from the title picture: no anti-aliasing and no sharpening, a cyan glow into B. The
// clamping sampler is the one the last scene frame's FXAA left.
const std::vector<ChainStep> kTitleChainRecipe = {
    {"BlurShader",
     {{"gInputBuffer", "SceneTarget"}, {"smp", "ClampSampler"}},
     "BlurHalf",
     {{"fBlurWidth", {0.012f}}}},
    {"BlurShader",
     {{"gInputBuffer", "BlurHalf"}, {"smp", "ClampSampler"}},
     "BlurQuarter",
     {{"fBlurWidth", {0.024f}}}},
    {"BlurShader",
     {{"gInputBuffer", "BlurQuarter"}, {"smp", "ClampSampler"}},
     "BlurEighth",
     {{"fBlurWidth", {0.036f}}}},
    {"TintAddShader",
     {{"gInput1", "SceneTarget"}, {"gInput2", "BlurEighth"}, {"smp", "ClampSampler"}},
     "PostTargetB",
     {{"v4Tint", {1, 2, 2, 1}}}},
};

// 32 x 16 threads per group over each target of a 64 x 35 offscreen picture.
std::string dispatchFor(const std::string& output) {
  // Each side is rounded up to whole groups of 32 x 16: BlurHalf at 32 x 17 needs 1 x 2 groups,
  // and a full 64 x 35 target needs ceil(64/32) = 2 by ceil(35/16) = 3.
  if (output == "BlurHalf") return "Dispatch 1 2 1";  // 32 x 17
  if (output == "BlurQuarter" || output == "BlurEighth") return "Dispatch 1 1 1";
  return "Dispatch 2 3 1";  // 64 x 35
}

// Each step becomes one compute pass that writes only the UAV of its output and reads its named
// inputs. Blend and raster state stay unchecked.
std::vector<ExpectedPass> chainPasses(const std::vector<ChainStep>& steps) {
  std::vector<ExpectedPass> passes;
  for (const ChainStep& step : steps) {
    passes.push_back({step.shader,
                      dispatchFor(step.output),
                      {"uav:" + step.output},
                      step.reads,
                      step.constants,
                      "",
                      ""});
  }
  return passes;
}

// What the blit shows: the last step's output.
std::string chainResult(const std::vector<ChainStep>& steps) { return steps.back().output; }

// Produces the event text the recorder logs for each chain pass, "pass " plus the shader name.
std::vector<std::string> chainEvents(const std::vector<ChainStep>& steps) {
  std::vector<std::string> events;
  for (const ChainStep& step : steps) events.push_back("pass " + step.shader);
  return events;
}

// The camera of 23.2 s as the time line defines it.
struct Camera {
  Vec3 eye;
  Matrix4 view, projection;
};
// 16.2 / 17 ≈ 0.953 of the quarter cosine gives ease ≈ 1 - cos(1.497) ≈ 0.926, so eye.x ≈ -0.22 +
// 1.57 * 0.926 ≈ 1.23. The value is computed in double and then narrowed to float.
Camera cameraAt23200() {
  const float ease = static_cast<float>(1.0 - std::cos(3.1415927 / 2.0 * (16.2 / 17.0)));
  const Vec3 eye = {-0.22f + 1.57f * ease, -0.3f, 1.35f + 0.26f * ease};
  const Vec3 target = {-0.22f + 1.01f * ease, -0.3f + 0.25f * ease, 0.0f};
  return {eye, lookAtRH(eye, target, {0, 1, 0}),
          perspectiveFovRH(0.4363323f, kRenderWidth / kRenderHeight, 0.01f, 3000.0f)};
}

// Writes out the whole pass list of the 23.2 s frame: voxelising, merging, lit surfaces and their
// shading, screens, clouds, the post chain and two blits. The merge's sampler is a parameter
// because it depends on whether an earlier frame ran FXAA.
std::vector<ExpectedPass> mainFrameRecipe(const std::string& mergeSampler) {
  const Camera camera = cameraAt23200();
  // Object 0 has arrived, object 1 is half-way, object 2 has 8.2 of its 9 s behind it.
  const Matrix4 worlds[3] = {
      placed({0, 0, 0.5f}, {0.54f, 0, 1.2f}),
      placed({3.14f, 0, 0}, {1, 0.32f, 0.83f - 2.83f * 0.5f}),
      placed({3.14f, 0, 0}, {1.03f, -0.37f, 0.16f - 9.96f * 8.2f / 9.0f}),
  };
  // Only screens[1] is voxelised; both screens are drawn as ScreenProgram passes.
  const Matrix4 screens[2] = {
      multiply(scalingMatrix(0.413f, -0.233f, 1), translationMatrix(-0.22f, -0.3f, -0.2f)),
      multiply(scalingMatrix(0.173f, -0.093f, 1), translationMatrix(0.49f, 0.24f, -1.312f)),
  };
  const Floats voxelProjection = matrixFloats(orthoOffCenterRH(-3, 3, -3, 3, -3, 3));
  const Floats resolution = {128, 128, 128};
  // The blit covers the full width and 35/48 of the height, which leaves the letterbox bars.
  const Floats sizes = {1.0f, kRenderHeight / kBackHeight};
  const std::vector<std::string> scene = {"SceneTarget", "depth:SceneDepth"};
  const Constants litScene = {{"matWorld", matrixFloats(identityMatrix())},
                              {"matView", matrixFloats(camera.view)},
                              {"matProjection", matrixFloats(camera.projection)},
                              {"v3CameraPosition", {camera.eye.x, camera.eye.y, camera.eye.z}},
                              {"v3LightPosition", {0.8f, 0.75f, -1.5f}},
                              {"v3LightAttenuation", {0, 1, 1}},
                              {"v4FogColor", {0.05f, 0.1f, 0.1f, 1}},
                              {"v2FogDistance", {10, 1.5f}},
                              {"v3VoxelMin", {-3, -3, 3}},
                              {"v3VoxelMax", {3, 3, -3}},
                              {"v3VoxelResolution", resolution},
                              {"v3VoxelSampleOffset", {0, 0, 0}},
                              {"fStepCount", {32}},
                              {"fStepSize", {0.03f}},
                              {"fStepSizeIncrease", {1}},
                              {"fRoughness", {0.1f}},
                              {"fMaxMip", {2}},
                              {"fReflectionStrength", {1}}};

  std::vector<ExpectedPass> passes;
  // One voxelising pass per object, with an empty call so that any mesh draw is accepted.
  for (const Matrix4& world : worlds) {
    passes.push_back({"VoxelizeProgram",
                      "",
                      {"uav:DynamicVoxels"},
                      {},
                      {{"matWorld", matrixFloats(world)},
                       {"matProjection", voxelProjection},
                       {"v3VoxelResolution", resolution}},
                      "",
                      "NoCullRaster"});
  }
  passes.push_back({"VoxelizeTexturedProgram",
                    "Draw 4 0",
                    {"uav:DynamicVoxels"},
                    {{"texInput", "RetroScreenTexture"}, {"smp", "PointSampler"}},
                    {{"matWorld", matrixFloats(screens[1])}, {"matProjection", voxelProjection}},
                    "",
                    "NoCullRaster"});
  // Merges the static and dynamic voxels into CombinedVoxels; mergeSampler is the name of whatever
  // sampler sits in the compute register at that point.
  passes.push_back(
      {"VoxelMergeShader",
       "Dispatch 16 16 8",
       {"uav:CombinedVoxels"},
       {{"gInput1", "StaticVoxels"}, {"gInput2", "DynamicVoxels"}, {"smp", mergeSampler}},
       {},
       "",
       ""});
  // The lit meshes write their surfaces into five targets with the scene's depth; then one
  // full-screen pass shades each pixel from them with the frame's lighting values.
  const std::vector<std::string> surface = {"LitSurfacePosition", "LitSurfaceNormal",
                                            "LitSurfaceDiffuse",  "LitSurfaceEmissive",
                                            "LitSurfaceMaterial", "depth:SceneDepth"};
  // The first surface pass is the static scene with an identity world; it is the only one checked
  // for the view, the projection and the wrap sampler.
  passes.push_back({"LitSurfaceProgram",
                    "",
                    surface,
                    {{"texNormalMap", "NormalMapTexture"}, {"smpWrap", "WrapSampler"}},
                    {{"matWorld", matrixFloats(identityMatrix())},
                     {"matView", matrixFloats(camera.view)},
                     {"matProjection", matrixFloats(camera.projection)},
                     {"fRoughness", {0.1f}},
                     {"fMaxMip", {2}},
                     {"fReflectionStrength", {1}}},
                    "OpaqueBlend",
                    "DefaultRaster",
                    "default"});
  // The three object passes are checked only for what differs per mesh: the world matrix and the
  // material values.
  for (const Matrix4& world : worlds) {
    passes.push_back({"LitSurfaceProgram",
                      "",
                      surface,
                      {{"texNormalMap", "NormalMapTexture"}},
                      {{"matWorld", matrixFloats(world)},
                       {"fRoughness", {1}},
                       {"fMaxMip", {4}},
                       {"fReflectionStrength", {0.5f}}},
                      "OpaqueBlend",
                      "DefaultRaster",
                      "default"});
  }
  std::map<std::string, std::string> shadeResources = {{"texVoxel", "CombinedVoxels"},
                                                       {"smpWrap", "WrapSampler"}};
  // Each surface target that kLitSurfaceSlots lists is read under its own texture name, so this
  // expectation stays in step with that table.
  for (const LitSurfaceSlot& slot : kLitSurfaceSlots) shadeResources[slot.texture] = slot.asset;
  // The shading pass gets the scene's lighting constants without the six per-mesh names, which
  // belong only to the surface passes.
  Constants shadeConstants = litScene;
  for (const char* perMesh :
       {"matWorld", "matView", "matProjection", "fRoughness", "fMaxMip", "fReflectionStrength"}) {
    shadeConstants.erase(perMesh);
  }
  passes.push_back({"LitShadeProgram",
                    "Draw 4 0",
                    {"SceneTarget"},
                    shadeResources,
                    shadeConstants,
                    "OpaqueBlend",
                    "DefaultRaster",
                    "default"});
  for (const Matrix4& world : screens) {
    passes.push_back({"ScreenProgram",
                      "Draw 4 0",
                      scene,
                      {{"texInput", "RetroScreenTexture"}, {"smp", "PointSampler"}},
                      {{"matWorld", matrixFloats(world)},
                       {"matView", matrixFloats(camera.view)},
                       {"fBrightnessCompensation", {0.5f}}},
                      "",
                      "NoCullRaster",
                      "default"});
  }
  // The clouds read the depth through the screens' point sampler, left in the register.
  passes.push_back({"CloudProgram",
                    "Draw 4 0",
                    {"SceneTarget"},
                    {{"texDepth", "SceneDepth"}, {"smp", "PointSampler"}},
                    {{"fCloudStepCount", {32}},
                     {"fCloudScale", {0.25f}},
                     {"fCloudinessThreshold", {0.6f}},
                     {"fCloudEdgeSharpness", {2.5f}},
                     {"fCloudPlanes", {2, 6}},
                     {"fCloudBrightness", {0.3f}},
                     {"fCloudNoisiness", {0.8f}}},
                    "AlphaBlend",
                    "DefaultRaster"});
  // The main chain follows the clouds and reads SceneTarget through FXAA.
  const std::vector<ExpectedPass> chain = chainPasses(kMainChainRecipe);
  passes.insert(passes.end(), chain.begin(), chain.end());
  // The blit copies with the point sampler the screens left; the overlay binds it itself.
  passes.push_back({"BlitProgram",
                    "Draw 4 0",
                    {"BackBuffer"},
                    {{"texInput", chainResult(kMainChainRecipe)}, {"smp", "PointSampler"}},
                    {{"fBlend", {1}}, {"v2Sizes", sizes}},
                    "OpaqueBlend",
                    ""});
  // The overlay is drawn last with fBlend 0 and alpha blending, over the copied scene.
  passes.push_back({"BlitProgram",
                    "Draw 4 0",
                    {"BackBuffer"},
                    {{"texInput", "RetroScreenTexture"}, {"smp", "PointSampler"}},
                    {{"fBlend", {0}}, {"v2Sizes", sizes}},
                    "AlphaBlend",
                    ""});
  return passes;
}

TEST_F(FrameRecipe, SceneFrameEventsInOrder) {
  pipeline->DrawFrame(23200);
  std::vector<std::string> expected = {
      "clear BackBuffer",
      "upload RetroScreenTexture",
      "clear DynamicVoxels",
      "pass VoxelizeProgram",
      "pass VoxelizeProgram",
      "pass VoxelizeProgram",
      "pass VoxelizeTexturedProgram",
      "pass VoxelMergeShader",
      "mips CombinedVoxels",
      "clear SceneDepth",
      "clear SceneTarget",
      "clear LitSurfaceMaterial",
      "pass LitSurfaceProgram",
      "pass LitSurfaceProgram",
      "pass LitSurfaceProgram",
      "pass LitSurfaceProgram",
      "pass LitShadeProgram",
      "pass ScreenProgram",
      "pass ScreenProgram",
      "pass CloudProgram",
  };
  // The chain's six passes come after the clouds, followed by the two blits.
  for (const std::string& pass : chainEvents(kMainChainRecipe)) expected.push_back(pass);
  expected.push_back("pass BlitProgram");
  expected.push_back("pass BlitProgram");
  EXPECT_EQ(recorder.Events(), expected);
}

// Before any FXAA step the merge samples with the compute stage's empty register (the device
// default); from the second frame on with the clamping sampler the last FXAA step left there.
TEST_F(FrameRecipe, FirstSceneFrame) {
  // On a fresh pipeline no FXAA step has run yet.
  pipeline->DrawFrame(23200);
  expectPasses(recorder.Passes(), mainFrameRecipe("null"));
}

TEST_F(FrameRecipe, LaterSceneFrame) {
  // 23.1 s is a scene frame whose FXAA leaves the clamping sampler; clearing afterwards keeps only
  // the 23.2 s frame for comparison.
  pipeline->DrawFrame(23100);
  recorder.ClearPasses();
  pipeline->DrawFrame(23200);
  expectPasses(recorder.Passes(), mainFrameRecipe("ClampSampler"));
}

TEST_F(FrameRecipe, OverlayAlphaFollowsTheFade) {
  const struct {
    uint32_t ms;
    float alpha;
  } cases[] = {{1, 1}, {5000, 1}, {6000, 0.5f}, {6500, 0.25f}, {7000, 0}, {24000, 0}};
  for (const auto& c : cases) {
    recorder.ClearPasses();
    pipeline->DrawFrame(c.ms);
    ASSERT_FALSE(recorder.Passes().empty());
    // The overlay blit is the last pass of every frame, whichever path drew it.
    const PassRecord& overlay = recorder.Passes().back();
    EXPECT_EQ(overlay.resources.at("texInput"), "RetroScreenTexture") << c.ms;
    EXPECT_NEAR(overlay.constants.at("fBlend")[0], c.alpha, 1e-6f) << c.ms;
  }
}

// While the overlay is opaque nothing else is drawn; from the first frame it lets through, the
// whole scene is.
TEST_F(FrameRecipe, OpaqueOverlayFramesDrawOnlyThePicture) {
  const std::vector<std::string> overlayOnly = {"clear BackBuffer", "upload RetroScreenTexture",
                                                "pass BlitProgram"};
  // At these times the overlay alpha is still 1, so only the clear, the upload and the overlay
  // blit occur.
  for (uint32_t ms : {0u, 3000u, 5000u}) {
    recorder.ClearPasses();
    pipeline->DrawFrame(ms);
    EXPECT_EQ(recorder.Events(), overlayOnly) << ms;
    ASSERT_EQ(recorder.Passes().size(), 1u);
    const PassRecord& overlay = recorder.Passes()[0];
    EXPECT_EQ(overlay.targets, std::vector<std::string>{"BackBuffer"});
    EXPECT_EQ(overlay.resources.at("smp"), "PointSampler");
    EXPECT_EQ(overlay.blend, "AlphaBlend");
  }
  recorder.ClearPasses();
  pipeline->DrawFrame(5001);
  // At 5001 ms the alpha is just below 1, and the full scene frame is drawn.
  EXPECT_EQ(recorder.Passes().size(), mainFrameRecipe("null").size());
}

// With the clock at 0 the retro screen is not drawn: its texture is uploaded all zero.
TEST_F(FrameRecipe, ClockZeroUploadsABlackPicture) {
  // Filling with nonzero values makes the zeroing at clock 0 observable.
  std::fill(assets.RetroPixels.begin(), assets.RetroPixels.end(), 0xFFFFFFFFu);
  pipeline->DrawFrame(0);
  for (uint32_t pixel : assets.RetroPixels) ASSERT_EQ(pixel, 0u);
  pipeline->DrawFrame(3000);
  // At 3 s at least one pixel must be nonzero, so the zeroing belongs to clock 0 alone.
  EXPECT_NE(std::count(assets.RetroPixels.begin(), assets.RetroPixels.end(), 0u),
            static_cast<long>(assets.RetroPixels.size()));
}

TEST_F(FrameRecipe, TitleFrameAfterASceneFrame) {
  // 24000 ms is still a scene frame, which leaves the clamping sampler that the title chain reads
  // with.
  pipeline->DrawFrame(24000);
  recorder.ClearPasses();
  pipeline->DrawFrame(26000);
  // The title frame neither uploads the retro picture nor draws an overlay blit.
  std::vector<std::string> events = {"clear BackBuffer", "clear SceneTarget", "pass TitleProgram"};
  for (const std::string& pass : chainEvents(kTitleChainRecipe)) events.push_back(pass);
  events.push_back("pass BlitProgram");
  EXPECT_EQ(recorder.Events(), events);

  const Floats sizes = {1.0f, kRenderHeight / kBackHeight};
  std::vector<ExpectedPass> passes;
  passes.push_back({"TitleProgram",
                    "Draw 4 0",
                    {"SceneTarget"},
                    {{"texInput", "TitleTexture"}, {"smp", "ClampSampler"}},
                    {{"fFade", {1}},
                     {"fScale", {1.4f - 0.1f * 2.0f / 6.0f}},
                     {"v2Aspect", {kRenderWidth / kRenderHeight, 8}}},
                    "OpaqueBlend",
                    ""});
  const std::vector<ExpectedPass> chain = chainPasses(kTitleChainRecipe);
  passes.insert(passes.end(), chain.begin(), chain.end());
  // The title pass left its clamping sampler in the blit's register: a filtered copy.
  passes.push_back({"BlitProgram",
                    "Draw 4 0",
                    {"BackBuffer"},
                    {{"texInput", chainResult(kTitleChainRecipe)}, {"smp", "ClampSampler"}},
                    {{"fBlend", {1}}, {"v2Sizes", sizes}},
                    "OpaqueBlend",
                    ""});
  expectPasses(recorder.Passes(), passes);
}

TEST_F(FrameRecipe, TitleFadesAndShrinks) {
  const struct {
    uint32_t ms;
    float fade, scale;
  } cases[] = {{24001, 1, 1.4f},
               {26000, 1, 1.4f - 0.1f / 3},
               {27500, 0.5f, 1.4f - 0.35f / 6},
               {29000, 0, 1.4f - 0.5f / 6},
               {29999, 0, 1.3f}};
  for (const auto& c : cases) {
    recorder.ClearPasses();
    pipeline->DrawFrame(c.ms);
    ASSERT_FALSE(recorder.Passes().empty());
    // The title pass is the first pass of each title frame.
    const PassRecord& title = recorder.Passes().front();
    ASSERT_EQ(title.program, "TitleProgram") << c.ms;
    EXPECT_NEAR(title.constants.at("fFade")[0], c.fade, 1e-5f) << c.ms;
    EXPECT_NEAR(title.constants.at("fScale")[0], c.scale, 1e-4f) << c.ms;
  }
}

}  // namespace
}  // namespace ruvo::testing
