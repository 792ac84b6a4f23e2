// Every GPU asset of the show, built once before the music starts and kept for the whole run.
//
// Create builds the assets in one fixed order (targets, scene shaders, the procedural normal map,
// the two scene meshes, the retro screen, the title, samplers and states, the post and voxel
// shaders, the volumes, the quads, the depth-pass states) and ends by voxelising the static scene
// into StaticVoxels. Shutting down takes two calls: ReleaseFrameStates while the music still plays
// (the retro screen's buffers and the state objects), then Destroy after it has stopped, which
// destroys the rest in the reverse order of creation.
//
// Nothing here reports failure: an asset that cannot be created stays empty and binds or draws
// nothing, and a shader that does not compile is logged with its name and the compiler's message
// while the others still build.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <string_view>
#include <vector>

#include "gpu/geometry.h"
#include "gpu/shader.h"
#include "gpu/states.h"
#include "gpu/texture.h"
#include "scene/retro_screen.h"
#include "show/scene_content.h"
#include "show/show_shaders.h"

namespace ruvo {

class GpuContext;

constexpr uint32_t kNormalMapSize = 1024;  // texels along each side
constexpr uint32_t kTitleTextureWidth = 2048;
constexpr uint32_t kTitleTextureHeight = 256;
constexpr uint32_t kVoxelResolution = 128;  // cells along each side of every volume

// The box the volumes cover. z runs the other way from x and y: from 3 down to -3.
constexpr float kVoxelBoxMin[3] = {-3.0f, -3.0f, 3.0f};
constexpr float kVoxelBoxMax[3] = {3.0f, 3.0f, -3.0f};

// One shader's HLSL text; length -1 means zero-terminated.
struct ShaderSourceText {
  const char* text = nullptr;
  int32_t length = -1;
};

// Gives a shader's source (tests hand in broken or altered ones). A null text leaves that shader
// empty.
using ShaderSourceLookup = std::function<ShaderSourceText(ShowShader shader)>;

// The sources built into the executable.
ShaderSourceText embeddedShaderSource(ShowShader shader);

// What the start-up draws from the process-wide generator make. The normal map's texels are
// dropped once they are on the GPU; the scene objects live as long as their owner.
struct StartupContent {
  std::vector<uint32_t> normalMapTexels;  // 1024 x 1024, bytes R, G, B, A in memory
  SceneObjects sceneObjects;
  Mesh* staticScene = nullptr;
  Mesh* movingObject = nullptr;
  size_t staticSceneObjectCount = 0;  // the first objects belong to the static scene
};

// Every start-up draw of the process-wide generator, in the show's order: the generator is set
// to state 1, the height field and normal map are made, the two scenes are built, and then the
// retro screen's Init places its stars. Whatever runs the show's parts (the show itself, the
// capture tool, tests) goes through here, so all of them end in the same generator state.
void RunStartupDraws(StartupContent& content, RetroScreen& screen);

// The height field's draws and the normal map derived from it (exposed for tests and tools; the
// generator must stand where RunStartupDraws has it).
std::vector<uint32_t> GenerateNormalMapTexels();
// Its two halves: the 1024 x 1024 heights (row * 1024 + column) drawn from the generator, and the
// normal map of any such field, whose neighbours wrap around at the edges.
std::vector<float> GenerateHeightField();
std::vector<uint32_t> NormalMapTexels(const std::vector<float>& heights);

// The title line rendered by the platform's text renderer into 2048 x 256 words, bottom row
// first; lit pixels are 0x00FFFFFF, the rest 0.
std::vector<uint32_t> RenderTitleTexels();

struct ShowAssetOptions {
  // The shader sources; empty means the built-in ones.
  ShaderSourceLookup sources;
  // The viewport in force while the static scene is voxelised: the show's back buffer. Zero
  // means the render size.
  int32_t backBufferWidth = 0;
  int32_t backBufferHeight = 0;
  // Called after each phase of Create with the phase's name (for start-up timing).
  std::function<void(const char* phase)> phaseDone;
};

class ShowAssets;

// Voxelises StaticSceneGeometry into StaticVoxels with VoxelizeProgram (the last step of Create),
// rasterising in a viewport of the given size; leaves the output merger with nothing bound.
void VoxelizeStaticScene(ShowAssets& assets, int32_t viewportWidth, int32_t viewportHeight);

// The targets of the lit scene's surface pass, in the order of LitSurfaceProgram's outputs: the
// asset's name and the texture LitShadeProgram reads it as.
struct LitSurfaceSlot {
  const char* asset;
  const char* texture;
};
inline constexpr LitSurfaceSlot kLitSurfaceSlots[] = {
    {"LitSurfacePosition", "texSurfacePosition"}, {"LitSurfaceNormal", "texSurfaceNormal"},
    {"LitSurfaceDiffuse", "texSurfaceDiffuse"},   {"LitSurfaceEmissive", "texSurfaceEmissive"},
    {"LitSurfaceMaterial", "texSurfaceMaterial"},
};
inline constexpr uint32_t kLitSurfaceTargets = std::size(kLitSurfaceSlots);
inline constexpr uint32_t kLitSurfaceMaterial = 4;  // its w is 1 where a mesh was drawn
static_assert(std::string_view(kLitSurfaceSlots[kLitSurfaceMaterial].asset) ==
              "LitSurfaceMaterial");

class ShowAssets {
 public:
  ShowAssets() = default;
  ShowAssets(const ShowAssets&) = delete;
  ShowAssets& operator=(const ShowAssets&) = delete;
  ~ShowAssets();

  void Create(GpuContext* context, int32_t renderWidth, int32_t renderHeight,
              const ShowAssetOptions& options = {});
  // The retro screen's buffers and the state objects; runs before the music stops.
  void ReleaseFrameStates();
  // Everything else, in the reverse order of creation (releasing the frame states first if that
  // has not happened yet).
  void Destroy();

  GpuContext* Context = nullptr;
  int32_t RenderWidth = 0;
  int32_t RenderHeight = 0;

  // Creation order, top to bottom.
  std::unique_ptr<DepthBuffer> SceneDepth;
  std::unique_ptr<RenderTarget> SceneTarget;
  std::unique_ptr<RenderTarget> PostTargetA;
  std::unique_ptr<RenderTarget> PostTargetB;
  // here the shaders of ShaderBatch::Scene
  std::unique_ptr<Texture2D> NormalMapTexture;
  std::unique_ptr<MeshGeometry> StaticSceneGeometry;
  std::unique_ptr<MeshGeometry> MovingObjectGeometry;
  ruvo::RetroScreen RetroScreen;
  std::vector<uint32_t> RetroPixels;  // 320 x 180, what RetroScreen draws into each frame
  std::unique_ptr<Texture2D> RetroScreenTexture;
  std::unique_ptr<Texture2D> TitleTexture;
  std::unique_ptr<Sampler> WrapSampler;
  std::unique_ptr<Sampler> ClampSampler;
  std::unique_ptr<Sampler> PointSampler;
  std::unique_ptr<RasterizerState> DefaultRaster;
  std::unique_ptr<BlendState> OpaqueBlend;
  std::unique_ptr<BlendState> AlphaBlend;
  // here ShaderBatch::Blur
  std::unique_ptr<RenderTarget> BlurHalf;
  std::unique_ptr<RenderTarget> BlurQuarter;
  std::unique_ptr<RenderTarget> BlurEighth;
  // here ShaderBatch::Post, then ShaderBatch::Voxelize
  std::unique_ptr<Texture3D> StaticVoxels;
  std::unique_ptr<Texture3D> DynamicVoxels;
  std::unique_ptr<Texture3D> CombinedVoxels;
  std::unique_ptr<RasterizerState> NoCullRaster;
  // here ShaderBatch::Output
  std::unique_ptr<QuadGeometry> FullscreenQuad;
  std::unique_ptr<QuadGeometry> ScreenQuad;
  // What LitSurfaceProgram writes of each visible point for LitShadeProgram, in the order of
  // kLitSurfaceSlots.
  std::unique_ptr<RenderTarget> LitSurface[kLitSurfaceTargets];

  // The scene objects behind the two meshes (kept for the whole run).
  StartupContent Content;

  // The shaders of show/show_shaders.h, made in their batches among the assets above. Program is
  // null for a compute shader and Compute for a program; both are null before Create and after
  // Destroy. One that did not compile is there but empty: it binds and draws nothing.
  ShaderProgram* Program(ShowShader shader) const;
  ComputeShader* Compute(ShowShader shader) const;

 private:
  struct MadeShader {
    std::unique_ptr<ShaderProgram> program;
    std::unique_ptr<ComputeShader> compute;
  };
  void CompileShaders(ShaderBatch batch, const ShaderSourceLookup& sources);
  void DestroyShaders(ShaderBatch batch);
  void ProbeShaders(ShaderBatch batch) const;
  void ProbeAssets() const;

  std::array<MadeShader, kShowShaderCount> shaders_;
};

}  // namespace ruvo
