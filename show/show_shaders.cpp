#include "show/show_shaders.h"

namespace ruvo {

// Defined in the source generated from show/shaders/*.hlsl (show/shaders/embed_shaders.cmake).
#define RUVO_SHOW_SHADER_TEXT(Name)        \
  extern const char kShader##Name##Text[]; \
  extern const int32_t kShader##Name##Length;
RUVO_SHOW_SHADER_TEXT(LitProgram)
RUVO_SHOW_SHADER_TEXT(VoxelizeProgram)
RUVO_SHOW_SHADER_TEXT(VoxelizeTexturedProgram)
RUVO_SHOW_SHADER_TEXT(VoxelMergeShader)
RUVO_SHOW_SHADER_TEXT(ScreenProgram)
RUVO_SHOW_SHADER_TEXT(CloudProgram)
RUVO_SHOW_SHADER_TEXT(BlurShader)
RUVO_SHOW_SHADER_TEXT(TintAddShader)
RUVO_SHOW_SHADER_TEXT(SharpenShader)
RUVO_SHOW_SHADER_TEXT(FxaaShader)
RUVO_SHOW_SHADER_TEXT(BlitProgram)
RUVO_SHOW_SHADER_TEXT(TitleProgram)
#undef RUVO_SHOW_SHADER_TEXT

namespace {

constexpr uint32_t kDrawStages = PixelStage | VertexStage;
constexpr uint32_t kVoxelizeStages = PixelStage | VertexStage | GeometryStage;
constexpr uint32_t kCompute = 0;

#define RUVO_ROW(Name, stages) \
  { #Name, kShader##Name##Text, kShader##Name##Length, stages }
const ShowShaderSource kSources[kShowShaderCount] = {
    RUVO_ROW(LitProgram, kDrawStages),
    RUVO_ROW(VoxelizeProgram, kVoxelizeStages),
    RUVO_ROW(VoxelizeTexturedProgram, kVoxelizeStages),
    RUVO_ROW(VoxelMergeShader, kCompute),
    RUVO_ROW(ScreenProgram, kDrawStages),
    RUVO_ROW(CloudProgram, kDrawStages),
    RUVO_ROW(BlurShader, kCompute),
    RUVO_ROW(TintAddShader, kCompute),
    RUVO_ROW(SharpenShader, kCompute),
    RUVO_ROW(FxaaShader, kCompute),
    RUVO_ROW(BlitProgram, kDrawStages),
    RUVO_ROW(TitleProgram, kDrawStages),
};
#undef RUVO_ROW

}  // namespace

const ShowShaderSource& showShaderSource(ShowShader shader) {
  return kSources[static_cast<uint32_t>(shader)];
}

const ShowShaderSource* showShaderSources() { return kSources; }

}  // namespace ruvo
