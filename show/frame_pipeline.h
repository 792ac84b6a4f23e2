// What one frame of the show draws, from the show time alone.
//
// Up to and including t = 24 a scene frame: the retro picture is drawn and uploaded, the moving
// objects and the small in-scene screen are voxelised and merged with the static volume, the lit
// scene is drawn with reflections cone-traced through that volume, then the two in-scene screens
// and the clouds; the main post chain (anti-aliasing, three-level glow, sharpening), the blit into
// the letterbox and the fading overlay of the retro picture follow. After 24 s a title frame: the
// title line, the title chain (glow with a cyan tint) and the blit.
//
// Several passes deliberately sample with whatever an earlier pass left in a sampler register
// (the clouds and the main blit inherit the point sampler of the screens, the title blit the
// clamping sampler of the title pass, the merge and the blur passes the one of the last FXAA
// pass). The passes below keep exactly those bindings, since they decide how each of them
// filters. The post chains themselves are tables of passes: show/post_chain.h.
#pragma once

#include <cstdint>

#include "show/show_assets.h"
#include "show/timeline.h"

namespace ruvo {

class GraphicsDevice;

// The letterbox rectangle in the back buffer, in the blit's terms: the share of the back buffer's
// width and height that the offscreen picture covers, centred.
struct BlitSizes {
  float x, y;
};
BlitSizes blitSizesFor(int32_t renderWidth, int32_t renderHeight, uint32_t backBufferWidth,
                       uint32_t backBufferHeight);

// The passes, in frame order; each runs on the assets' context with the frame's values.
void uploadRetroPicture(ShowAssets& assets, const FrameValues& values);
void voxelizeMovingObjects(ShowAssets& assets, const FrameValues& values);
void mergeVoxels(ShowAssets& assets);
// With `shadeEachPixelOnce` the meshes first write each visible point's surface (the fragment a
// plain less-than depth test keeps), and one full-screen pass then shades every such pixel once
// with the lit program's own code; the bytes are the same as shading every fragment drawn.
void drawLitScene(ShowAssets& assets, const FrameValues& values, const CameraMatrices& camera,
                  bool shadeEachPixelOnce = true);
void drawScreens(ShowAssets& assets, const CameraMatrices& camera);
void drawClouds(ShowAssets& assets, const CameraMatrices& camera);
// Ends with the back buffer bound and every post target written; Present is the caller's.
void runMainChain(ShowAssets& assets, GraphicsDevice& device, const FrameValues& values,
                  const BlitSizes& sizes);
// True while the retro picture covers the letterbox opaquely, so nothing of the scene can show.
bool overlayHidesScene(const FrameValues& values);
// The frame of such a time: only the picture blitted over the letterbox.
void drawOverlayOnly(ShowAssets& assets, GraphicsDevice& device, const FrameValues& values,
                     const BlitSizes& sizes);
void drawTitle(ShowAssets& assets, const FrameValues& values, const BlitSizes& sizes);
void runTitleChain(ShowAssets& assets, GraphicsDevice& device, const BlitSizes& sizes);

// Ways of drawing a frame that cost less and give the same bytes. Turning them off draws the
// frame the plain way, which the tests compare against.
struct FramePathOptions {
  bool shadeEachPixelOnce = true;  // the lit scene's surface and shade passes (drawLitScene)
  bool skipHiddenScene = true;     // only the overlay while it hides the scene
};

// The frame entry shared by the show's window and the capture tool.
class FramePipeline {
 public:
  FramePipeline(ShowAssets& assets, GraphicsDevice& device, const FramePathOptions& options = {});

  // Clears the back buffer (handling at most one window event), draws the frame the show shows
  // when the music clock reads `ms`, and presents it. The caller decides when the show has ended.
  void DrawFrame(uint32_t ms);

  void MainBranch(const FrameValues& values);
  void TitleBranch(const FrameValues& values);

 private:
  ShowAssets& assets_;
  GraphicsDevice& device_;
  FramePathOptions options_;
  bool titleSizesKept_ = false;
  BlitSizes titleSizes_ = {0.0f, 0.0f};  // computed on the first title frame, then kept
};

}  // namespace ruvo
