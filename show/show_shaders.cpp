#include "show/show_shaders.h"

namespace ruvo {

// Defined in the source generated from show/shaders/*.hlsl (show/shaders/embed_shaders.cmake); a
// row without its file fails to link.
#define RUVO_SHADER_TEXT(Name, stages, batch) \
  extern const char kShader##Name##Text[];    \
  extern const int32_t kShader##Name##Length;
RUVO_SHOW_SHADERS(RUVO_SHADER_TEXT)
#undef RUVO_SHADER_TEXT

namespace {

#define RUVO_SHADER_ROW(Name, stages, batch) \
  {#Name, kShader##Name##Text, kShader##Name##Length, stages, ShaderBatch::batch},
const ShowShaderSource kSources[kShowShaderCount] = {RUVO_SHOW_SHADERS(RUVO_SHADER_ROW)};
#undef RUVO_SHADER_ROW

}  // namespace

const ShowShaderSource& showShaderSource(ShowShader shader) {
  return kSources[static_cast<uint32_t>(shader)];
}

const ShowShaderSource* showShaderSources() { return kSources; }

}  // namespace ruvo
