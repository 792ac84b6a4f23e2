// Shared set-up for running the show's programs headless: compiling them from the embedded
// texts, float images and volumes with CPU filtering references, and the samplers the show uses.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "gpu/gpu_test_support.h"
#include "gpu/shader.h"
#include "gpu/states.h"
#include "gpu/texture.h"
#include "show/show_shaders.h"

namespace ruvo::testing {

// Channel index 0 to 3 reads r, g, b, a in that order, which lets tests loop over channels with
// one integer.
struct Rgba {
  float r, g, b, a;
  float operator[](int c) const { return (&r)[c]; }
};

// RGBA float texels, rows top first.
struct Image {
  uint32_t width = 0, height = 0;
  // Four floats per texel in r, g, b, a order, rows packed one after another with no padding.
  std::vector<float> texels;

  Image() = default;
  // Every channel starts at zero; the size is computed in size_t so width times height cannot wrap
  // in 32 bits.
  Image(uint32_t w, uint32_t h) : width(w), height(h), texels(size_t{w} * h * 4, 0.0f) {}
  // Texel (x, y) starts at float (y * width + x) * 4: in a 5-wide image, (2, 1) starts at float
  // 28.
  float* at(uint32_t x, uint32_t y) { return &texels[(size_t{y} * width + x) * 4]; }
  const float* at(uint32_t x, uint32_t y) const { return &texels[(size_t{y} * width + x) * 4]; }
  void fill(const Rgba& value) {
    // i % 4 picks the channel, so each texel receives the whole colour.
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = value[static_cast<int>(i % 4)];
  }
};

inline Image randomImage(uint32_t width, uint32_t height, uint32_t seed, float low = 0.0f,
                         float high = 1.0f) {
  Image image(width, height);
  // Seeded, so the same seed always gives the same image; alpha is random too.
  std::mt19937 generator(seed);
  std::uniform_real_distribution<float> value(low, high);
  for (float& texel : image.texels) texel = value(generator);
  return image;
}

// A linear, clamped sample at normalised (u, v), as the show's clamp sampler reads level 0.
inline Rgba bilinear(const Image& image, float u, float v) {
  // Texel centres sit half a texel in: at u = 0 on width 4, x is -0.5, x0 is -1 and fx is 0.5, and
  // both taps clamp to column 0, so reads past the border return the edge texel.
  const float x = u * image.width - 0.5f, y = v * image.height - 0.5f;
  const float x0 = std::floor(x), y0 = std::floor(y);
  const float fx = x - x0, fy = y - y0;
  auto texel = [&](float tx, float ty, int c) {
    const int cx = std::clamp(static_cast<int>(tx), 0, static_cast<int>(image.width) - 1);
    const int cy = std::clamp(static_cast<int>(ty), 0, static_cast<int>(image.height) - 1);
    return image.at(cx, cy)[c];
  };
  float out[4];
  for (int c = 0; c < 4; ++c) {
    const float top = texel(x0, y0, c) * (1 - fx) + texel(x0 + 1, y0, c) * fx;
    const float bottom = texel(x0, y0 + 1, c) * (1 - fx) + texel(x0 + 1, y0 + 1, c) * fx;
    out[c] = top * (1 - fy) + bottom * fy;
  }
  return {out[0], out[1], out[2], out[3]};
}

// The normalised position at which the post-processing shaders read for output texel (x, y).
inline float normalisedPosition(uint32_t index, uint32_t size) {
  // Spreads indices 0 to size-1 over 0 to 1 inclusive, so the first and last texels read exactly
  // at the image edges: size 5, index 2 gives 0.5. The max keeps size 1 from dividing by zero; it
  // then reads at 0.
  return static_cast<float>(index) / static_cast<float>(std::max(size, 2u) - 1);
}

class ShowShaderTest : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    // Without a context the test is skipped and the samplers stay null.
    if (IsSkipped()) return;
    clampSampler = makeSampler(Filter::MinMagMipLinear, AddressMode::Clamp);
    pointSampler = makeSampler(Filter::MinMagMipPoint, AddressMode::Clamp);
    wrapSampler = makeSampler(Filter::MinMagMipLinear, AddressMode::Wrap);
  }

  std::unique_ptr<Sampler> makeSampler(Filter filter, AddressMode address) {
    SamplerDesc desc = defaultSamplerDesc();
    desc.filter = filter;
    desc.addressU = desc.addressV = desc.addressW = address;
    auto sampler = std::make_unique<Sampler>(gpu());
    // EXPECT rather than ASSERT, so a failed creation is reported but the object is still
    // returned.
    EXPECT_TRUE(sampler->Create(&desc));
    return sampler;
  }

  std::unique_ptr<ComputeShader> compute(ShowShader which) {
    const ShowShaderSource& source = showShaderSource(which);
    auto shader = std::make_unique<ComputeShader>(gpu());
    shader->SetName(source.name);
    // Each compute text is compiled with "main" as its entry point.
    EXPECT_TRUE(shader->Compile(source.text, source.length, "main")) << source.name;
    return shader;
  }

  std::unique_ptr<ShaderProgram> program(ShowShader which) {
    const ShowShaderSource& source = showShaderSource(which);
    auto made = std::make_unique<ShaderProgram>(gpu());
    made->SetName(source.name);
    EXPECT_TRUE(made->Compile(source.text, source.length, source.stages)) << source.name;
    return made;
  }

  std::unique_ptr<Texture2D> texture(const Image& image) {
    auto made = std::make_unique<Texture2D>(gpu());
    EXPECT_TRUE(made->Create(image.width, image.height, GpuFormat::R32G32B32A32Float,
                             TextureFlags::None, image.texels.data()));
    return made;
  }

  // A float target like the show's post-processing targets.
  std::unique_ptr<RenderTarget> target(uint32_t width, uint32_t height) {
    auto made = std::make_unique<RenderTarget>(gpu());
    // Unordered access lets compute shaders write the target; it starts with no data.
    EXPECT_TRUE(made->Create(width, height, GpuFormat::R32G32B32A32Float,
                             TextureFlags::UnorderedAccess, nullptr));
    return made;
  }

  Image read(RenderTarget& target) {
    Image image(target.GetWidth(), target.GetHeight());
    // Reads back width times height times four floats from offset 0, replacing the zeroed buffer.
    image.texels = readBack<float>(target.GetResource(), 0, image.texels.size());
    return image;
  }

  std::unique_ptr<Sampler> clampSampler, pointSampler, wrapSampler;
};

}  // namespace ruvo::testing
