// The show's twelve HLSL programs, held in the executables as text (show/shaders/*.hlsl, embedded
// at build time) and compiled at start-up with their explicit lengths.
#pragma once

#include <cstdint>

#include "gpu/shader.h"

namespace ruvo {

enum class ShowShader : uint32_t {
  LitProgram,
  VoxelizeProgram,
  VoxelizeTexturedProgram,
  VoxelMergeShader,
  ScreenProgram,
  CloudProgram,
  BlurShader,
  TintAddShader,
  SharpenShader,
  FxaaShader,
  BlitProgram,
  TitleProgram,
};
constexpr uint32_t kShowShaderCount = 12;

struct ShowShaderSource {
  const char* name;  // the program's identifier, e.g. "LitProgram"; also its file name
  const char* text;  // HLSL; not to be read past `length`
  int32_t length;    // bytes of text
  // ShaderStages mask for ShaderProgram::Compile (entries "ps_main", "vs_main", "gs_main"); 0 for
  // a ComputeShader, compiled with the entry "main".
  uint32_t stages;

  bool IsCompute() const { return stages == 0; }
};

const ShowShaderSource& showShaderSource(ShowShader shader);
// All twelve, in the order of ShowShader.
const ShowShaderSource* showShaderSources();

}  // namespace ruvo
