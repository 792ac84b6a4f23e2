#include "show/show_assets.h"

#include <cstring>

#include "runtime/probe.h"
#include "runtime/random.h"
#include "runtime/vector_kit.h"
#include "show/show_shaders.h"

namespace ruvo {
namespace {

constexpr uint32_t kVertexPixel = VertexStage | PixelStage;
constexpr uint32_t kVertexGeometryPixel = VertexStage | GeometryStage | PixelStage;
constexpr TextureFlags kVolumeFlags = TextureFlags::RenderTarget | TextureFlags::UnorderedAccess;

void reportPhase(const ShowAssetOptions& options, const char* phase) {
  if (options.phaseDone) options.phaseDone(phase);
}

std::unique_ptr<RenderTarget> makeFloatTarget(GpuContext* context, uint32_t width,
                                              uint32_t height) {
  auto target = std::make_unique<RenderTarget>(context);
  target->Create(width, height, GpuFormat::R32G32B32A32Float, TextureFlags::UnorderedAccess,
                 nullptr);
  return target;
}

std::unique_ptr<Texture3D> makeVolume(GpuContext* context) {
  auto volume = std::make_unique<Texture3D>(context);
  volume->Create(kVoxelResolution, kVoxelResolution, kVoxelResolution, GpuFormat::R8G8B8A8Unorm,
                 kVolumeFlags, nullptr);
  return volume;
}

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

template <typename Geometry>
std::unique_ptr<Geometry> makeQuad(GpuContext* context, ShaderProgram& program) {
  auto quad = std::make_unique<Geometry>(context, program.GetVertexShader());
  quad->CreateBuffers();
  return quad;
}

std::unique_ptr<MeshGeometry> makeMeshGeometry(GpuContext* context, ShaderProgram& program,
                                               Mesh* mesh) {
  auto geometry = std::make_unique<MeshGeometry>(context, program.GetVertexShader());
  geometry->SetMesh(mesh);
  geometry->CreateBuffers();
  return geometry;
}

// A program or compute shader compiled from the source the lookup gives; one that fails stays
// empty (its stages have logged why) and everything else goes on.
class ProgramCompiler {
 public:
  ProgramCompiler(GpuContext* context, const ShaderSourceLookup& lookup)
      : context_(context), lookup_(lookup) {}

  std::unique_ptr<ShaderProgram> program(const char* identifier, uint32_t stages) const {
    auto made = std::make_unique<ShaderProgram>(context_);
    made->SetName(identifier);
    const ShaderSourceText source = lookup_(identifier);
    if (source.text) {
      made->Compile(source.text, source.length, stages);
    } else {
      reportMissing(identifier);
    }
    return made;
  }

  std::unique_ptr<ComputeShader> compute(const char* identifier) const {
    auto made = std::make_unique<ComputeShader>(context_);
    made->SetName(identifier);
    const ShaderSourceText source = lookup_(identifier);
    if (source.text) {
      made->Compile(source.text, source.length, "main");
    } else {
      reportMissing(identifier);
    }
    return made;
  }

 private:
  static void reportMissing(const char* identifier) {
    std::fprintf(stderr, "ruvo: no source for %s; it stays empty\n", identifier);
  }

  GpuContext* context_;
  const ShaderSourceLookup& lookup_;
};

// ---- the test build's record of what was made ----

const char* outcome(bool made) { return made ? "created" : "failed"; }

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
  probeEvent("asset %s: %s", name, outcome(texture && texture->GetShaderResourceView()));
}

void probeProgram(const char* name, const std::unique_ptr<ShaderProgram>& program) {
  probeEvent("asset %s: %s", name, outcome(programMade(program.get())));
}

void probeCompute(const char* name, const std::unique_ptr<ComputeShader>& shader) {
  probeEvent("asset %s: %s", name, outcome(shader && shader->GetStageObject()));
}

template <typename T>
void probeGeometry(const char* name, const std::unique_ptr<T>& geometry) {
  const bool made = geometry && geometry->GetVertexBuffer();
  probeEvent("asset %s: %s, %u vertices", name, outcome(made),
             made ? geometry->GetVertexCount() : 0);
}

template <typename T>
void probeState(const char* name, const std::unique_ptr<T>& state) {
  probeEvent("asset %s: %s", name, outcome(state && state->GetState()));
}

// Programs and entry points that compiled, against those the show has.
struct CompileCount {
  uint32_t programs = 0, programsMade = 0, entries = 0, entriesMade = 0;

  void add(const std::unique_ptr<ShaderProgram>& program) {
    ++programs;
    programsMade += programMade(program.get());
    if (!program) return;
    auto* p = program.get();
    const uint32_t mask = p->GetMask();
    if (mask & PixelStage) addEntry(p->GetPixelShader()->GetStageObject() != nullptr);
    if (mask & VertexStage) addEntry(p->GetVertexShader()->GetStageObject() != nullptr);
    if (mask & GeometryStage) addEntry(p->GetGeometryShader()->GetStageObject() != nullptr);
  }
  void add(const std::unique_ptr<ComputeShader>& shader) {
    const bool made = shader && shader->GetStageObject();
    ++programs;
    programsMade += made;
    addEntry(made);
  }
  void addEntry(bool made) {
    ++entries;
    entriesMade += made;
  }
};

void probeCompileCount(const ShowAssets& a) {
  CompileCount count;
  for (const auto* program : {&a.LitProgram, &a.ScreenProgram, &a.CloudProgram, &a.VoxelizeProgram,
                              &a.VoxelizeTexturedProgram, &a.BlitProgram, &a.TitleProgram})
    count.add(*program);
  for (const auto* shader :
       {&a.BlurShader, &a.TintAddShader, &a.SharpenShader, &a.FxaaShader, &a.VoxelMergeShader})
    count.add(*shader);
  probeEvent("programs compiled: %u of %u (entry points: %u of %u)", count.programsMade,
             count.programs, count.entriesMade, count.entries);
}

// One line per asset, in creation order, saying whether it holds its GPU objects.
void probeAssets(const ShowAssets& a) {
  probeTexture("SceneDepth", a.SceneDepth);
  probeTexture("SceneTarget", a.SceneTarget);
  probeTexture("PostTargetA", a.PostTargetA);
  probeTexture("PostTargetB", a.PostTargetB);
  probeProgram("LitProgram", a.LitProgram);
  probeProgram("ScreenProgram", a.ScreenProgram);
  probeProgram("CloudProgram", a.CloudProgram);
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
  probeCompute("BlurShader", a.BlurShader);
  probeTexture("BlurHalf", a.BlurHalf);
  probeTexture("BlurQuarter", a.BlurQuarter);
  probeTexture("BlurEighth", a.BlurEighth);
  probeCompute("TintAddShader", a.TintAddShader);
  probeCompute("SharpenShader", a.SharpenShader);
  probeCompute("FxaaShader", a.FxaaShader);
  probeCompute("VoxelMergeShader", a.VoxelMergeShader);
  probeProgram("VoxelizeProgram", a.VoxelizeProgram);
  probeProgram("VoxelizeTexturedProgram", a.VoxelizeTexturedProgram);
  probeTexture("StaticVoxels", a.StaticVoxels);
  probeTexture("DynamicVoxels", a.DynamicVoxels);
  probeTexture("CombinedVoxels", a.CombinedVoxels);
  probeState("NoCullRaster", a.NoCullRaster);
  probeProgram("BlitProgram", a.BlitProgram);
  probeProgram("TitleProgram", a.TitleProgram);
  probeGeometry("FullscreenQuad", a.FullscreenQuad);
  probeGeometry("ScreenQuad", a.ScreenQuad);
  probeCompileCount(a);
}

}  // namespace

ShaderSourceText embeddedShaderSource(const char* identifier) {
  const ShowShaderSource* sources = showShaderSources();
  for (uint32_t i = 0; i < kShowShaderCount; ++i) {
    if (std::strcmp(sources[i].name, identifier) == 0) {
      return ShaderSourceText{sources[i].text, sources[i].length};
    }
  }
  return {};
}

void RunStartupDraws(StartupContent& content, RetroScreen& screen) {
  setRandomSeed(1);
  content.normalMapTexels = GenerateNormalMapTexels();
  content.staticScene = BuildStaticScene(content.sceneObjects);
  content.staticSceneObjectCount = content.sceneObjects.size();
  content.movingObject = BuildMovingObject(content.sceneObjects);
  screen.Init();
}

void VoxelizeStaticScene(ShowAssets& assets, int32_t viewportWidth, int32_t viewportHeight) {
  GpuContext* context = assets.Context;
  GpuView* volume = assets.StaticVoxels->GetUnorderedAccessView();
  context->SetRenderTargetsAndUnorderedAccessViews(0, nullptr, nullptr, 0, 1, &volume);
  assets.NoCullRaster->Bind();
  context->SetViewport(GpuViewport{0.0f, 0.0f, static_cast<float>(viewportWidth),
                                   static_cast<float>(viewportHeight), 0.0f, 1.0f});

  const Matrix4 world = identityMatrix();
  const Matrix4 projection = orthoOffCenterRH(kVoxelBoxMin[0], kVoxelBoxMax[0], kVoxelBoxMin[1],
                                              kVoxelBoxMax[1], kVoxelBoxMax[2], kVoxelBoxMin[2]);
  const float resolution[3] = {kVoxelResolution, kVoxelResolution, kVoxelResolution};
  ShaderProgram& program = *assets.VoxelizeProgram;
  program.SetMatrix("matWorld", &world.m[0][0]);
  program.SetMatrix("matProjection", &projection.m[0][0]);
  program.SetFloat3("v3VoxelResolution", resolution);
  program.Apply();
  assets.StaticSceneGeometry->Bind();
  assets.StaticSceneGeometry->Draw();

  assets.DefaultRaster->Bind();
  context->SetRenderTargetsAndUnorderedAccessViews(0, nullptr, nullptr, 0, 0, nullptr);
}

ShowAssets::~ShowAssets() { Destroy(); }

void ShowAssets::Create(GpuContext* context, int32_t renderWidth, int32_t renderHeight,
                        const ShowAssetOptions& options) {
  Context = context;
  RenderWidth = renderWidth;
  RenderHeight = renderHeight;
  const uint32_t width = static_cast<uint32_t>(renderWidth);
  const uint32_t height = static_cast<uint32_t>(renderHeight);
  const ShaderSourceLookup lookup = options.sources ? options.sources : embeddedShaderSource;
  const ProgramCompiler compiler(context, lookup);

  SceneDepth = std::make_unique<DepthBuffer>(context);
  SceneDepth->Create(width, height, GpuFormat::R24G8Typeless, TextureFlags::ShaderReadable,
                     nullptr);
  SceneTarget = makeFloatTarget(context, width, height);
  PostTargetA = makeFloatTarget(context, width, height);
  PostTargetB = makeFloatTarget(context, width, height);
  reportPhase(options, "targets");

  LitProgram = compiler.program("LitProgram", kVertexPixel);
  ScreenProgram = compiler.program("ScreenProgram", kVertexPixel);
  CloudProgram = compiler.program("CloudProgram", kVertexPixel);
  reportPhase(options, "scene programs");

  // Every draw of the generator at start-up happens here, before any scene data is uploaded.
  RunStartupDraws(Content, RetroScreen);
  reportPhase(options, "normal map, scenes and retro screen (CPU)");

  NormalMapTexture = std::make_unique<Texture2D>(context);
  NormalMapTexture->Create(kNormalMapSize, kNormalMapSize, GpuFormat::R8G8B8A8Unorm,
                           TextureFlags::None, Content.normalMapTexels.data());
  std::vector<uint32_t>().swap(Content.normalMapTexels);
  StaticSceneGeometry = makeMeshGeometry(context, *LitProgram, Content.staticScene);
  MovingObjectGeometry = makeMeshGeometry(context, *LitProgram, Content.movingObject);
  reportPhase(options, "normal map and scene uploads");

  RetroPixels.assign(kRetroPixelCount, 0);
  RetroScreenTexture = std::make_unique<Texture2D>(context);
  RetroScreenTexture->Create(kRetroWidth, kRetroHeight, GpuFormat::R8G8B8A8UnormSrgb,
                             TextureFlags::Dynamic, nullptr);
  {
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

  BlurShader = compiler.compute("BlurShader");
  BlurHalf = makeFloatTarget(context, width >> 1, height >> 1);
  BlurQuarter = makeFloatTarget(context, width >> 2, height >> 2);
  BlurEighth = makeFloatTarget(context, width >> 3, height >> 3);
  TintAddShader = compiler.compute("TintAddShader");
  SharpenShader = compiler.compute("SharpenShader");
  FxaaShader = compiler.compute("FxaaShader");
  VoxelMergeShader = compiler.compute("VoxelMergeShader");
  reportPhase(options, "post shaders");

  VoxelizeProgram = compiler.program("VoxelizeProgram", kVertexGeometryPixel);
  VoxelizeTexturedProgram = compiler.program("VoxelizeTexturedProgram", kVertexGeometryPixel);
  reportPhase(options, "voxel programs");

  StaticVoxels = makeVolume(context);
  DynamicVoxels = makeVolume(context);
  CombinedVoxels = makeVolume(context);
  NoCullRaster = makeRaster(context, CullMode::None);
  reportPhase(options, "volumes");

  BlitProgram = compiler.program("BlitProgram", kVertexPixel);
  TitleProgram = compiler.program("TitleProgram", kVertexPixel);
  FullscreenQuad = makeQuad<QuadGeometry>(context, *BlitProgram);
  ScreenQuad = makeQuad<QuadGeometry>(context, *ScreenProgram);
  reportPhase(options, "output programs and quads");

  // In the back buffer's viewport, which samples the grid more densely than 128 x 128.
  VoxelizeStaticScene(*this, options.backBufferWidth > 0 ? options.backBufferWidth : renderWidth,
                      options.backBufferHeight > 0 ? options.backBufferHeight : renderHeight);
  reportPhase(options, "static voxelisation");
  if (probing()) probeAssets(*this);
}

void ShowAssets::ReleaseFrameStates() {
  RetroScreen.FreeBuffers();
  OpaqueBlend.reset();
  AlphaBlend.reset();
  DefaultRaster.reset();
  NoCullRaster.reset();
}

void ShowAssets::Destroy() {
  ReleaseFrameStates();
  ScreenQuad.reset();
  FullscreenQuad.reset();
  TitleProgram.reset();
  BlitProgram.reset();
  CombinedVoxels.reset();
  DynamicVoxels.reset();
  StaticVoxels.reset();
  VoxelizeTexturedProgram.reset();
  VoxelizeProgram.reset();
  VoxelMergeShader.reset();
  FxaaShader.reset();
  SharpenShader.reset();
  TintAddShader.reset();
  BlurEighth.reset();
  BlurQuarter.reset();
  BlurHalf.reset();
  BlurShader.reset();
  PointSampler.reset();
  ClampSampler.reset();
  WrapSampler.reset();
  TitleTexture.reset();
  RetroScreenTexture.reset();
  MovingObjectGeometry.reset();
  StaticSceneGeometry.reset();
  NormalMapTexture.reset();
  CloudProgram.reset();
  ScreenProgram.reset();
  LitProgram.reset();
  PostTargetB.reset();
  PostTargetA.reset();
  SceneTarget.reset();
  SceneDepth.reset();
}

}  // namespace ruvo
