/*
 * Defines the main and title post chains as static tables of compute passes and runs them. Both
 * chains blur through half, quarter and eighth targets with widths growing by level, then tint-add
 * the eighth level onto the unblurred picture into PostTargetB. The main chain first anti-aliases
 * the scene into PostTargetA and finally sharpens PostTargetB back into it. Each pass binds its
 * named inputs, optional sampler, output and constants, dispatches, and then unbinds.
 */
#include "show/post_chain.h"

#include "show/show_assets.h"
#include "show/timeline.h"

namespace ruvo {
namespace {

using Image = PostImage;

PostInput input(const char* name, PostImage image) { return {name, image}; }

// A scalar constant uploads one float (count 1); the other three slots stay zero.
PostConstant constant(const char* name, float value) { return {name, {value, 0, 0, 0}, 1}; }

PostConstant constant(const char* name, const float (&values)[4]) {
  return {name, {values[0], values[1], values[2], values[3]}, 4};
}

// base / 100 x level, in double precision and stored as float (3.0 gives 0.03, 0.06, 0.09).
PostConstant blurWidth(float base, int level) {
  return constant("fBlurWidth", static_cast<float>(static_cast<double>(base) / 100.0 * level));
}

PostPass blur(PostImage from, PostImage to, float base, int level) {
  return {ShowShader::BlurShader, {input("gInputBuffer", from)}, to, {blurWidth(base, level)}};
}

}  // namespace

const PostChain& mainPostChain() {
  const TimelineTable& t = kTimeline;
  // Built once on the first call, copying the values from kTimeline at that moment.
  static const PostChain chain = {
      {ShowShader::FxaaShader,
       {input("gInputBuffer", Image::SceneTarget)},
       Image::PostTargetA,
       {},
       /*bindsClampSampler=*/true},
      blur(Image::PostTargetA, Image::BlurHalf, t.mainBlurBase, 1),
      blur(Image::BlurHalf, Image::BlurQuarter, t.mainBlurBase, 2),
      blur(Image::BlurQuarter, Image::BlurEighth, t.mainBlurBase, 3),
      {ShowShader::TintAddShader,
       {input("gInput1", Image::PostTargetA), input("gInput2", Image::BlurEighth)},
       Image::PostTargetB,
       {constant("v4Tint", t.mainGlowTint)}},
      {ShowShader::SharpenShader,
       {input("gInputBuffer", Image::PostTargetB)},
       Image::PostTargetA,
       {constant("fStrength", t.sharpenStrength)}},
  };
  return chain;
}

const PostChain& titlePostChain() {
  const TimelineTable& t = kTimeline;
  // Starts from SceneTarget, skipping FXAA and sharpening.
  static const PostChain chain = {
      blur(Image::SceneTarget, Image::BlurHalf, t.titleBlurBase, 1),
      blur(Image::BlurHalf, Image::BlurQuarter, t.titleBlurBase, 2),
      blur(Image::BlurQuarter, Image::BlurEighth, t.titleBlurBase, 3),
      {ShowShader::TintAddShader,
       {input("gInput1", Image::SceneTarget), input("gInput2", Image::BlurEighth)},
       Image::PostTargetB,
       {constant("v4Tint", t.titleGlowTint)}},
  };
  return chain;
}

// Maps a table's image name to the asset that owns it. The trailing nullptr is reached only for a
// value outside the enumerators.
RenderTarget* postImageTarget(const ShowAssets& assets, PostImage image) {
  switch (image) {
    case PostImage::SceneTarget:
      return assets.SceneTarget.get();
    case PostImage::PostTargetA:
      return assets.PostTargetA.get();
    case PostImage::PostTargetB:
      return assets.PostTargetB.get();
    case PostImage::BlurHalf:
      return assets.BlurHalf.get();
    case PostImage::BlurQuarter:
      return assets.BlurQuarter.get();
    case PostImage::BlurEighth:
      return assets.BlurEighth.get();
  }
  return nullptr;
}

namespace {

void runPostPass(ShowAssets& assets, const PostPass& pass) {
  ComputeShader& shader = *assets.Compute(pass.shader);
  for (const PostInput& in : pass.inputs) {
    // Unnamed inputs and constants are skipped, so a pass may leave table slots empty.
    if (in.name) shader.SetTexture(in.name, postImageTarget(assets, in.image));
  }
  // Only a flagged pass binds the clamp sampler. Every other pass keeps whatever sampler the
  // shader already has, which the blur passes depend on after FXAA.
  if (pass.bindsClampSampler) shader.SetSampler("smp", assets.ClampSampler.get());
  shader.SetOutput("gOutputBuffer", postImageTarget(assets, pass.output));
  for (const PostConstant& c : pass.constants) {
    if (c.name) shader.SetConstant(c.name, c.values.data(), c.count * sizeof(float));
  }
  shader.Dispatch();
  // The output and then the inputs are unbound after each dispatch, the inputs in reverse order of
  // binding, so no target stays attached when the next pass binds it in another role.
  shader.SetOutput("gOutputBuffer", nullptr);
  for (auto in = pass.inputs.rbegin(); in != pass.inputs.rend(); ++in) {
    if (in->name) shader.SetTexture(in->name, nullptr);
  }
}

}  // namespace

void runPostChain(ShowAssets& assets, const PostChain& chain) {
  for (const PostPass& pass : chain) runPostPass(assets, pass);
}

// The last pass's output holds the chain's picture: PostTargetA for the main chain and PostTargetB
// for the title chain. An empty chain returns the scene target unchanged.
RenderTarget* postChainResult(const ShowAssets& assets, const PostChain& chain) {
  return chain.empty() ? assets.SceneTarget.get() : postImageTarget(assets, chain.back().output);
}

}  // namespace ruvo
