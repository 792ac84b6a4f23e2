// The show's shaders: HLSL held in the executables as text (show/shaders/NAME.hlsl, embedded at
// build time) and compiled at start-up with their explicit lengths.
//
// Words used throughout: a *shader* is one of these sources and what it compiles to. It is either
// a *program* (a ShaderProgram: vertex and pixel stages, sometimes a geometry stage, entry points
// "vs_main", "gs_main", "ps_main") or a *compute shader* (a ComputeShader, entry point "main"). A
// *pass* is one draw or dispatch with what it binds; the post chain is a table of passes
// (show/post_chain.h).
#pragma once

#include <cstdint>

#include "gpu/shader.h"

namespace ruvo {

// The start-up step that compiles a shader. ShowAssets::Create runs the steps in this order, with
// the targets, textures, states and meshes that come between them, and destroys in reverse.
enum class ShaderBatch : uint8_t {
  Scene,     // before the normal map and the meshes, which are laid out for LitProgram
  Blur,      // before the blur levels
  Post,      // the other compute shaders, after the blur levels
  Voxelize,  // before the volumes
  Output,    // before the full-screen and screen quads
};

constexpr uint32_t kProgramStages = VertexStage | PixelStage;
constexpr uint32_t kVoxelizeStages = VertexStage | GeometryStage | PixelStage;
constexpr uint32_t kComputeStages = 0;  // a compute shader

// Every shader, one row each: its name (the file show/shaders/NAME.hlsl and the identifier in
// logs), its stages and its batch. Rows are in creation order. The enum, the embedded texts, the
// compile and destroy loops and the start-up probe lines all come from this list.
#define RUVO_SHOW_SHADERS(X)                            \
  X(LitProgram, kProgramStages, Scene)                  \
  X(ScreenProgram, kProgramStages, Scene)               \
  X(CloudProgram, kProgramStages, Scene)                \
  X(BlurShader, kComputeStages, Blur)                   \
  X(TintAddShader, kComputeStages, Post)                \
  X(SharpenShader, kComputeStages, Post)                \
  X(FxaaShader, kComputeStages, Post)                   \
  X(VoxelMergeShader, kComputeStages, Post)             \
  X(VoxelizeProgram, kVoxelizeStages, Voxelize)         \
  X(VoxelizeTexturedProgram, kVoxelizeStages, Voxelize) \
  X(BlitProgram, kProgramStages, Output)                \
  X(TitleProgram, kProgramStages, Output)               \
  X(LitSurfaceProgram, kProgramStages, Output)          \
  X(LitShadeProgram, kProgramStages, Output)

enum class ShowShader : uint32_t {
#define RUVO_SHADER_ENUM(Name, stages, batch) Name,
  RUVO_SHOW_SHADERS(RUVO_SHADER_ENUM)
#undef RUVO_SHADER_ENUM
};

#define RUVO_SHADER_COUNT(Name, stages, batch) +1
constexpr uint32_t kShowShaderCount = 0 RUVO_SHOW_SHADERS(RUVO_SHADER_COUNT);
#undef RUVO_SHADER_COUNT

struct ShowShaderSource {
  const char* name;  // e.g. "LitProgram"; also its file name
  const char* text;  // HLSL; not to be read past `length`
  int32_t length;    // bytes of text
  uint32_t stages;   // ShaderStages mask; kComputeStages for a compute shader
  ShaderBatch batch;

  bool IsCompute() const { return stages == kComputeStages; }
};

const ShowShaderSource& showShaderSource(ShowShader shader);
// All of them, in the order of ShowShader.
const ShowShaderSource* showShaderSources();

}  // namespace ruvo
