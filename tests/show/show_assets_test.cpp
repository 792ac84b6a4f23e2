// The show's start-up assets without a GPU: the procedural normal map, the order of the
// generator's draws, and the assets as the recorder backend sees them being made.
#include "show/show_assets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "gpu/recorder_context.h"
#include "runtime/math.h"
#include "runtime/probe.h"
#include "runtime/random.h"
#include "show/run_show.h"

namespace ruvo {
namespace {

constexpr int32_t kSize = static_cast<int32_t>(kNormalMapSize);

struct Texel {
  int r, g, b, a;
};

Texel texelAt(const std::vector<uint32_t>& texels, int32_t row, int32_t column) {
  uint8_t bytes[4];
  std::memcpy(bytes, &texels[static_cast<size_t>(row) * kSize + column], 4);
  return {bytes[0], bytes[1], bytes[2], bytes[3]};
}

bool near(const Texel& texel, const Texel& expected, int tolerance) {
  return std::abs(texel.r - expected.r) <= tolerance &&
         std::abs(texel.g - expected.g) <= tolerance &&
         std::abs(texel.b - expected.b) <= tolerance && texel.a == expected.a;
}

// The texels beside a one-cell groove in a flat field: Sobel gradients of +-2.
constexpr Texel kFlat = {127, 127, 255, 255};
constexpr Texel kAboveRowGroove = {127, 241, 184, 255};
constexpr Texel kBelowRowGroove = {127, 13, 184, 255};
constexpr Texel kLeftOfColumnGroove = {13, 127, 184, 255};
constexpr Texel kRightOfColumnGroove = {241, 127, 184, 255};

// A groove on the last row and one on the last column of a flat field: their neighbours on the
// far side are the first row and column, as a tiling texture needs.
TEST(NormalMap, GroovesAtTheEdgesShowOnTheOppositeEdge) {
  std::vector<float> heights(static_cast<size_t>(kSize) * kSize, 0.5f);
  for (int32_t i = 0; i < kSize; ++i) {
    heights[static_cast<size_t>(kSize - 1) * kSize + i] = 0.0f;  // last row
    heights[static_cast<size_t>(i) * kSize + kSize - 1] = 0.0f;  // last column
  }
  const std::vector<uint32_t> texels = NormalMapTexels(heights);
  struct Case {
    int32_t row, column;
    Texel expected;
  };
  const Case cases[] = {
      {kSize - 2, 100, kAboveRowGroove},
      {0, 100, kBelowRowGroove},
      {100, kSize - 2, kLeftOfColumnGroove},
      {100, 0, kRightOfColumnGroove},
      {500, 500, kFlat},
  };
  for (const Case& c : cases) {
    const Texel t = texelAt(texels, c.row, c.column);
    EXPECT_TRUE(near(t, c.expected, 0)) << "row " << c.row << " column " << c.column << ": " << t.r
                                        << "," << t.g << "," << t.b << "," << t.a;
  }
}

struct StraightGroove {
  int32_t line;
  bool isRow;
};

// The straight grooves as the generator hands them out after the noise: a line, then a draw that
// chooses a row (10000 or more) or a column.
std::vector<StraightGroove> straightGroovesFromTheGenerator() {
  setRandomSeed(1);
  for (int32_t i = 0; i < kSize * kSize; ++i) randomRange(-0.005f, 0.005f);
  std::vector<StraightGroove> grooves;
  for (int32_t i = 0; i < 16; ++i) {
    const int32_t line = truncateInt(randomRange(0.0f, 1023.0f));
    grooves.push_back({line, nextRandom() >= 10000});
  }
  return grooves;
}

class ShowNormalMap : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    runInitialisers(initialiserTable, initialiserTable + initialiserCount);
    setRandomSeed(12345);  // whatever ran before, the start-up begins at state 1
    StartupContent content;
    RetroScreen screen;
    RunStartupDraws(content, screen);
    screen.FreeBuffers();
    texels_ = new std::vector<uint32_t>(std::move(content.normalMapTexels));
    setRandomSeed(1);
    heights_ = new std::vector<float>(GenerateHeightField());
  }
  static void TearDownTestSuite() {
    delete texels_;
    delete heights_;
  }

  static std::vector<uint32_t>* texels_;
  static std::vector<float>* heights_;
};
std::vector<uint32_t>* ShowNormalMap::texels_ = nullptr;
std::vector<float>* ShowNormalMap::heights_ = nullptr;

TEST_F(ShowNormalMap, MostTexelsAreTheFlatNoisySurface) {
  size_t flat = 0;
  for (int32_t row = 0; row < kSize; ++row) {
    for (int32_t column = 0; column < kSize; ++column) {
      flat += near(texelAt(*texels_, row, column), {127, 127, 252, 255}, 6);
    }
  }
  // The noise tilts a flat texel by a few steps at most; grooves and scratches take the rest.
  EXPECT_GT(flat, static_cast<size_t>(kSize) * kSize * 8 / 10);
}

// Every straight groove is a zero line of the height field where the draw order puts it, and
// the texels beside it lean towards it all along (except where another groove crosses).
TEST_F(ShowNormalMap, StraightGroovesLieWhereTheDrawOrderPutsThem) {
  const std::vector<StraightGroove> grooves = straightGroovesFromTheGenerator();
  int rows = 0;
  for (const StraightGroove& groove : grooves) {
    rows += groove.isRow;
    int besideAsExpected = 0;
    for (int32_t i = 0; i < kSize; ++i) {
      const int32_t row = groove.isRow ? groove.line : i;
      const int32_t column = groove.isRow ? i : groove.line;
      ASSERT_EQ((*heights_)[static_cast<size_t>(row) * kSize + column], 0.0f)
          << (groove.isRow ? "row " : "column ") << groove.line << " at " << i;
      const Texel before = groove.isRow ? texelAt(*texels_, (row - 1) & (kSize - 1), column)
                                        : texelAt(*texels_, row, (column - 1) & (kSize - 1));
      besideAsExpected +=
          near(before, groove.isRow ? kAboveRowGroove : kLeftOfColumnGroove, 3) ? 1 : 0;
    }
    EXPECT_GT(besideAsExpected, kSize * 8 / 10)
        << (groove.isRow ? "row " : "column ") << groove.line;
  }
  // Rows come out about twice as often as columns; both occur.
  EXPECT_GT(rows, 0);
  EXPECT_LT(rows, 16);
}

TEST_F(ShowNormalMap, GroovesAndScratchesCoverAFewPercent) {
  const size_t zeros = std::count(heights_->begin(), heights_->end(), 0.0f);
  // 16 lines of 1024 cells less their crossings, plus up to 64 walk segments.
  EXPECT_GT(zeros, 14u * 1024u);
  EXPECT_LT(zeros, 16u * 1024u + 64u * 1004u);
  for (float h : *heights_) {
    if (h != 0.0f) ASSERT_TRUE(h >= 0.495f && h <= 0.505f) << h;
  }
}

class ShowAssetsRecorded : public ::testing::Test {
 protected:
  void SetUp() override { runInitialisers(initialiserTable, initialiserTable + initialiserCount); }
  RecorderContext recorder;
};

// The show's start-up and the capture tool's reach the same generator state and the same stars.
TEST_F(ShowAssetsRecorded, StartupEndsInTheSameGeneratorStateAsTheCapturePath) {
  StartupContent content;
  RetroScreen screen;
  RunStartupDraws(content, screen);
  screen.FreeBuffers();
  const uint32_t captureState = randomState();
  std::vector<RetroStar> captureStars(retroStars, retroStars + kRetroStarCount);

  setRandomSeed(777);
  ShowAssets assets;
  assets.Create(&recorder, 64, 36);
  EXPECT_EQ(randomState(), captureState);
  for (int32_t i = 0; i < kRetroStarCount; ++i) {
    EXPECT_EQ(retroStars[i].directionX, captureStars[i].directionX) << i;
    EXPECT_EQ(retroStars[i].phase, captureStars[i].phase) << i;
  }
  // The stars come after the scene builders: from state 1 they would be different ones.
  setRandomSeed(1);
  RetroScreen fromStateOne;
  fromStateOne.Init();
  fromStateOne.FreeBuffers();
  EXPECT_NE(retroStars[0].phase, captureStars[0].phase);
}

struct BlurCase {
  int32_t width, height;
  uint32_t half[2], quarter[2], eighth[2];
};

TEST_F(ShowAssetsRecorded, BlurLevelsHalveTheRenderSizeByShifts) {
  const BlurCase cases[] = {
      {1920, 1079, {960, 539}, {480, 269}, {240, 134}},
      {1280, 719, {640, 359}, {320, 179}, {160, 89}},
      {1365, 768, {682, 384}, {341, 192}, {170, 96}},
  };
  for (const BlurCase& c : cases) {
    ShowAssets assets;
    assets.Create(&recorder, c.width, c.height, {[](ShowShader) { return ShaderSourceText{}; }});
    EXPECT_EQ(assets.SceneTarget->GetWidth(), static_cast<uint32_t>(c.width));
    EXPECT_EQ(assets.SceneTarget->GetHeight(), static_cast<uint32_t>(c.height));
    const RenderTarget* levels[] = {assets.BlurHalf.get(), assets.BlurQuarter.get(),
                                    assets.BlurEighth.get()};
    const uint32_t* sizes[] = {c.half, c.quarter, c.eighth};
    for (int level = 0; level < 3; ++level) {
      auto* target = const_cast<RenderTarget*>(levels[level]);
      EXPECT_EQ(target->GetWidth(), sizes[level][0]) << c.width << " level " << level;
      EXPECT_EQ(target->GetHeight(), sizes[level][1]) << c.height << " level " << level;
      EXPECT_EQ(target->GetFormat(), GpuFormat::R32G32B32A32Float);
    }
  }
}

// The three volumes: 128^3 RGBA8 with the full mip chain, writable and mip-generable.
TEST_F(ShowAssetsRecorded, VolumesHaveFullMipChains) {
  ShowAssets assets;
  assets.Create(&recorder, 64, 36, {[](ShowShader) { return ShaderSourceText{}; }});
  const std::vector<std::string> volumes = recorder.Calls("CreateTexture3D");
  ASSERT_EQ(volumes.size(), 3u);
  for (const std::string& line : volumes) {
    // A mip count of 0 asks for the full chain; bound as shader resource, target and UAV.
    EXPECT_NE(line.find("128x128x128 format=28 mips=0 bind=168"), std::string::npos) << line;
  }
}

// A shader that does not compile stays empty and says which one it was and why; every other
// shader compiles and the static scene is still voxelised.
TEST_F(ShowAssetsRecorded, ABrokenProgramLeavesOnlyItselfEmpty) {
  const ShaderSourceLookup sources = [](ShowShader shader) {
    if (shader == ShowShader::CloudProgram) {
      static const char kBroken[] = "float4 ps_main() : SV_Target { return undefinedName; }";
      return ShaderSourceText{kBroken, static_cast<int32_t>(sizeof(kBroken) - 1)};
    }
    return embeddedShaderSource(shader);
  };
  ::testing::internal::CaptureStderr();
  ShowAssets assets;
  assets.Create(&recorder, 64, 36, {sources});
  const std::string log = ::testing::internal::GetCapturedStderr();

  EXPECT_NE(log.find("CloudProgram"), std::string::npos) << log;
  EXPECT_NE(log.find("undefinedName"), std::string::npos) << log;
  ShaderProgram& cloud = *assets.Program(ShowShader::CloudProgram);
  EXPECT_FALSE(cloud.GetPixelShader()->IsReady());
  EXPECT_FALSE(cloud.GetVertexShader()->IsReady());

  for (uint32_t i = 0; i < kShowShaderCount; ++i) {
    const ShowShader shader = static_cast<ShowShader>(i);
    const ShowShaderSource& row = showShaderSource(shader);
    if (shader == ShowShader::CloudProgram) continue;
    SCOPED_TRACE(row.name);
    if (row.IsCompute()) {
      ASSERT_NE(assets.Compute(shader), nullptr);
      EXPECT_EQ(assets.Program(shader), nullptr);
      EXPECT_TRUE(assets.Compute(shader)->IsReady());
      continue;
    }
    ShaderProgram* program = assets.Program(shader);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(assets.Compute(shader), nullptr);
    EXPECT_TRUE(program->GetVertexShader()->IsReady());
    EXPECT_TRUE(program->GetPixelShader()->IsReady());
    EXPECT_EQ(program->GetGeometryShader()->IsReady(), (row.stages & GeometryStage) != 0);
  }
  EXPECT_FALSE(recorder.Calls("Draw").empty());
}

// The test build's log says how many programs and entry points compiled; a program whose pixel
// stage fails counts once and loses its vertex stage too, which is never attempted.
TEST_F(ShowAssetsRecorded, TheLogCountsTheProgramsThatCompiled) {
  struct Case {
    const char* broken;
    const char* expected;
  };
  const Case cases[] = {
      {"", "programs compiled: 14 of 14 (entry points: 25 of 25)"},
      {"CloudProgram", "programs compiled: 13 of 14 (entry points: 23 of 25)"},
      {"FxaaShader", "programs compiled: 13 of 14 (entry points: 24 of 25)"},
  };
  static std::vector<std::string> lines;
  installProbeSink([](const char* line, void*) { lines.emplace_back(line); }, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.broken);
    lines.clear();
    const std::string broken = c.broken;
    const ShaderSourceLookup sources = [broken](ShowShader shader) {
      static const char kBroken[] = "float4 ps_main() : SV_Target { return undefinedName; }";
      if (broken == showShaderSource(shader).name)
        return ShaderSourceText{kBroken, static_cast<int32_t>(sizeof(kBroken) - 1)};
      return embeddedShaderSource(shader);
    };
    ::testing::internal::CaptureStderr();
    {
      ShowAssets assets;
      assets.Create(&recorder, 64, 36, {sources});
    }
    ::testing::internal::GetCapturedStderr();
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.expected), lines.end())
        << (lines.empty() ? "no line" : lines.back());
  }
  installProbeSink(nullptr, nullptr);
}

// The static scene is drawn once, into StaticVoxels alone, with no render target, and the
// output merger is left with nothing bound.
TEST_F(ShowAssetsRecorded, StaticSceneIsVoxelisedIntoStaticVoxelsOnly) {
  ShowAssets assets;
  assets.Create(&recorder, 64, 36);
  const std::vector<std::string> draws = recorder.Calls("Draw");
  ASSERT_EQ(draws.size(), 1u);
  ASSERT_GT(assets.StaticSceneGeometry->GetVertexCount(), 1000u);
  EXPECT_EQ(draws[0],
            "Draw " + std::to_string(assets.StaticSceneGeometry->GetVertexCount()) + " 0");
  const std::vector<std::string> outputs =
      recorder.Calls("SetRenderTargetsAndUnorderedAccessViews");
  ASSERT_EQ(outputs.size(), 2u);
  EXPECT_NE(outputs[0].find(" [] "), std::string::npos) << outputs[0];
  EXPECT_NE(outputs[0].find("uavs@0 [uav#"), std::string::npos) << outputs[0];
  EXPECT_EQ(outputs[0].find(' ', outputs[0].find("uavs@0 [") + 8), std::string::npos) << outputs[0];
  EXPECT_NE(outputs[1].find("uavs@0 []"), std::string::npos) << outputs[1];
}

// The state objects go first, while the music still plays; the rest stays until Destroy.
TEST_F(ShowAssetsRecorded, ShutdownReleasesTheFrameStatesFirst) {
  ShowAssets assets;
  assets.Create(&recorder, 64, 36, {[](ShowShader) { return ShaderSourceText{}; }});
  ASSERT_TRUE(assets.OpaqueBlend && assets.AlphaBlend && assets.DefaultRaster &&
              assets.NoCullRaster);
  assets.ReleaseFrameStates();
  EXPECT_FALSE(assets.OpaqueBlend || assets.AlphaBlend || assets.DefaultRaster ||
               assets.NoCullRaster);
  EXPECT_TRUE(assets.SceneTarget && assets.StaticVoxels && assets.ScreenQuad &&
              assets.Program(ShowShader::LitProgram) && assets.Compute(ShowShader::BlurShader));
  assets.Destroy();
  EXPECT_FALSE(assets.SceneTarget || assets.StaticVoxels || assets.ScreenQuad ||
               assets.Program(ShowShader::LitProgram) || assets.Compute(ShowShader::BlurShader) ||
               assets.SceneDepth);
}

}  // namespace
}  // namespace ruvo

namespace ruvo {
namespace {

// The object a creation line of the recorder names: the one after "->", else the first name.
std::string createdName(const std::string& line) {
  const size_t arrow = line.find(" -> ");
  if (arrow != std::string::npos) return line.substr(arrow + 4);
  const size_t start = line.find(' ') + 1;
  return line.substr(start, line.find(' ', start) - start);
}

bool startsWith(const std::string& line, const char* prefix) { return line.rfind(prefix, 0) == 0; }

// The objects that stand for an asset: textures, stages, samplers, vertex buffers and states
// (views, compiled code, constant buffers and input layouts belong to one of those).
bool isPrimary(const std::string& name) {
  for (const char* kind : {"tex2d#", "tex3d#", "vs#", "gs#", "ps#", "cs#", "sampler#", "buf#",
                           "raster#", "blend#", "depthstencil#"}) {
    if (startsWith(name, kind)) return true;
  }
  return false;
}

std::vector<std::string> released(const std::vector<std::string>& log) {
  std::vector<std::string> names;
  for (const std::string& line : log) {
    if (startsWith(line, "Release ")) names.push_back(line.substr(8));
  }
  return names;
}

std::vector<std::string> primaries(const std::vector<std::string>& names) {
  std::vector<std::string> out;
  for (const std::string& name : names) {
    if (isPrimary(name)) out.push_back(name);
  }
  return out;
}

// Shutdown releases the frame states first, while the music still plays, then every other asset
// in the reverse order of its creation; nothing that start-up made is left.
TEST_F(ShowAssetsRecorded, ShutdownReleasesEverythingInTheReverseOrderOfCreation) {
  ShowAssets assets;
  assets.Create(&recorder, 64, 36);
  std::vector<std::string> alive;  // in creation order
  for (const std::string& line : recorder.Log()) {
    if (startsWith(line, "Create") || startsWith(line, "CompileShader")) {
      alive.push_back(createdName(line));
    } else if (startsWith(line, "Release ")) {
      alive.erase(std::find(alive.begin(), alive.end(), line.substr(8)));
    }
  }
  std::vector<std::string> creation = primaries(alive);
  // The states in their creation order: the default raster, the two blends, the no-cull raster.
  std::vector<std::string> states;
  for (const std::string& name : creation) {
    if (startsWith(name, "raster#") || startsWith(name, "blend#") ||
        startsWith(name, "depthstencil#")) {
      states.push_back(name);
    }
  }
  ASSERT_EQ(states.size(), 4u);
  recorder.ClearLog();
  assets.ReleaseFrameStates();
  EXPECT_EQ(released(recorder.Log()),
            (std::vector<std::string>{states[1], states[2], states[0], states[3]}));
  recorder.ClearLog();
  assets.Destroy();
  std::vector<std::string> expected;
  for (auto it = creation.rbegin(); it != creation.rend(); ++it) {
    if (std::find(states.begin(), states.end(), *it) == states.end()) expected.push_back(*it);
  }
  const std::vector<std::string> destroyed = released(recorder.Log());
  EXPECT_EQ(primaries(destroyed), expected);
  EXPECT_EQ(destroyed.size() + states.size(), alive.size());
}

}  // namespace
}  // namespace ruvo
