// The post chain: the compute passes that turn the offscreen picture into the image the blit
// stretches over the letterbox. Each chain is a table of passes, run top to bottom; the frame
// pipeline runs it and the recorder tests read it.
//
// A pass binds its inputs, its output and its constants by their HLSL names, dispatches one
// thread per output texel, and unbinds the output and then the inputs (a target read by one pass
// is written by a later one, and nothing may be bound for reading and writing at once). The two
// full-size post targets take turns as input and output, so a pass added to a chain reads the one
// the pass before wrote and writes the other; the blit reads what the last pass wrote.
//
// Sampling: only a pass with `bindsClampSampler` sets smp. The others read through whatever the
// compute stage's first sampler register holds, which is the clamping sampler of the last pass
// that bound it (before any has, the device default, which filters the same way).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "show/show_shaders.h"

namespace ruvo {

class RenderTarget;
class ShowAssets;

// The targets a post pass reads or writes.
enum class PostImage : uint8_t {
  SceneTarget,  // the lit scene with clouds, or the title
  PostTargetA,
  PostTargetB,
  BlurHalf,
  BlurQuarter,
  BlurEighth,
};
RenderTarget* postImageTarget(const ShowAssets& assets, PostImage image);

struct PostInput {
  const char* name = nullptr;  // HLSL texture name; null: unused
  PostImage image = PostImage::SceneTarget;
};

struct PostConstant {
  const char* name = nullptr;  // HLSL constant name; null: unused
  std::array<float, 4> values = {};
  uint32_t count = 0;  // floats of `values` that are set
};

struct PostPass {
  ShowShader shader;  // a compute shader
  std::array<PostInput, 2> inputs;
  PostImage output;  // bound to gOutputBuffer
  std::array<PostConstant, 2> constants;
  bool bindsClampSampler = false;
};

using PostChain = std::vector<PostPass>;

// Anti-aliasing, three blur levels, the glow added back, sharpening.
const PostChain& mainPostChain();
// Three blur levels and the glow with a cyan tint, straight from the title picture.
const PostChain& titlePostChain();

// Runs every pass of the chain, in order.
void runPostChain(ShowAssets& assets, const PostChain& chain);
// What the chain leaves for the blit: the last pass's output.
RenderTarget* postChainResult(const ShowAssets& assets, const PostChain& chain);

}  // namespace ruvo
