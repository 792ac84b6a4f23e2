// The show's assets made headless on the OpenGL backend: what reaches the GPU, and the volume of
// the static scene after the start-up voxelisation.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "gpu/gpu_test_support.h"
#include "show/run_show.h"
#include "show/show_assets.h"

namespace ruvo::testing {
namespace {

constexpr size_t kVoxelCount =
    static_cast<size_t>(kVoxelResolution) * kVoxelResolution * kVoxelResolution;

class ShowAssetsGl : public GlTest {
 protected:
  static void SetUpTestSuite() {
    runInitialisers(initialiserTable, initialiserTable + initialiserCount);
  }
};

TEST_F(ShowAssetsGl, TexturesHoldTheGeneratedTexelsAndTheSceneFillsItsVolume) {
  // The CPU texels of the same start-up, for comparison.
  StartupContent content;
  RetroScreen screen;
  RunStartupDraws(content, screen);
  screen.FreeBuffers();
  const std::vector<uint32_t> title = RenderTitleTexels();

  ShowAssets assets;
  ShowAssetOptions options;
  options.backBufferWidth = 640;
  options.backBufferHeight = 360;
  assets.Create(gpu(), 640, 360, options);

  EXPECT_EQ(
      readBack<uint32_t>(assets.NormalMapTexture->GetResource(), 0, content.normalMapTexels.size()),
      content.normalMapTexels);
  EXPECT_EQ(readBack<uint32_t>(assets.TitleTexture->GetResource(), 0, title.size()), title);

  const std::vector<uint32_t> voxels =
      readBack<uint32_t>(assets.StaticVoxels->GetResource(), 0, kVoxelCount);
  size_t filled = 0, glowing = 0, halfOpaque = 0;
  for (uint32_t voxel : voxels) {
    const uint32_t alpha = voxel >> 24;
    filled += alpha == 255;
    glowing += alpha == 255 && (voxel & 0x00FFFFFF) != 0;
    halfOpaque += alpha != 0 && alpha != 255;
  }
  // Every written voxel is opaque; the shaft's walls and floors fill a few percent of the box,
  // its neon lines and signs glow.
  std::printf("StaticVoxels at 640 x 360: %zu filled, %zu glowing\n", filled, glowing);
  EXPECT_EQ(halfOpaque, 0u);
  EXPECT_GT(filled, kVoxelCount / 100);
  EXPECT_LT(filled, kVoxelCount / 5);
  EXPECT_GT(glowing, 500u);
  EXPECT_LT(glowing, filled / 2);
  // The volume's other two are left empty until the frames fill them.
  const std::vector<uint32_t> dynamic =
      readBack<uint32_t>(assets.DynamicVoxels->GetResource(), 0, kVoxelCount);
  EXPECT_EQ(std::count(dynamic.begin(), dynamic.end(), 0u), static_cast<long>(kVoxelCount));
}

}  // namespace
}  // namespace ruvo::testing
