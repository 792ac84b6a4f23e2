/*
 * Creates every GPU object the show uses in one fixed order, and releases them in the reverse
 * order. Create makes the full-size targets, compiles the shader table batch by batch through a
 * source lookup, and runs the seeded CPU generation of the normal map, scenes and retro screen. It
 * then uploads these and makes states, blur targets, voxel volumes, quads and lit-surface targets,
 * and finally voxelises the static scene once. Shaders are stored in shaders_ indexed by
 * ShowShader, so Program and Compute return null for any batch not yet compiled. When probing is
 * on, the probe helpers log one line per asset plus a compile tally.
 */
#include "show/show_assets.h"

#include <cstdio>

#include "runtime/probe.h"
#include "runtime/random.h"
#include "runtime/vector_kit.h"
#include "show/show_shaders.h"

namespace ruvo {
namespace {

// Voxel volumes can act both as render targets and as unordered-access views; the voxeliser writes
// StaticVoxels through the latter.
constexpr TextureFlags kVolumeFlags = TextureFlags::RenderTarget | TextureFlags::UnorderedAccess;

void reportPhase(const ShowAssetOptions& options, const char* phase) {
  if (options.phaseDone) options.phaseDone(phase);
}

// A float RGBA target with unordered access and no initial data, so compute passes can write to
// it. The scene, post, blur and lit-surface targets all use this helper.
std::unique_ptr<RenderTarget> makeFloatTarget(GpuContext* context, uint32_t width,
                                              uint32_t height) {
  auto target = std::make_unique<RenderTarget>(context);
  target->Create(width, height, GpuFormat::R32G32B32A32Float, TextureFlags::UnorderedAccess,
                 nullptr);
  return target;
}

// Each volume is a cube with kVoxelResolution texels per side and 8 bits per channel.
std::unique_ptr<Texture3D> makeVolume(GpuContext* context) {
  auto volume = std::make_unique<Texture3D>(context);
  volume->Create(kVoxelResolution, kVoxelResolution, kVoxelResolution, GpuFormat::R8G8B8A8Unorm,
                 kVolumeFlags, nullptr);
  return volume;
}

// Starts from the default description and overrides only the filter and all three address modes.
std::unique_ptr<Sampler> makeSampler(GpuContext* context, Filter filter, AddressMode address) {
  SamplerDesc desc = defaultSamplerDesc();
  desc.filter = filter;
  desc.addressU = desc.addressV = desc.addressW = address;
  auto sampler = std::make_unique<Sampler>(context);
  sampler->Create(&desc);
  return sampler;
}

std::unique_ptr<RasterizerState> makeRaster(GpuContext* context, CullMode cull) {
  RasterizerDesc desc = defaultRasterizerDesc();
  desc.cullMode = cull;
  auto state = std::make_unique<RasterizerState>(context);
  state->Create(&desc);
  return state;
}

// With alphaBlending, both colour and alpha become src times srcAlpha plus dst times one minus
// srcAlpha, so a source alpha of 0.25 keeps 75% of what was already there. Without it, the default
// description is used unchanged.
std::unique_ptr<BlendState> makeBlend(GpuContext* context, bool alphaBlending) {
  BlendDesc desc = defaultBlendDesc();
  if (alphaBlending) {
    RenderTargetBlendDesc& target = desc.renderTarget[0];
    target.blendEnable = true;
    target.srcBlend = target.srcBlendAlpha = Blend::SrcAlpha;
    target.destBlend = target.destBlendAlpha = Blend::InvSrcAlpha;
    target.blendOp = target.blendOpAlpha = BlendOp::Add;
  }
  auto state = std::make_unique<BlendState>(context);
  state->Create(&desc);
  return state;
}

// The quad is made against the program's vertex shader, so that program's batch must be compiled
// first.
template <typename Geometry>
std::unique_ptr<Geometry> makeQuad(GpuContext* context, ShaderProgram& program) {
  auto quad = std::make_unique<Geometry>(context, program.GetVertexShader());
  quad->CreateBuffers();
  return quad;
}

// The mesh must already be built; its buffers are made against the given program's vertex shader.
std::unique_ptr<MeshGeometry> makeMeshGeometry(GpuContext* context, ShaderProgram& program,
                                               Mesh* mesh) {
  auto geometry = std::make_unique<MeshGeometry>(context, program.GetVertexShader());
  geometry->SetMesh(mesh);
  geometry->CreateBuffers();
  return geometry;
}

void reportMissing(const char* name) {
  std::fprintf(stderr, "ruvo: no source for %s; it stays empty\n", name);
}

// A shader compiled from the source the lookup gives; one that fails stays empty (its stages have
// logged why) and everything else goes on.
std::unique_ptr<ShaderProgram> compileProgram(GpuContext* context, const ShowShaderSource& row,
                                              const ShaderSourceText& source) {
  // A program object is returned in every case, so Program does not yield null once its batch is
  // compiled, even when the source is missing or does not compile.
  auto made = std::make_unique<ShaderProgram>(context);
  made->SetName(row.name);
  if (source.text) {
    made->Compile(source.text, source.length, row.stages);
  } else {
    reportMissing(row.name);
  }
  return made;
}

std::unique_ptr<ComputeShader> compileCompute(GpuContext* context, const ShowShaderSource& row,
                                              const ShaderSourceText& source) {
  auto made = std::make_unique<ComputeShader>(context);
  made->SetName(row.name);
  if (source.text) {
    // Compute sources are compiled with main as their entry point.
    made->Compile(source.text, source.length, "main");
  } else {
    reportMissing(row.name);
  }
  return made;
}

// ---- the test build's record of what was made ----

const char* outcome(bool made) { return made ? "created" : "failed"; }

// A program counts as made when every stage named in its own mask has a stage object. Stages
// outside the mask are not checked, so a pixel-and-vertex program with no geometry shader passes.
// The const_cast is there because the stage getters are not const.
bool programMade(const ShaderProgram* program) {
  if (!program) return false;
  const uint32_t mask = program->GetMask();
  auto* self = const_cast<ShaderProgram*>(program);
  return (!(mask & PixelStage) || self->GetPixelShader()->GetStageObject()) &&
         (!(mask & VertexStage) || self->GetVertexShader()->GetStageObject()) &&
         (!(mask & GeometryStage) || self->GetGeometryShader()->GetStageObject());
}

template <typename T>
void probeTexture(const char* name, const std::unique_ptr<T>& texture) {
  // A texture counts as created when it has a shader resource view.
  probeEvent("asset %s: %s", name, outcome(texture && texture->GetShaderResourceView()));
}

template <typename T>
void probeGeometry(const char* name, const std::unique_ptr<T>& geometry) {
  // A geometry counts as created when it has a vertex buffer; otherwise its vertex count is logged
  // as 0.
  const bool made = geometry && geometry->GetVertexBuffer();
  probeEvent("asset %s: %s, %u vertices", name, outcome(made),
             made ? geometry->GetVertexCount() : 0);
}

template <typename T>
void probeState(const char* name, const std::unique_ptr<T>& state) {
  probeEvent("asset %s: %s", name, outcome(state && state->GetState()));
}

// Programs and entry points that compiled, against those the shader list has.
void probeCompileCount(const ShowAssets& a) {
  // A compute row adds one program and one entry point. Any other row adds one program plus one
  // entry point per stage set in row.stages, so a row with pixel and vertex stages adds 1 program
  // and 2 entry points.
  uint32_t programs = 0, programsMade = 0, entries = 0, entriesMade = 0;
  auto countEntry = [&](bool made) {
    ++entries;
    entriesMade += made;
  };
  for (uint32_t i = 0; i < kShowShaderCount; ++i) {
    const auto shader = static_cast<ShowShader>(i);
    const ShowShaderSource& row = showShaderSource(shader);
    ++programs;
    if (row.IsCompute()) {
      const ComputeShader* compute = a.Compute(shader);
      const bool made = compute && compute->GetStageObject();
      programsMade += made;
      countEntry(made);
      continue;
    }
    ShaderProgram* program = a.Program(shader);
    programsMade += programMade(program);
    for (const uint32_t stage : {PixelStage, VertexStage, GeometryStage}) {
      if (!(row.stages & stage)) continue;
      const GpuStageShader* made = nullptr;
      if (program) {
        made = stage == PixelStage    ? program->GetPixelShader()->GetStageObject()
               : stage == VertexStage ? program->GetVertexShader()->GetStageObject()
                                      : program->GetGeometryShader()->GetStageObject();
      }
      countEntry(made != nullptr);
    }
  }
  probeEvent("programs compiled: %u of %u (entry points: %u of %u)", programsMade, programs,
             entriesMade, entries);
}

}  // namespace

// Logs only the rows of one batch, in table order; ProbeAssets calls it at the point where Create
// compiles that batch.
void ShowAssets::ProbeShaders(ShaderBatch batch) const {
  for (uint32_t i = 0; i < kShowShaderCount; ++i) {
    const ShowShaderSource& row = showShaderSources()[i];
    if (row.batch != batch) continue;
    const MadeShader& shader = shaders_[i];
    const bool made = row.IsCompute() ? shader.compute && shader.compute->GetStageObject()
                                      : programMade(shader.program.get());
    probeEvent("asset %s: %s", row.name, outcome(made));
  }
}

// One line per asset, in creation order, saying whether it holds its GPU objects.
void ShowAssets::ProbeAssets() const {
  const ShowAssets& a = *this;
  probeTexture("SceneDepth", a.SceneDepth);
  probeTexture("SceneTarget", a.SceneTarget);
  probeTexture("PostTargetA", a.PostTargetA);
  probeTexture("PostTargetB", a.PostTargetB);
  ProbeShaders(ShaderBatch::Scene);
  probeTexture("NormalMapTexture", a.NormalMapTexture);
  probeGeometry("StaticSceneGeometry", a.StaticSceneGeometry);
  probeGeometry("MovingObjectGeometry", a.MovingObjectGeometry);
  probeTexture("RetroScreenTexture", a.RetroScreenTexture);
  probeTexture("TitleTexture", a.TitleTexture);
  probeState("WrapSampler", a.WrapSampler);
  probeState("ClampSampler", a.ClampSampler);
  probeState("PointSampler", a.PointSampler);
  probeState("DefaultRaster", a.DefaultRaster);
  probeState("OpaqueBlend", a.OpaqueBlend);
  probeState("AlphaBlend", a.AlphaBlend);
  ProbeShaders(ShaderBatch::Blur);
  probeTexture("BlurHalf", a.BlurHalf);
  probeTexture("BlurQuarter", a.BlurQuarter);
  probeTexture("BlurEighth", a.BlurEighth);
  ProbeShaders(ShaderBatch::Post);
  ProbeShaders(ShaderBatch::Voxelize);
  probeTexture("StaticVoxels", a.StaticVoxels);
  probeTexture("DynamicVoxels", a.DynamicVoxels);
  probeTexture("CombinedVoxels", a.CombinedVoxels);
  probeState("NoCullRaster", a.NoCullRaster);
  ProbeShaders(ShaderBatch::Output);
  probeGeometry("FullscreenQuad", a.FullscreenQuad);
  probeGeometry("ScreenQuad", a.ScreenQuad);
  // One line per lit-surface target, named from the slot table.
  for (uint32_t i = 0; i < kLitSurfaceTargets; ++i) {
    probeTexture(kLitSurfaceSlots[i].asset, a.LitSurface[i]);
  }
  // The tally covers every batch and comes after all the per-asset lines.
  probeCompileCount(a);
}

// The default lookup: the text and length built into the shader table itself.
ShaderSourceText embeddedShaderSource(ShowShader shader) {
  const ShowShaderSource& row = showShaderSource(shader);
  return ShaderSourceText{row.text, row.length};
}

// Seeding with 1 and then drawing in this order makes every run generate the same normal map,
// scenes and retro screen. Moving any step changes what every later step draws.
void RunStartupDraws(StartupContent& content, RetroScreen& screen) {
  setRandomSeed(1);
  content.normalMapTexels = GenerateNormalMapTexels();
  content.staticScene = BuildStaticScene(content.sceneObjects);
  // Recorded before the moving object is built, so objects 0 to count - 1 of sceneObjects are the
  // static scene and the rest belong to the vehicle.
  content.staticSceneObjectCount = content.sceneObjects.size();
  content.movingObject = BuildMovingObject(content.sceneObjects);
  screen.Init();
}

void VoxelizeStaticScene(ShowAssets& assets, int32_t viewportWidth, int32_t viewportHeight) {
  GpuContext* context = assets.Context;
  GpuView* volume = assets.StaticVoxels->GetUnorderedAccessView();
  // No render target and no depth view; the static volume is the only unordered-access view bound.
  context->SetRenderTargetsAndUnorderedAccessViews(0, nullptr, nullptr, 0, 1, &volume);
  // Culling is off, so every triangle reaches the shaders whichever way it faces the orthographic
  // view.
  assets.NoCullRaster->Bind();
  context->SetViewport(GpuViewport{0.0f, 0.0f, static_cast<float>(viewportWidth),
                                   static_cast<float>(viewportHeight), 0.0f, 1.0f});

  const Matrix4 world = identityMatrix();
  // An orthographic projection fitted to the voxel box in x and y, with the z bounds passed max
  // first, then min.
  const Matrix4 projection = orthoOffCenterRH(kVoxelBoxMin[0], kVoxelBoxMax[0], kVoxelBoxMin[1],
                                              kVoxelBoxMax[1], kVoxelBoxMax[2], kVoxelBoxMin[2]);
  const float resolution[3] = {kVoxelResolution, kVoxelResolution, kVoxelResolution};
  ShaderProgram& program = *assets.Program(ShowShader::VoxelizeProgram);
  program.SetMatrix("matWorld", &world.m[0][0]);
  program.SetMatrix("matProjection", &projection.m[0][0]);
  program.SetFloat3("v3VoxelResolution", resolution);
  program.Apply();
  assets.StaticSceneGeometry->Bind();
  assets.StaticSceneGeometry->Draw();

  // Restores back-face culling and unbinds the volume, so no later pass finds it still bound for
  // writing.
  assets.DefaultRaster->Bind();
  context->SetRenderTargetsAndUnorderedAccessViews(0, nullptr, nullptr, 0, 0, nullptr);
}

// A ShowAssets that goes out of scope releases its GPU objects in the same reverse order that
// Destroy uses.
ShowAssets::~ShowAssets() { Destroy(); }

void ShowAssets::Create(GpuContext* context, int32_t renderWidth, int32_t renderHeight,
                        const ShowAssetOptions& options) {
  Context = context;
  RenderWidth = renderWidth;
  RenderHeight = renderHeight;
  const uint32_t width = static_cast<uint32_t>(renderWidth);
  const uint32_t height = static_cast<uint32_t>(renderHeight);
  // If the options give no lookup, the built-in sources are used.
  const ShaderSourceLookup sources = options.sources ? options.sources : embeddedShaderSource;

  SceneDepth = std::make_unique<DepthBuffer>(context);
  // A typeless 24/8 depth format with the shader-readable flag, so the depth can also be sampled
  // as a texture.
  SceneDepth->Create(width, height, GpuFormat::R24G8Typeless, TextureFlags::ShaderReadable,
                     nullptr);
  SceneTarget = makeFloatTarget(context, width, height);
  PostTargetA = makeFloatTarget(context, width, height);
  PostTargetB = makeFloatTarget(context, width, height);
  reportPhase(options, "targets");

  // Only the Scene batch is compiled before the mesh uploads below, which dereference LitProgram.
  CompileShaders(ShaderBatch::Scene, sources);
  reportPhase(options, "scene programs");

  // Every draw of the generator at start-up happens here, before any scene data is uploaded.
  RunStartupDraws(Content, RetroScreen);
  reportPhase(options, "normal map, scenes and retro screen (CPU)");

  NormalMapTexture = std::make_unique<Texture2D>(context);
  NormalMapTexture->Create(kNormalMapSize, kNormalMapSize, GpuFormat::R8G8B8A8Unorm,
                           TextureFlags::None, Content.normalMapTexels.data());
  // Swapping with an empty vector frees the texel memory once the texture holds the data.
  std::vector<uint32_t>().swap(Content.normalMapTexels);
  ShaderProgram& lit = *Program(ShowShader::LitProgram);
  StaticSceneGeometry = makeMeshGeometry(context, lit, Content.staticScene);
  MovingObjectGeometry = makeMeshGeometry(context, lit, Content.movingObject);
  reportPhase(options, "normal map and scene uploads");

  // The CPU copy of the retro screen starts all zero; the dynamic texture itself is created
  // without data.
  RetroPixels.assign(kRetroPixelCount, 0);
  RetroScreenTexture = std::make_unique<Texture2D>(context);
  RetroScreenTexture->Create(kRetroWidth, kRetroHeight, GpuFormat::R8G8B8A8UnormSrgb,
                             TextureFlags::Dynamic, nullptr);
  {
    // The title texels exist only inside this block and are freed once the texture holds them.
    const std::vector<uint32_t> title = RenderTitleTexels();
    TitleTexture = std::make_unique<Texture2D>(context);
    TitleTexture->Create(kTitleTextureWidth, kTitleTextureHeight, GpuFormat::R8G8B8A8UnormSrgb,
                         TextureFlags::None, title.data());
  }
  reportPhase(options, "title");

  WrapSampler = makeSampler(context, Filter::MinMagMipLinear, AddressMode::Wrap);
  ClampSampler = makeSampler(context, Filter::MinMagMipLinear, AddressMode::Clamp);
  PointSampler = makeSampler(context, Filter::MinMagMipPoint, AddressMode::Clamp);
  DefaultRaster = makeRaster(context, CullMode::Back);
  OpaqueBlend = makeBlend(context, false);
  AlphaBlend = makeBlend(context, true);

  CompileShaders(ShaderBatch::Blur, sources);
  // Half, quarter and eighth size by right shifts, which round down: a 1366 x 768 render gives 683
  // x 384, 341 x 192 and 170 x 96.
  BlurHalf = makeFloatTarget(context, width >> 1, height >> 1);
  BlurQuarter = makeFloatTarget(context, width >> 2, height >> 2);
  BlurEighth = makeFloatTarget(context, width >> 3, height >> 3);
  CompileShaders(ShaderBatch::Post, sources);
  reportPhase(options, "post shaders");

  CompileShaders(ShaderBatch::Voxelize, sources);
  reportPhase(options, "voxel programs");

  StaticVoxels = makeVolume(context);
  DynamicVoxels = makeVolume(context);
  CombinedVoxels = makeVolume(context);
  NoCullRaster = makeRaster(context, CullMode::None);
  reportPhase(options, "volumes");

  CompileShaders(ShaderBatch::Output, sources);
  FullscreenQuad = makeQuad<QuadGeometry>(context, *Program(ShowShader::BlitProgram));
  ScreenQuad = makeQuad<QuadGeometry>(context, *Program(ShowShader::ScreenProgram));
  reportPhase(options, "output programs and quads");

  // Every lit-surface target is full render size.
  for (auto& target : LitSurface) target = makeFloatTarget(context, width, height);

  // In the back buffer's viewport, which samples the grid more densely than 128 x 128.
  VoxelizeStaticScene(*this, options.backBufferWidth > 0 ? options.backBufferWidth : renderWidth,
                      options.backBufferHeight > 0 ? options.backBufferHeight : renderHeight);
  reportPhase(options, "static voxelisation");
  // The probe lines are written after the voxelisation, once every asset exists.
  if (probing()) ProbeAssets();
}

void ShowAssets::CompileShaders(ShaderBatch batch, const ShaderSourceLookup& sources) {
  for (uint32_t i = 0; i < kShowShaderCount; ++i) {
    const ShowShaderSource& row = showShaderSources()[i];
    if (row.batch != batch) continue;
    // One lookup per row of the batch; the result replaces whatever that slot held before.
    const ShaderSourceText source = sources(static_cast<ShowShader>(i));
    if (row.IsCompute()) {
      shaders_[i].compute = compileCompute(Context, row, source);
    } else {
      shaders_[i].program = compileProgram(Context, row, source);
    }
  }
}

// In the reverse order of the list.
void ShowAssets::DestroyShaders(ShaderBatch batch) {
  // Counts down from the last index, and resets both pointers whichever one the row used.
  for (uint32_t i = kShowShaderCount; i-- > 0;) {
    if (showShaderSources()[i].batch != batch) continue;
    shaders_[i].program.reset();
    shaders_[i].compute.reset();
  }
}

// Indexed directly by the enum value; null until that shader's batch is compiled, and again after
// it is destroyed.
ShaderProgram* ShowAssets::Program(ShowShader shader) const {
  return shaders_[static_cast<uint32_t>(shader)].program.get();
}

ComputeShader* ShowAssets::Compute(ShowShader shader) const {
  return shaders_[static_cast<uint32_t>(shader)].compute.get();
}

// Releases only the per-frame states and the retro screen buffers; textures, targets, shaders and
// volumes stay until Destroy. PlayShow calls this before it stops the music.
void ShowAssets::ReleaseFrameStates() {
  RetroScreen.FreeBuffers();
  OpaqueBlend.reset();
  AlphaBlend.reset();
  DefaultRaster.reset();
  NoCullRaster.reset();
}

void ShowAssets::Destroy() {
  // Runs first, so Destroy also covers an asset set whose frame states were never released.
  ReleaseFrameStates();
  // From here on, each group is released in the reverse of its creation order in Create, ending
  // with the depth buffer, which was made first.
  for (uint32_t i = kLitSurfaceTargets; i-- > 0;) LitSurface[i].reset();
  ScreenQuad.reset();
  FullscreenQuad.reset();
  DestroyShaders(ShaderBatch::Output);
  CombinedVoxels.reset();
  DynamicVoxels.reset();
  StaticVoxels.reset();
  DestroyShaders(ShaderBatch::Voxelize);
  DestroyShaders(ShaderBatch::Post);
  BlurEighth.reset();
  BlurQuarter.reset();
  BlurHalf.reset();
  DestroyShaders(ShaderBatch::Blur);
  PointSampler.reset();
  ClampSampler.reset();
  WrapSampler.reset();
  TitleTexture.reset();
  RetroScreenTexture.reset();
  MovingObjectGeometry.reset();
  StaticSceneGeometry.reset();
  NormalMapTexture.reset();
  DestroyShaders(ShaderBatch::Scene);
  PostTargetB.reset();
  PostTargetA.reset();
  SceneTarget.reset();
  SceneDepth.reset();
}

}  // namespace ruvo
