// Texture family on the OpenGL backend: views per flag, uploads at the driver's pitch, clears,
// failure leaving empty objects.
#include "gpu/texture.h"

#include "gpu_test_support.h"

namespace ruvo::testing {
namespace {

// Formats are probed by raw value at the edges of each run of equal sizes. For example, 1 and 4
// both give 16 while 5 and 8 give 12, and a value past the table, such as 100, gives 0.
TEST(FormatByteSize, MatchesTheTable) {
  struct Case {
    uint32_t format;
    uint32_t bytes;
  };
  const Case cases[] = {{0, 0},  {1, 16}, {4, 16}, {5, 12}, {8, 12}, {9, 0},  {10, 0},
                        {14, 0}, {15, 8}, {18, 8}, {19, 0}, {26, 0}, {27, 4}, {28, 4},
                        {29, 4}, {32, 4}, {33, 0}, {39, 4}, {40, 0}, {41, 4}, {43, 4},
                        {44, 0}, {45, 0}, {46, 0}, {57, 0}, {100, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(FormatByteSize(static_cast<GpuFormat>(c.format)), c.bytes) << c.format;
  }
}

using TextureTest = GlTest;

// Which of the three views a texture is expected to expose after Create.
struct Views {
  bool shaderResource, renderTarget, unorderedAccess;
};

// Only whether each view is null is checked, and the label names the flag case on failure.
void expectViews(Texture& texture, Views expected, const char* what) {
  EXPECT_EQ(texture.GetShaderResourceView() != nullptr, expected.shaderResource) << what;
  EXPECT_EQ(texture.GetRenderTargetView() != nullptr, expected.renderTarget) << what;
  EXPECT_EQ(texture.GetUnorderedAccessView() != nullptr, expected.unorderedAccess) << what;
}

// For each flag set, three kinds of texture are compared. A plain 2D texture always has a
// shader-resource view and gains the other views only from the flags. A render target always has
// its render-target view. A volume never has a render-target view, even with the RenderTarget
// flag.
TEST_F(TextureTest, ViewsFollowTheFlags) {
  struct Case {
    const char* what;
    TextureFlags flags;
    Views texture2D, renderTarget, volume;
  };
  const Case cases[] = {
      {"none", TextureFlags::None, {true, false, false}, {true, true, false}, {true, false, false}},
      {"render target",
       TextureFlags::RenderTarget,
       {true, true, false},
       {true, true, false},
       {true, false, false}},
      {"unordered",
       TextureFlags::UnorderedAccess,
       {true, false, true},
       {true, true, true},
       {true, false, true}},
      {"both",
       TextureFlags::RenderTarget | TextureFlags::UnorderedAccess,
       {true, true, true},
       {true, true, true},
       {true, false, true}},
      {"dynamic",
       TextureFlags::Dynamic,
       {true, false, false},
       {false, false, false},
       {true, false, false}},
  };
  for (const Case& c : cases) {
    Texture2D plain(gpu());
    // The result is not asserted because the dynamic render-target case fails on purpose, and the
    // views alone show what was made.
    plain.Create(4, 4, GpuFormat::R8G8B8A8Unorm, c.flags, nullptr);
    expectViews(plain, c.texture2D, c.what);
    // A dynamic render target is refused, as on Direct3D, and keeps no views.
    RenderTarget target(gpu());
    target.Create(4, 4, GpuFormat::R32G32B32A32Float, c.flags, nullptr);
    expectViews(target, c.renderTarget, c.what);
    Texture3D volume(gpu());
    volume.Create(4, 4, 4, GpuFormat::R8G8B8A8Unorm, c.flags, nullptr);
    expectViews(volume, c.volume, c.what);
    // A 2D texture reports a depth of 1, while the volume reports the depth it was created with.
    EXPECT_EQ(volume.GetDepth(), 4u);
    EXPECT_EQ(plain.GetDepth(), 1u);
  }
}

TEST_F(TextureTest, DepthBufferIsReadableOnlyWhenAsked) {
  DepthBuffer plain(gpu()), readable(gpu());
  // The format argument does not decide the stored format: readable reports R24G8Typeless even
  // though R8G8B8A8Unorm was requested.
  ASSERT_TRUE(plain.Create(8, 4, GpuFormat::R32G32B32A32Float, TextureFlags::None, nullptr));
  ASSERT_TRUE(readable.Create(8, 4, GpuFormat::R8G8B8A8Unorm,
                              TextureFlags::ShaderReadable | TextureFlags::UnorderedAccess,
                              nullptr));
  EXPECT_NE(plain.GetDepthStencilView(), nullptr);
  EXPECT_EQ(plain.GetShaderResourceView(), nullptr);
  EXPECT_NE(readable.GetShaderResourceView(), nullptr);
  EXPECT_EQ(readable.GetUnorderedAccessView(), nullptr);  // only ShaderReadable is examined
  EXPECT_EQ(readable.GetFormat(), GpuFormat::R24G8Typeless);
  EXPECT_EQ(readable.GetWidth(), 8u);
  EXPECT_EQ(readable.GetDepth(), 1u);
  // 8 x 4 gives 32 depth values, all read back as floats and each expected within 1e-6 of the
  // cleared 0.25.
  readable.ClearDepth(0.25f);
  const auto depth = readBack<float>(readable.GetResource(), 0, 8 * 4);
  for (float value : depth) EXPECT_NEAR(value, 0.25f, 1e-6);
}

// Rows arrive at the caller's tight pitch and are copied at the driver's padded pitch.
TEST_F(TextureTest, DynamicUploadHonoursRowPitch) {
  // Each row is 5 * 4 = 20 bytes at the tight pitch, and the driver's pitch must be larger for the
  // padding to be tested.
  constexpr uint32_t kWidth = 5, kHeight = 3;
  Texture2D texture(gpu());
  ASSERT_TRUE(
      texture.Create(kWidth, kHeight, GpuFormat::R8G8B8A8Unorm, TextureFlags::Dynamic, nullptr));
  MappedSubresource mapped;
  ASSERT_TRUE(context()->Map(texture.GetResource(), &mapped));
  EXPECT_GT(mapped.rowPitch, kWidth * 4);  // the case this test is about
  // The texture is mapped only to read the pitch, then unmapped before Upload maps it again.
  context()->Unmap(texture.GetResource());

  std::vector<uint8_t> texels(kWidth * kHeight * 4);
  // i * 7 + 1 wraps modulo 256, so the rows differ from each other. A copy at the wrong pitch
  // would shift rows 1 and 2 and change the readback.
  for (size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<uint8_t>(i * 7 + 1);
  texture.Upload(texels.data());
  EXPECT_EQ(readBack<uint8_t>(texture.GetResource(), 0, texels.size()), texels);

  for (auto& t : texels) t = static_cast<uint8_t>(255 - t);
  texture.Upload(texels.data());  // a second frame's upload replaces the first
  EXPECT_EQ(readBack<uint8_t>(texture.GetResource(), 0, texels.size()), texels);
}

TEST_F(TextureTest, UploadToStaticTextureChangesNothing) {
  const float initial[2 * 2] = {1, 2, 3, 4};
  const float other[2 * 2] = {9, 9, 9, 9};
  Texture2D texture(gpu());
  ASSERT_TRUE(texture.Create(2, 2, GpuFormat::R32Float, TextureFlags::None, initial));
  // Without the Dynamic flag, Upload leaves the creation texels in place.
  texture.Upload(other);
  const auto texels = readBack<float>(texture.GetResource(), 0, 4);
  EXPECT_EQ(texels, std::vector<float>(initial, initial + 4));
}

TEST_F(TextureTest, VolumeCreatedWithTexelsHasAFullMipChain) {
  std::vector<uint8_t> texels(4 * 2 * 2 * 4);
  for (size_t i = 0; i < texels.size(); i += 4) {
    // The first 32 bytes are the z = 0 slice of 4 x 2 texels. Red is 0 there and 200 in the second
    // slice, and alpha is 255 throughout.
    texels[i] = static_cast<uint8_t>(i < texels.size() / 2 ? 0 : 200);  // z = 0 dark, z = 1 bright
    texels[i + 3] = 255;
  }
  Texture3D volume(gpu());
  ASSERT_TRUE(
      volume.Create(4, 2, 2, GpuFormat::R8G8B8A8Unorm, TextureFlags::RenderTarget, texels.data()));
  EXPECT_EQ(readBack<uint8_t>(volume.GetResource(), 0, texels.size()), texels);
  volume.GenerateMips();
  // 4x2x2 -> 2x1x1 -> 1x1x1: every lower texel averages both slices.
  const auto level1 = readBack<uint8_t>(volume.GetResource(), 1, 2 * 4);
  EXPECT_NEAR(level1[0], 100, 1);
  const auto level2 = readBack<uint8_t>(volume.GetResource(), 2, 4);
  EXPECT_NEAR(level2[0], 100, 1);
  uint8_t none[4];
  EXPECT_FALSE(context()->ReadBack(volume.GetResource(), 3, none, 4));  // no fourth level
}

TEST_F(TextureTest, ClearsReachEveryTexel) {
  RenderTarget target(gpu());
  ASSERT_TRUE(
      target.Create(3, 2, GpuFormat::R32G32B32A32Float, TextureFlags::UnorderedAccess, nullptr));
  const float color[4] = {0.1f, 0.2f, 0.3f, 0.4f};
  target.ClearColor(color);
  // 3 x 2 texels of four floats give 24 values, and i % 4 picks the channel each value should
  // match.
  for (size_t i = 0; const float value : readBack<float>(target.GetResource(), 0, 3 * 2 * 4)) {
    EXPECT_FLOAT_EQ(value, color[i++ % 4]);
  }
  const float values[4] = {5, 6, 7, 8};
  target.ClearUnorderedAccessView(values);
  for (size_t i = 0; const float value : readBack<float>(target.GetResource(), 0, 3 * 2 * 4)) {
    EXPECT_FLOAT_EQ(value, values[i++ % 4]);
  }
  // Without an unordered-access view the clear does nothing.
  RenderTarget plain(gpu());
  ASSERT_TRUE(plain.Create(1, 1, GpuFormat::R32G32B32A32Float, TextureFlags::None, nullptr));
  plain.ClearColor(color);
  plain.ClearUnorderedAccessView(values);
  // plain has no unordered-access view, so the color clear's 0.1 survives the second clear.
  EXPECT_FLOAT_EQ(readBack<float>(plain.GetResource(), 0, 4)[0], 0.1f);
}

TEST_F(TextureTest, FailedCreateLeavesAnEmptyObjectThatIsSafeToUse) {
  struct Case {
    const char* what;
    uint32_t width, height;
    GpuFormat format;
    TextureFlags flags;
  };
  // The cases are zero width, an unknown format, a dynamic render target and an sRGB format with
  // unordered access.
  const Case cases[] = {
      {"zero size", 0, 4, GpuFormat::R8G8B8A8Unorm, TextureFlags::None},
      {"unknown format", 4, 4, GpuFormat::Unknown, TextureFlags::None},
      {"dynamic render target", 4, 4, GpuFormat::R8G8B8A8Unorm,
       TextureFlags::Dynamic | TextureFlags::RenderTarget},
      {"sRGB unordered access", 4, 4, GpuFormat::R8G8B8A8UnormSrgb, TextureFlags::UnorderedAccess},
  };
  const float values[4] = {1, 1, 1, 1};
  for (const Case& c : cases) {
    RenderTarget target(gpu());
    EXPECT_FALSE(target.Create(c.width, c.height, c.format, c.flags, nullptr)) << c.what;
    EXPECT_EQ(target.GetUnorderedAccessView(), nullptr) << c.what;
    EXPECT_EQ(target.GetRenderTargetView(), nullptr) << c.what;
    // These calls run on the empty object after the failed Create, and the test expects each of
    // them to return.
    target.ClearColor(values);
    target.ClearUnorderedAccessView(values);
    target.Upload(values);
    target.BindAsTarget(nullptr);
  }
  // A format without a byte size has a pitch of 0: usable only without texels.
  Texture2D halfFloat(gpu()), halfFloatWithTexels(gpu());
  // Without texels no pitch is needed, so Create succeeds; with texels the same format is refused.
  EXPECT_TRUE(halfFloat.Create(2, 2, GpuFormat::R16G16B16A16Float, TextureFlags::None, nullptr));
  const uint16_t texels[16] = {};
  EXPECT_FALSE(
      halfFloatWithTexels.Create(2, 2, GpuFormat::R16G16B16A16Float, TextureFlags::None, texels));
  device->BindBackBuffer(nullptr);
}

TEST_F(TextureTest, SecondCreateIsRefused) {
  Texture2D texture(gpu());
  ASSERT_TRUE(texture.Create(2, 2, GpuFormat::R8G8B8A8Unorm, TextureFlags::None, nullptr));
  GpuView* first = texture.GetShaderResourceView();
  // The second Create is refused outright: the first view stays in place and the width stays 2.
  EXPECT_FALSE(texture.Create(4, 4, GpuFormat::R8G8B8A8Unorm, TextureFlags::None, nullptr));
  EXPECT_EQ(texture.GetShaderResourceView(), first);
  EXPECT_EQ(texture.GetWidth(), 2u);
}

}  // namespace
}  // namespace ruvo::testing
