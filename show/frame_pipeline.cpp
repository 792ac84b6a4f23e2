#include "show/frame_pipeline.h"

#include <algorithm>

#include "shell/graphics_device.h"
#include "show/post_chain.h"

namespace ruvo {
namespace {

constexpr float kOpaqueBlack[4] = {0.0f, 0.0f, 0.0f, 1.0f};
constexpr float kClearVolume[4] = {0.0f, 0.0f, 0.0f, 0.0f};

const float* values(const Matrix4& m) { return &m.m[0][0]; }
const float* values(const Vec3& v) { return &v.x; }
const float* values(const Vec4& v) { return &v.x; }
const float* values(const Vec2& v) { return &v.x; }

// The picture stretched over the letterbox rectangle with the sampler the blit's register holds.
// The full-screen quad must be bound.
void blit(ShowAssets& assets, Texture* picture, float alpha, const BlitSizes& sizes) {
  ShaderProgram& program = *assets.Program(ShowShader::BlitProgram);
  const float sizePair[2] = {sizes.x, sizes.y};
  program.SetTexture("texInput", picture);
  program.SetFloat("fBlend", alpha);
  program.SetFloat2("v2Sizes", sizePair);
  program.Apply();
  assets.FullscreenQuad->Draw();
}

// Back to opaque output, the blit's register cleared for the next frame's first pass.
void finishOutput(ShowAssets& assets) {
  assets.OpaqueBlend->Bind();
  ShaderProgram& blit = *assets.Program(ShowShader::BlitProgram);
  blit.SetSampler("smp", nullptr);
  blit.SetTexture("texInput", nullptr);
}

void setVoxelBox(ShaderProgram& program) {
  program.SetFloat3("v3VoxelMin", values(kTimelineVectors.voxelMin));
  program.SetFloat3("v3VoxelMax", values(kTimelineVectors.voxelMax));
  program.SetFloat3("v3VoxelResolution", values(kTimelineVectors.voxelResolution));
}

void setCamera(ShaderProgram& program, const CameraMatrices& camera) {
  program.SetMatrix("matView", values(camera.view));
  program.SetMatrix("matProjection", values(camera.projection));
}

}  // namespace

BlitSizes blitSizesFor(int32_t renderWidth, int32_t renderHeight, uint32_t backBufferWidth,
                       uint32_t backBufferHeight) {
  return {static_cast<float>(static_cast<double>(renderWidth) / backBufferWidth),
          static_cast<float>(static_cast<double>(renderHeight) / backBufferHeight)};
}

void uploadRetroPicture(ShowAssets& assets, const FrameValues& frame) {
  uint32_t* pixels = assets.RetroPixels.data();
  if (frame.ms == 0) {
    std::fill(assets.RetroPixels.begin(), assets.RetroPixels.end(), 0u);
  } else {
    assets.RetroScreen.Render(pixels, frame.ms);
  }
  assets.RetroScreenTexture->Upload(pixels);
}

// Rasterised with the viewport in force (the back buffer's, left by the previous frame or by
// the static voxelisation): denser than the 128 x 128 grid, so every voxel is reached.
void voxelizeMovingObjects(ShowAssets& assets, const FrameValues& frame) {
  GpuContext* context = assets.Context;
  assets.DynamicVoxels->ClearUnorderedAccessView(kClearVolume);
  GpuView* volume = assets.DynamicVoxels->GetUnorderedAccessView();
  context->SetRenderTargetsAndUnorderedAccessViews(0, nullptr, nullptr, 0, 1, &volume);
  assets.NoCullRaster->Bind();

  const Matrix4 projection = voxelProjection();
  ShaderProgram& solid = *assets.Program(ShowShader::VoxelizeProgram);
  solid.SetMatrix("matProjection", values(projection));
  solid.SetFloat3("v3VoxelResolution", values(kTimelineVectors.voxelResolution));
  assets.MovingObjectGeometry->Bind();
  for (const ObjectPlacement& object : frame.objects) {
    solid.SetMatrix("matWorld", values(object.world));
    solid.Apply();
    assets.MovingObjectGeometry->Draw();
  }

  // Only the small screen lights the volume; the large one stays out of it.
  const Matrix4 screen = screenWorld(1);
  ShaderProgram& textured = *assets.Program(ShowShader::VoxelizeTexturedProgram);
  textured.SetMatrix("matProjection", values(projection));
  textured.SetFloat3("v3VoxelResolution", values(kTimelineVectors.voxelResolution));
  textured.SetSampler("smp", assets.PointSampler.get());
  textured.SetTexture("texInput", assets.RetroScreenTexture.get());
  textured.SetMatrix("matWorld", values(screen));
  textured.Apply();
  assets.ScreenQuad->Bind();
  assets.ScreenQuad->Draw();

  assets.DefaultRaster->Bind();
  context->SetRenderTargetsAndUnorderedAccessViews(0, nullptr, nullptr, 0, 0, nullptr);
}

// The merge binds no sampler: it reads through the compute stage's first sampler register (the
// clamping sampler of the last FXAA pass, or the device default, which filters the same way).
void mergeVoxels(ShowAssets& assets) {
  ComputeShader& merge = *assets.Compute(ShowShader::VoxelMergeShader);
  merge.SetTexture("gInput1", assets.StaticVoxels.get());
  merge.SetTexture("gInput2", assets.DynamicVoxels.get());
  merge.SetOutput("gOutputBuffer", assets.CombinedVoxels.get());
  merge.Dispatch();
  merge.SetOutput("gOutputBuffer", nullptr);
  merge.SetTexture("gInput2", nullptr);
  merge.SetTexture("gInput1", nullptr);
  assets.CombinedVoxels->GenerateMips();
}

namespace {

// What the lit meshes' vertex stage and normal map read that stays the same for a frame.
void setLitMeshValues(ShaderProgram& lit, ShowAssets& assets, const CameraMatrices& camera) {
  lit.SetMatrix("matView", values(camera.view));
  lit.SetMatrix("matProjection", values(camera.projection));
  lit.SetSampler("smpWrap", assets.WrapSampler.get());
  lit.SetTexture("texNormalMap", assets.NormalMapTexture.get());
}

// What shading a lit point reads that stays the same for a frame: light, fog and cones.
void setLitShadingValues(ShaderProgram& lit, ShowAssets& assets, const FrameValues& frame) {
  const TimelineVectors& vectors = kTimelineVectors;
  lit.SetFloat3("v3CameraPosition", values(frame.eye));
  lit.SetFloat3("v3LightPosition", values(vectors.lightPosition));
  lit.SetFloat3("v3LightAttenuation", values(vectors.lightAttenuation));
  setVoxelBox(lit);
  lit.SetFloat("fStepCount", kTimeline.stepCount);
  lit.SetFloat("fStepSize", kTimeline.stepSize);
  lit.SetFloat("fStepSizeIncrease", kTimeline.stepSizeIncrease);
  lit.SetFloat4("v4FogColor", values(vectors.fogColor));
  lit.SetFloat2("v2FogDistance", values(vectors.fogDistance));
  lit.SetSampler("smpWrap", assets.WrapSampler.get());
  lit.SetSampler("smpClamp", assets.ClampSampler.get());
  lit.SetTexture("texVoxel", assets.CombinedVoxels.get());
  lit.SetFloat3("v3VoxelSampleOffset", values(vectors.voxelSampleOffset));
}

// The static scene, then the moving object at each placement; `apply` sets the stages before
// every draw. The moving objects reflect more blurred and more faintly.
void drawLitMeshes(ShaderProgram& lit, ShowAssets& assets, const FrameValues& frame) {
  const TimelineTable& table = kTimeline;
  const Matrix4 identity = identityMatrix();
  lit.SetMatrix("matWorld", values(identity));
  lit.SetFloat("fRoughness", table.sceneRoughness);
  lit.SetFloat("fMaxMip", table.sceneMaxMip);
  lit.SetFloat("fReflectionStrength", table.sceneReflectionStrength);
  lit.Apply();
  assets.StaticSceneGeometry->Bind();
  assets.StaticSceneGeometry->Draw();

  lit.SetFloat("fRoughness", table.objectRoughness);
  lit.SetFloat("fMaxMip", table.objectMaxMip);
  lit.SetFloat("fReflectionStrength", table.objectReflectionStrength);
  assets.MovingObjectGeometry->Bind();
  for (const ObjectPlacement& object : frame.objects) {
    lit.SetMatrix("matWorld", values(object.world));
    lit.Apply();
    assets.MovingObjectGeometry->Draw();
  }
}

// LitSurfaceProgram's draws into the surface targets, with the scene's depth. Only the material
// target is cleared: its coverage flag says where the others hold this frame's surface.
void drawLitSurface(ShowAssets& assets, const FrameValues& frame, const CameraMatrices& camera) {
  assets.SceneTarget->BindAsTarget(assets.SceneDepth.get());  // for its viewport
  assets.OpaqueBlend->Bind();                                 // every output is data, never blended
  const float nothing[4] = {0, 0, 0, 0};
  assets.LitSurface[kLitSurfaceMaterial]->ClearColor(nothing);
  GpuView* targets[kLitSurfaceTargets];
  for (uint32_t i = 0; i < kLitSurfaceTargets; ++i) {
    targets[i] = assets.LitSurface[i]->GetRenderTargetView();
  }
  assets.Context->SetRenderTargets(kLitSurfaceTargets, targets,
                                   assets.SceneDepth->GetDepthStencilView());
  ShaderProgram& surface = *assets.Program(ShowShader::LitSurfaceProgram);
  setLitMeshValues(surface, assets, camera);
  drawLitMeshes(surface, assets, frame);
  surface.SetTexture("texNormalMap", nullptr);
}

// LitShadeProgram over the whole scene target: each pixel the surface pass wrote, shaded once.
void shadeLitSurface(ShowAssets& assets, const FrameValues& frame) {
  assets.SceneTarget->BindAsTarget(nullptr);
  ShaderProgram& shade = *assets.Program(ShowShader::LitShadeProgram);
  setLitShadingValues(shade, assets, frame);
  for (uint32_t i = 0; i < kLitSurfaceTargets; ++i) {
    shade.SetTexture(kLitSurfaceSlots[i].texture, assets.LitSurface[i].get());
  }
  shade.Apply();
  assets.FullscreenQuad->Bind();
  assets.FullscreenQuad->Draw();
  for (const LitSurfaceSlot& slot : kLitSurfaceSlots) shade.SetTexture(slot.texture, nullptr);
  shade.SetTexture("texVoxel", nullptr);
  // Unbinds the surface textures before they are targets again in the next frame.
  shade.Apply();
}

}  // namespace

void drawLitScene(ShowAssets& assets, const FrameValues& frame, const CameraMatrices& camera,
                  bool shadeEachPixelOnce) {
  assets.SceneDepth->ClearDepth(1.0f);
  assets.SceneTarget->BindAsTarget(assets.SceneDepth.get());
  assets.SceneTarget->ClearColor(values(kTimelineVectors.fogColor));
  if (shadeEachPixelOnce) {
    drawLitSurface(assets, frame, camera);
    shadeLitSurface(assets, frame);
    // The later passes draw over the scene with its depth, as after the plain way.
    assets.SceneTarget->BindAsTarget(assets.SceneDepth.get());
    return;
  }
  ShaderProgram& lit = *assets.Program(ShowShader::LitProgram);
  setLitShadingValues(lit, assets, frame);
  setLitMeshValues(lit, assets, camera);
  drawLitMeshes(lit, assets, frame);
  lit.SetTexture("texVoxel", nullptr);
  lit.SetTexture("texNormalMap", nullptr);
}

// Screen quads are mirrored in y (their scale is negative), hence no culling; depth stays on.
void drawScreens(ShowAssets& assets, const CameraMatrices& camera) {
  ShaderProgram& screens = *assets.Program(ShowShader::ScreenProgram);
  setCamera(screens, camera);
  screens.SetTexture("texInput", assets.RetroScreenTexture.get());
  screens.SetSampler("smp", assets.PointSampler.get());
  screens.SetFloat("fBrightnessCompensation", kTimeline.brightnessCompensation);
  assets.NoCullRaster->Bind();
  assets.ScreenQuad->Bind();
  for (int screen = 0; screen < 2; ++screen) {
    const Matrix4 world = screenWorld(screen);
    screens.SetMatrix("matWorld", values(world));
    screens.Apply();
    assets.ScreenQuad->Draw();
  }
}

// The cloud program binds no sampler: its register still holds the screens' point sampler, so
// the depth is read unfiltered.
void drawClouds(ShowAssets& assets, const CameraMatrices& camera) {
  const TimelineTable& table = kTimeline;
  assets.DefaultRaster->Bind();
  assets.AlphaBlend->Bind();
  assets.SceneTarget->BindAsTarget(nullptr);
  ShaderProgram& clouds = *assets.Program(ShowShader::CloudProgram);
  setCamera(clouds, camera);
  clouds.SetMatrix("matInvView", values(camera.inverseView));
  clouds.SetMatrix("matInvProjection", values(camera.inverseProjection));
  clouds.SetTexture("texDepth", assets.SceneDepth.get());
  clouds.SetFloat("fCloudStepCount", table.cloudStepCount);
  clouds.SetFloat("fCloudScale", table.cloudScale);
  clouds.SetFloat("fCloudinessThreshold", table.cloudinessThreshold);
  clouds.SetFloat("fCloudEdgeSharpness", table.cloudEdgeSharpness);
  clouds.SetFloat2("fCloudPlanes", values(kTimelineVectors.cloudPlanes));
  clouds.SetFloat("fCloudBrightness", table.cloudBrightness);
  clouds.SetFloat("fCloudNoisiness", table.cloudNoisiness);
  clouds.Apply();
  assets.FullscreenQuad->Bind();
  assets.FullscreenQuad->Draw();
  clouds.SetTexture("texDepth", nullptr);
}

void runMainChain(ShowAssets& assets, GraphicsDevice& device, const FrameValues& frame,
                  const BlitSizes& sizes) {
  assets.OpaqueBlend->Bind();
  device.BindBackBuffer(nullptr);
  runPostChain(assets, mainPostChain());
  // The blit's sampler register still holds the screens' point sampler.
  assets.FullscreenQuad->Bind();
  blit(assets, postChainResult(assets, mainPostChain()), 1.0f, sizes);
  // The retro picture over the scene, with hard pixel edges, fading out between 5 and 7 s.
  assets.AlphaBlend->Bind();
  assets.Program(ShowShader::BlitProgram)->SetSampler("smp", assets.PointSampler.get());
  blit(assets, assets.RetroScreenTexture.get(), frame.overlayAlpha, sizes);
  finishOutput(assets);
}

bool overlayHidesScene(const FrameValues& frame) { return frame.overlayAlpha >= 1.0f; }

// With the overlay at alpha 1 the blend keeps none of what lies under it, and the scene only ever
// reaches the letterbox rectangle the overlay covers: the frame is the picture alone.
void drawOverlayOnly(ShowAssets& assets, GraphicsDevice& device, const FrameValues& frame,
                     const BlitSizes& sizes) {
  device.BindBackBuffer(nullptr);
  assets.DefaultRaster->Bind();
  assets.FullscreenQuad->Bind();
  assets.AlphaBlend->Bind();
  assets.Program(ShowShader::BlitProgram)->SetSampler("smp", assets.PointSampler.get());
  blit(assets, assets.RetroScreenTexture.get(), frame.overlayAlpha, sizes);
  finishOutput(assets);
}

void drawTitle(ShowAssets& assets, const FrameValues& frame, const BlitSizes& sizes) {
  assets.SceneTarget->BindAsTarget(nullptr);
  assets.SceneTarget->ClearColor(kOpaqueBlack);
  ShaderProgram& title = *assets.Program(ShowShader::TitleProgram);
  const float aspect[2] = {
      static_cast<float>(static_cast<double>(assets.RenderWidth) / assets.RenderHeight), 8.0f};
  const float sizePair[2] = {sizes.x, sizes.y};
  title.SetSampler("smp", assets.ClampSampler.get());
  title.SetTexture("texInput", assets.TitleTexture.get());
  title.SetFloat("fFade", frame.titleFade);
  title.SetFloat("fScale", frame.titleZoom);
  title.SetFloat2("v2Aspect", aspect);
  title.SetFloat2("v2Sizes", sizePair);
  title.Apply();
  // The quad is made on the blit's vertex shader; the title program takes the same input.
  assets.FullscreenQuad->Bind();
  assets.FullscreenQuad->Draw();
}

void runTitleChain(ShowAssets& assets, GraphicsDevice& device, const BlitSizes& sizes) {
  device.BindBackBuffer(nullptr);
  runPostChain(assets, titlePostChain());
  // The blit's sampler register holds the title's clamping sampler: a filtered copy.
  assets.FullscreenQuad->Bind();
  blit(assets, postChainResult(assets, titlePostChain()), 1.0f, sizes);
  finishOutput(assets);
}

FramePipeline::FramePipeline(ShowAssets& assets, GraphicsDevice& device,
                             const FramePathOptions& options)
    : assets_(assets), device_(device), options_(options) {}

void FramePipeline::DrawFrame(uint32_t ms) {
  const FrameValues frame = frameValuesAt(ms);
  device_.BeginFrame(kOpaqueBlack);
  if (frame.title) {
    TitleBranch(frame);
  } else {
    MainBranch(frame);
  }
  device_.Present();
}

void FramePipeline::MainBranch(const FrameValues& frame) {
  const float aspect =
      static_cast<float>(static_cast<double>(assets_.RenderWidth) / assets_.RenderHeight);
  const CameraMatrices camera = cameraMatrices(frame, aspect);
  const BlitSizes sizes = blitSizesFor(assets_.RenderWidth, assets_.RenderHeight,
                                       device_.GetWidth(), device_.GetHeight());
  uploadRetroPicture(assets_, frame);
  if (options_.skipHiddenScene && overlayHidesScene(frame)) {
    drawOverlayOnly(assets_, device_, frame, sizes);
    return;
  }
  voxelizeMovingObjects(assets_, frame);
  mergeVoxels(assets_);
  drawLitScene(assets_, frame, camera, options_.shadeEachPixelOnce);
  drawScreens(assets_, camera);
  drawClouds(assets_, camera);
  runMainChain(assets_, device_, frame, sizes);
}

void FramePipeline::TitleBranch(const FrameValues& frame) {
  if (!titleSizesKept_) {
    titleSizes_ = blitSizesFor(assets_.RenderWidth, assets_.RenderHeight, device_.GetWidth(),
                               device_.GetHeight());
    titleSizesKept_ = true;
  }
  drawTitle(assets_, frame, titleSizes_);
  runTitleChain(assets_, device_, titleSizes_);
}

}  // namespace ruvo
