// A shader reading a texture register with nothing bound gets zero in all four channels, as on
// Direct3D: the post chain releases its inputs after every step, and a pass that reads a
// released slot must see transparent black, not opaque black.
#include "gpu/shader.h"
#include "gpu/states.h"
#include "gpu/texture.h"
#include "gpu_test_support.h"

namespace ruvo::testing {
namespace {

constexpr const char* kReader = R"(
Texture2D texFlat;
Texture3D texVolume;
SamplerState smp;
RWTexture2D<float4> gOutputBuffer;
[numthreads(1, 1, 1)]
void main(uint3 id : SV_DispatchThreadID) {
  gOutputBuffer[uint2(0, 0)] = texFlat.Load(int3(0, 0, 0));
  gOutputBuffer[uint2(1, 0)] = texFlat.Load(int3(5, 3, 0));
  gOutputBuffer[uint2(2, 0)] = texFlat.SampleLevel(smp, float2(0.5, 0.5), 0);
  gOutputBuffer[uint2(3, 0)] = texVolume.Load(int4(0, 0, 0, 0));
  gOutputBuffer[uint2(4, 0)] = texVolume.Load(int4(5, 3, 2, 0));
  gOutputBuffer[uint2(5, 0)] = texVolume.SampleLevel(smp, float3(0.5, 0.5, 0.5), 0);
}
)";
constexpr uint32_t kReads = 6;

using UnboundTextureTest = GlTest;

TEST_F(UnboundTextureTest, ReadsGiveTransparentBlack) {
  const float opaque[4] = {0.25f, 0.5f, 0.75f, 1.0f};
  std::vector<float> flatTexels(8 * 8 * 4), volumeTexels(8 * 8 * 8 * 4);
  for (size_t i = 0; i < flatTexels.size(); ++i) flatTexels[i] = opaque[i % 4];
  for (size_t i = 0; i < volumeTexels.size(); ++i) volumeTexels[i] = opaque[i % 4];
  Texture2D flat(gpu());
  ASSERT_TRUE(
      flat.Create(8, 8, GpuFormat::R32G32B32A32Float, TextureFlags::None, flatTexels.data()));
  Texture3D volume(gpu());
  ASSERT_TRUE(volume.Create(8, 8, 8, GpuFormat::R32G32B32A32Float, TextureFlags::None,
                            volumeTexels.data()));
  RenderTarget output(gpu());
  ASSERT_TRUE(output.Create(kReads, 1, GpuFormat::R32G32B32A32Float, TextureFlags::UnorderedAccess,
                            nullptr));
  ComputeShader reader(gpu());
  ASSERT_TRUE(reader.Compile(kReader, -1, "main"));
  reader.SetOutput("gOutputBuffer", &output);

  auto readAll = [&] {
    const float nonsense[4] = {9, 9, 9, 9};
    output.ClearUnorderedAccessView(nonsense);
    reader.Dispatch();
    return readBack<float>(output.GetResource(), 0, kReads * 4);
  };
  // Never bound, then bound (the reads see the textures), then released again.
  const std::vector<float> neverBound = readAll();
  reader.SetTexture("texFlat", &flat);
  reader.SetTexture("texVolume", &volume);
  const std::vector<float> bound = readAll();
  reader.SetTexture("texVolume", nullptr);
  reader.SetTexture("texFlat", nullptr);
  const std::vector<float> released = readAll();

  const char* what[kReads] = {"2D Load", "2D Load far", "2D SampleLevel",
                              "3D Load", "3D Load far", "3D SampleLevel"};
  for (uint32_t read = 0; read < kReads; ++read) {
    for (uint32_t c = 0; c < 4; ++c) {
      EXPECT_EQ(neverBound[read * 4 + c], 0.0f) << what[read] << " never bound, channel " << c;
      EXPECT_EQ(released[read * 4 + c], 0.0f) << what[read] << " released, channel " << c;
    }
  }
  // The far loads fall outside the bound textures and read zero there too.
  for (uint32_t read : {0u, 2u, 3u, 5u}) {
    for (uint32_t c = 0; c < 4; ++c) {
      EXPECT_FLOAT_EQ(bound[read * 4 + c], opaque[c]) << what[read] << " bound, channel " << c;
    }
  }
}

}  // namespace
}  // namespace ruvo::testing
