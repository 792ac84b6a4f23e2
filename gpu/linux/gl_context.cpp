/*
 * Implements the GPU interface on desktop OpenGL 4.5 with direct state access. Creation functions
 * turn the Direct3D-style descriptions into GL textures, buffers, samplers and vertex arrays, and
 * refuse the same combinations that Direct3D 11 would refuse. The register setters only record
 * pointers in per-stage tables and output-merger fields. Draw and Dispatch then fetch a linked
 * program for the current stage combination, bind textures, samplers, uniform blocks and images
 * from those tables, attach the framebuffer and apply the rasterizer, depth and blend state just
 * before the GL call. Views, buffers, states, layouts and stage shaders call Forget when deleted,
 * so no table keeps a dangling pointer. Dynamic resources are mapped into CPU staging memory and
 * uploaded on Unmap.
 */
#include "gpu/linux/gl_context.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "gpu/linux/hlsl_translator.h"

namespace ruvo {

// ---- formats ----

namespace {

// One row per supported format: the sized internal format used for storage, the client format and
// type used for uploads and readbacks, and the texel size used for pitch checks and size
// arithmetic.
struct GlFormat {
  GpuFormat format;
  GLenum internalFormat;
  GLenum pixelFormat;
  GLenum pixelType;
  uint32_t texelBytes;
};

// Typeless formats get the storage of a typed variant of the same texel size, so that a view in
// another format of that size can reinterpret them. The three 24/8 depth formats share
// GL_DEPTH24_STENCIL8 and transfer as GL_DEPTH_COMPONENT floats, which is how ReadBack returns
// depth as 32-bit floats. A format absent from this table makes creation fail.
constexpr GlFormat kFormats[] = {
    {GpuFormat::R32G32B32A32Typeless, GL_RGBA32F, GL_RGBA, GL_FLOAT, 16},
    {GpuFormat::R32G32B32A32Float, GL_RGBA32F, GL_RGBA, GL_FLOAT, 16},
    {GpuFormat::R32G32B32A32Uint, GL_RGBA32UI, GL_RGBA_INTEGER, GL_UNSIGNED_INT, 16},
    {GpuFormat::R32G32B32A32Sint, GL_RGBA32I, GL_RGBA_INTEGER, GL_INT, 16},
    {GpuFormat::R32G32B32Typeless, GL_RGB32F, GL_RGB, GL_FLOAT, 12},
    {GpuFormat::R32G32B32Float, GL_RGB32F, GL_RGB, GL_FLOAT, 12},
    {GpuFormat::R32G32B32Uint, GL_RGB32UI, GL_RGB_INTEGER, GL_UNSIGNED_INT, 12},
    {GpuFormat::R32G32B32Sint, GL_RGB32I, GL_RGB_INTEGER, GL_INT, 12},
    {GpuFormat::R16G16B16A16Float, GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 8},
    {GpuFormat::R32G32Typeless, GL_RG32F, GL_RG, GL_FLOAT, 8},
    {GpuFormat::R32G32Float, GL_RG32F, GL_RG, GL_FLOAT, 8},
    {GpuFormat::R32G32Uint, GL_RG32UI, GL_RG_INTEGER, GL_UNSIGNED_INT, 8},
    {GpuFormat::R32G32Sint, GL_RG32I, GL_RG_INTEGER, GL_INT, 8},
    {GpuFormat::R8G8B8A8Typeless, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4},
    {GpuFormat::R8G8B8A8Unorm, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4},
    {GpuFormat::R8G8B8A8UnormSrgb, GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE, 4},
    {GpuFormat::R8G8B8A8Uint, GL_RGBA8UI, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE, 4},
    {GpuFormat::R8G8B8A8Snorm, GL_RGBA8_SNORM, GL_RGBA, GL_BYTE, 4},
    {GpuFormat::R8G8B8A8Sint, GL_RGBA8I, GL_RGBA_INTEGER, GL_BYTE, 4},
    {GpuFormat::R32Typeless, GL_R32F, GL_RED, GL_FLOAT, 4},
    {GpuFormat::D32Float, GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, 4},
    {GpuFormat::R32Float, GL_R32F, GL_RED, GL_FLOAT, 4},
    {GpuFormat::R32Uint, GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, 4},
    {GpuFormat::R32Sint, GL_R32I, GL_RED_INTEGER, GL_INT, 4},
    {GpuFormat::R24G8Typeless, GL_DEPTH24_STENCIL8, GL_DEPTH_COMPONENT, GL_FLOAT, 4},
    {GpuFormat::D24UnormS8Uint, GL_DEPTH24_STENCIL8, GL_DEPTH_COMPONENT, GL_FLOAT, 4},
    {GpuFormat::R24UnormX8Typeless, GL_DEPTH24_STENCIL8, GL_DEPTH_COMPONENT, GL_FLOAT, 4},
};

// Linear search over the table; returns null for Unknown and for any format not listed.
const GlFormat* findFormat(GpuFormat format) {
  for (const GlFormat& entry : kFormats) {
    if (entry.format == format) return &entry;
  }
  return nullptr;
}

// Depth is judged by the GL storage format, so D32Float and all three 24/8 entries count as depth.
bool isDepthFormat(GLenum internalFormat) {
  return internalFormat == GL_DEPTH24_STENCIL8 || internalFormat == GL_DEPTH_COMPONENT32F;
}

// Counts the halvings of the largest dimension until it reaches 1, plus one for level 0. For
// example, 256x64x1 halves 8 times before reaching 1, which gives 9 levels.
uint32_t fullMipCount(uint32_t w, uint32_t h, uint32_t d) {
  uint32_t largest = std::max({w, h, d}), levels = 1;
  while (largest > 1) {
    largest >>= 1;
    ++levels;
  }
  return levels;
}

// Gives the size of a dimension at a mip level, never below 1. For example, width 100 is 12 at
// level 3, and at level 7 it is 0, which is clamped to 1.
uint32_t levelSize(uint32_t size, uint32_t level) { return std::max(size >> level, 1u); }

// Drains every pending error flag, so that the glGetError check after a creation reports only what
// that creation raised.
void clearGlErrors() {
  while (glGetError() != GL_NO_ERROR) {
  }
}

// Rows of dynamic textures are handed out at a padded pitch, as drivers do, so that callers must
// honour the pitch they are given.
uint32_t paddedRowPitch(uint32_t width, uint32_t texelBytes) {
  // Rounds the width up to a multiple of 64 texels. For example, width 100 with 4-byte texels
  // becomes 128 texels, a pitch of 512 bytes, while width 64 stays at 256 bytes.
  return ((width + 63) / 64 * 64) * texelBytes;
}

}  // namespace

// ---- objects ----

class GlOwned {
 public:
  // Gives backend objects the context pointer their destructors need to call Forget. Every object
  // holding one must therefore be deleted while the context still exists.
  explicit GlOwned(GlContext* context) : context_(context) {}
  virtual ~GlOwned() = default;

 protected:
  GlContext* context_;
};

// Filled in by CreateTexture2D and CreateTexture3D. The staging bytes live only between Map and
// Unmap, and rowPitch and depthPitch are set only for dynamic textures.
class GlTexture final : public GpuTexture {
 public:
  ~GlTexture() override { glDeleteTextures(1, &name); }
  GLuint name = 0;
  GLenum target = GL_TEXTURE_2D;
  const GlFormat* format = nullptr;
  uint32_t width = 0, height = 0, depth = 1, levels = 1;
  uint32_t bindFlags = 0;
  bool dynamic = false;
  std::vector<uint8_t> staging;
  uint32_t rowPitch = 0, depthPitch = 0;
};

// Holds what registers and attachments need from a view: a GL texture name and level, whether the
// image is layered (3D), the size at that level, and the format used when binding it as an image.
class GlView final : public GpuView, GlOwned {
 public:
  explicit GlView(GlContext* context) : GlOwned(context) {}
  // Forget runs first, so that no register or cached attachment keeps this pointer. The GL name is
  // deleted only when the view created its own texture view.
  ~GlView() override {
    context_->Forget(this);
    if (ownsName) glDeleteTextures(1, &name);
  }
  ViewKind kind = ViewKind::ShaderResource;
  GLuint name = 0;  // the texture, or a texture view of it
  // True only for shader-resource views built with glTextureView. Their level is then 0, because
  // the view's own level 0 is the most detailed mip it covers.
  bool ownsName = false;
  bool layered = false;
  uint32_t level = 0;
  uint32_t width = 0, height = 0;
  GLenum internalFormat = 0;
};

class GlBuffer final : public GpuBuffer, GlOwned {
 public:
  explicit GlBuffer(GlContext* context) : GlOwned(context) {}
  ~GlBuffer() override {
    context_->Forget(this);
    glDeleteBuffers(1, &name);
  }
  GLuint name = 0;
  uint32_t size = 0;
  bool dynamic = false;
  bool hasLayout = false;
  ConstantBlockLayout layout;
  std::vector<uint8_t> staging;
};

class GlSamplerState final : public GpuSamplerState, GlOwned {
 public:
  explicit GlSamplerState(GlContext* context) : GlOwned(context) {}
  ~GlSamplerState() override {
    context_->Forget(this);
    glDeleteSamplers(1, &name);
  }
  GLuint name = 0;
};

// The three state classes only keep a copy of their description. ApplyBlend, ApplyRasterizer and
// ApplyDepthStencil turn it into GL state at every draw.
class GlBlendState final : public GpuBlendState, GlOwned {
 public:
  GlBlendState(GlContext* context, const BlendDesc& d) : GlOwned(context), desc(d) {}
  ~GlBlendState() override { context_->Forget(this); }
  BlendDesc desc;
};

class GlRasterizerState final : public GpuRasterizerState, GlOwned {
 public:
  GlRasterizerState(GlContext* context, const RasterizerDesc& d) : GlOwned(context), desc(d) {}
  ~GlRasterizerState() override { context_->Forget(this); }
  RasterizerDesc desc;
};

class GlDepthStencilState final : public GpuDepthStencilState, GlOwned {
 public:
  GlDepthStencilState(GlContext* context, const DepthStencilDesc& d) : GlOwned(context), desc(d) {}
  ~GlDepthStencilState() override { context_->Forget(this); }
  DepthStencilDesc desc;
};

// A vertex array object that holds only attribute formats. The vertex buffer is attached to
// binding 0 by Draw, because buffer and layout are set independently.
class GlInputLayout final : public GpuInputLayout, GlOwned {
 public:
  explicit GlInputLayout(GlContext* context) : GlOwned(context) {}
  ~GlInputLayout() override {
    context_->Forget(this);
    glDeleteVertexArrays(1, &vertexArray);
  }
  GLuint vertexArray = 0;
};

// Holds the translator's output (GLSL text, reflection, block layouts, sampler units, image
// registers). No GL object exists until CreateStageShader compiles the text.
class GlShaderCode final : public GpuShaderCode {
 public:
  const ShaderReflection& Reflection() const override { return translated.reflection; }
  TranslatedShader translated;
};

// A compiled GL shader plus the register mapping copied from translation, which BindStageResources
// and BindImages use. Draw uses readsVertexInputs to skip draws that lack a layout or vertex
// buffer.
class GlStageShader final : public GpuStageShader, GlOwned {
 public:
  explicit GlStageShader(GlContext* context) : GlOwned(context) {}
  ~GlStageShader() override {
    context_->Forget(this);
    glDeleteShader(name);
  }
  ShaderStage stage = ShaderStage::Vertex;
  GLuint name = 0;
  std::vector<CombinedSamplerUnit> samplerUnits;
  std::vector<uint32_t> imageRegisters;
  bool readsVertexInputs = false;
};

// ---- set-up ----

GlContext::GlContext() = default;

// Needs a current desktop GL context of version 4.5 or newer (epoxy reports 4.5 as 45). It also
// returns null when Initialise finds too few texture units.
std::unique_ptr<GlContext> GlContext::Create() {
  if (epoxy_gl_version() < 45 || epoxy_is_desktop_gl() == 0) return nullptr;
  std::unique_ptr<GlContext> context(new GlContext());
  if (!context->Initialise()) return nullptr;
  return context;
}

// Sets the global GL state once, so that it matches Direct3D's conventions and defaults.
bool GlContext::Initialise() {
  // An upper-left origin and a 0-to-1 depth range match Direct3D's clip space, so the same
  // projection matrices work and rendered rows come out top first.
  glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
  // With this enabled, writes to sRGB targets are encoded the way Direct3D encodes UnormSrgb
  // render targets.
  glEnable(GL_FRAMEBUFFER_SRGB);
  glEnable(GL_DEPTH_TEST);  // Direct3D's default depth state: test LESS, writes on
  glDepthFunc(GL_LESS);
  glDepthMask(GL_TRUE);
  // An alignment of 1 lets tightly packed rows of any width upload and read back without padding.
  // For example, a row 3 texels wide of 12-byte texels is 36 bytes.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // Separate framebuffers are used for draws, colour clears, depth clears and presentation. This
  // way, clears never disturb the attachments cached for the draw framebuffer.
  glCreateFramebuffers(1, &drawFramebuffer_);
  glCreateFramebuffers(1, &clearFramebuffer_);
  glCreateFramebuffers(1, &depthClearFramebuffer_);
  glCreateFramebuffers(1, &readFramebuffer_);
  // Core GL needs a vertex array bound to draw, so this empty one serves draws made without an
  // input layout.
  glCreateVertexArrays(1, &emptyVertexArray_);
  glCreateSamplers(1, &defaultSampler_);  // Direct3D's default: linear, clamped
  glSamplerParameteri(defaultSampler_, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glSamplerParameteri(defaultSampler_, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  for (GLenum axis : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R}) {
    glSamplerParameteri(defaultSampler_, axis, GL_CLAMP_TO_EDGE);
  }
  // 1x1 all-zero textures stand in for unbound registers, so a shader that samples an empty
  // register reads zero.
  const uint8_t zero[4] = {0, 0, 0, 0};
  glCreateTextures(GL_TEXTURE_2D, 1, &emptyTexture2D_);
  glTextureStorage2D(emptyTexture2D_, 1, GL_RGBA8, 1, 1);
  glTextureSubImage2D(emptyTexture2D_, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, zero);
  glCreateTextures(GL_TEXTURE_3D, 1, &emptyTexture3D_);
  glTextureStorage3D(emptyTexture3D_, 1, GL_RGBA8, 1, 1, 1);
  glTextureSubImage3D(emptyTexture3D_, 0, 0, 0, 0, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, zero);
  // Fails unless the driver offers enough combined units for three stages of kTextureUnitsPerStage
  // units each.
  GLint units = 0;
  glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &units);
  return units >= static_cast<GLint>(3 * kTextureUnitsPerStage);
}

// Only the cached programs and the context's own helper objects are deleted here. Objects handed
// out to callers stay theirs to delete.
GlContext::~GlContext() {
  for (auto& entry : programs_) glDeleteProgram(entry.second);
  glDeleteFramebuffers(1, &drawFramebuffer_);
  glDeleteFramebuffers(1, &clearFramebuffer_);
  glDeleteFramebuffers(1, &depthClearFramebuffer_);
  glDeleteFramebuffers(1, &readFramebuffer_);
  glDeleteVertexArrays(1, &emptyVertexArray_);
  glDeleteSamplers(1, &defaultSampler_);
  glDeleteTextures(1, &emptyTexture2D_);
  glDeleteTextures(1, &emptyTexture3D_);
}

// Compares plain addresses, so one function clears every register, output-merger slot and input
// binding that points at the dying object, whatever its kind.
void GlContext::Forget(const void* object) {
  // A deleted texture's name can come back for a new texture: attach afresh at the next draw.
  attachmentsValid_ = false;
  for (StageState& stage : stages_) {
    if (stage.shader == object) stage.shader = nullptr;
    for (auto& b : stage.constantBuffers) b = b == object ? nullptr : b;
    for (auto& r : stage.resources) r = r == object ? nullptr : r;
    for (auto& s : stage.samplers) s = s == object ? nullptr : s;
  }
  for (auto& u : computeUavs_) u = u == object ? nullptr : u;
  for (auto& u : outputUavs_) u = u == object ? nullptr : u;
  for (auto& t : renderTargets_) t = t == object ? nullptr : t;
  if (depthView_ == object) depthView_ = nullptr;
  if (blend_ == object) blend_ = nullptr;
  if (rasterizer_ == object) rasterizer_ = nullptr;
  if (depthStencil_ == object) depthStencil_ = nullptr;
  if (inputLayout_ == object) inputLayout_ = nullptr;
  if (vertexBuffer_ == object) vertexBuffer_ = nullptr;
  // Program keys are raw pointers. Without this step, a new shader allocated at a freed address
  // would reuse a program linked from the old one, and the GL program itself would leak.
  for (auto it = programs_.begin(); it != programs_.end();) {
    const auto& [v, g, p] = it->first;
    if (v == object || g == object || p == object) {
      glDeleteProgram(it->second);
      it = programs_.erase(it);
    } else {
      ++it;
    }
  }
}

// ---- creation ----

namespace {

// Uploads level 0 only. A null description or null data leaves the storage uninitialised and still
// succeeds. The row pitch must cover a full row in whole texels: width 100 in RGBA8 needs at least
// 400 bytes, and a pitch of 512 sets a row length of 128 texels.
bool uploadInitial(GlTexture* texture, const SubresourceData* initial) {
  if (!initial || !initial->data) return true;
  const uint32_t texel = texture->format->texelBytes;
  if (initial->rowPitch < texture->width * texel || initial->rowPitch % texel != 0) return false;
  glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(initial->rowPitch / texel));
  if (texture->target == GL_TEXTURE_3D) {
    // The slice pitch must be a whole number of rows, at least as many as the height.
    if (initial->slicePitch < initial->rowPitch * texture->height ||
        initial->slicePitch % initial->rowPitch != 0) {
      // Pixel-store state is global, and every other upload assumes a row length of 0, so it is
      // restored before failing.
      glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
      return false;
    }
    // Image height is counted in rows. For example, a slice pitch of 512*64 with a row pitch of
    // 512 gives 64.
    glPixelStorei(GL_UNPACK_IMAGE_HEIGHT,
                  static_cast<GLint>(initial->slicePitch / initial->rowPitch));
    glTextureSubImage3D(texture->name, 0, 0, 0, 0, texture->width, texture->height, texture->depth,
                        texture->format->pixelFormat, texture->format->pixelType, initial->data);
    glPixelStorei(GL_UNPACK_IMAGE_HEIGHT, 0);
  } else {
    glTextureSubImage2D(texture->name, 0, 0, 0, texture->width, texture->height,
                        texture->format->pixelFormat, texture->format->pixelType, initial->data);
  }
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  return true;
}

// The combinations Direct3D 11 refuses are refused here too, so both backends fail alike.
bool acceptableTexture(const GlFormat* format, Usage usage, uint32_t bindFlags, uint32_t levels) {
  if (!format) return false;
  const bool depth = isDepthFormat(format->internalFormat);
  // Depth storage cannot be a colour target or an unordered-access target, and colour storage
  // cannot be a depth target.
  if (depth && (bindFlags & (BindFlag::RenderTarget | BindFlag::UnorderedAccess))) return false;
  if (!depth && (bindFlags & BindFlag::DepthStencil)) return false;
  // A dynamic texture must have one level and no bindings the GPU writes to, which fits Unmap
  // uploading level 0 alone.
  if (usage == Usage::Dynamic &&
      (levels != 1 || (bindFlags & (BindFlag::RenderTarget | BindFlag::UnorderedAccess |
                                    BindFlag::DepthStencil)))) {
    return false;
  }
  if (format->format == GpuFormat::R8G8B8A8UnormSrgb && (bindFlags & BindFlag::UnorderedAccess)) {
    return false;
  }
  return true;
}

}  // namespace

GpuTexture* GlContext::CreateTexture2D(const Texture2DDesc& desc, const SubresourceData* initial) {
  const GlFormat* format = findFormat(desc.format);
  // mipLevels 0 asks for the full chain. For example, 1024x512 gives 11 levels.
  const uint32_t levels =
      desc.mipLevels == 0 ? fullMipCount(desc.width, desc.height, 1) : desc.mipLevels;
  // 16384 is Direct3D 11's largest 2D texture dimension, so oversize requests fail on both
  // backends alike.
  if (desc.width == 0 || desc.height == 0 || desc.width > 16384 || desc.height > 16384)
    return nullptr;
  if (!acceptableTexture(format, desc.usage, desc.bindFlags, levels)) return nullptr;
  // Clears stale errors, so that the check after storage and upload sees only errors from this
  // texture.
  clearGlErrors();
  // Held in a unique_ptr, so every early return deletes the object and its GL name.
  auto texture = std::make_unique<GlTexture>();
  texture->format = format;
  texture->width = desc.width;
  texture->height = desc.height;
  texture->levels = levels;
  texture->bindFlags = desc.bindFlags;
  texture->dynamic = desc.usage == Usage::Dynamic;
  glCreateTextures(GL_TEXTURE_2D, 1, &texture->name);
  glTextureStorage2D(texture->name, static_cast<GLsizei>(levels), format->internalFormat,
                     static_cast<GLsizei>(desc.width), static_cast<GLsizei>(desc.height));
  if (!uploadInitial(texture.get(), initial) || glGetError() != GL_NO_ERROR) return nullptr;
  // Pitches are computed once for Map. For example, width 100 in RGBA8 gives a row pitch of 512
  // and a depth pitch of 512 times the height.
  if (texture->dynamic) {
    texture->rowPitch = paddedRowPitch(desc.width, format->texelBytes);
    texture->depthPitch = texture->rowPitch * desc.height;
  }
  return texture.release();
}

GpuTexture* GlContext::CreateTexture3D(const Texture3DDesc& desc, const SubresourceData* initial) {
  const GlFormat* format = findFormat(desc.format);
  const uint32_t levels =
      desc.mipLevels == 0 ? fullMipCount(desc.width, desc.height, desc.depth) : desc.mipLevels;
  // 2048 is Direct3D 11's largest 3D texture dimension.
  if (desc.width == 0 || desc.height == 0 || desc.depth == 0 || desc.width > 2048 ||
      desc.height > 2048 || desc.depth > 2048) {
    return nullptr;
  }
  // acceptableTexture runs first and returns false for a null format, so the format is known to be
  // non-null before the depth test reads it. Depth volumes are refused.
  if (!acceptableTexture(format, desc.usage, desc.bindFlags, levels) ||
      isDepthFormat(format->internalFormat)) {
    return nullptr;
  }
  clearGlErrors();
  auto texture = std::make_unique<GlTexture>();
  texture->target = GL_TEXTURE_3D;
  texture->format = format;
  texture->width = desc.width;
  texture->height = desc.height;
  texture->depth = desc.depth;
  texture->levels = levels;
  texture->bindFlags = desc.bindFlags;
  texture->dynamic = desc.usage == Usage::Dynamic;
  glCreateTextures(GL_TEXTURE_3D, 1, &texture->name);
  glTextureStorage3D(texture->name, static_cast<GLsizei>(levels), format->internalFormat,
                     static_cast<GLsizei>(desc.width), static_cast<GLsizei>(desc.height),
                     static_cast<GLsizei>(desc.depth));
  if (!uploadInitial(texture.get(), initial) || glGetError() != GL_NO_ERROR) return nullptr;
  if (texture->dynamic) {
    texture->rowPitch = paddedRowPitch(desc.width, format->texelBytes);
    texture->depthPitch = texture->rowPitch * desc.height;
  }
  return texture.release();
}

GpuView* GlContext::CreateView(GpuTexture* resource, const ViewDesc& desc) {
  auto* texture = static_cast<GlTexture*>(resource);
  if (!texture) return nullptr;
  // Indexed by ViewKind, so the order here must stay ShaderResource, RenderTarget,
  // UnorderedAccess, DepthStencil.
  static constexpr uint32_t kRequiredFlag[] = {BindFlag::ShaderResource, BindFlag::RenderTarget,
                                               BindFlag::UnorderedAccess, BindFlag::DepthStencil};
  if (!(texture->bindFlags & kRequiredFlag[static_cast<uint32_t>(desc.kind)])) return nullptr;
  // Unknown means the view takes the texture's own format.
  const GlFormat* format =
      desc.format == GpuFormat::Unknown ? texture->format : findFormat(desc.format);
  if (!format || desc.mostDetailedMip >= texture->levels) return nullptr;
  if (isDepthFormat(format->internalFormat) != isDepthFormat(texture->format->internalFormat)) {
    return nullptr;
  }
  const bool sameFormat = format->internalFormat == texture->format->internalFormat;
  // A format can be reinterpreted only at the same texel size. For example, R32Typeless storage
  // can be viewed as R32Uint, but not as R8G8B8A8Unorm.
  if (!sameFormat && format->texelBytes != texture->format->texelBytes) return nullptr;
  // Only shader-resource views span several levels. For example, with 10 levels, a most-detailed
  // mip of 3 and kAllMips, the view gets 7 levels.
  const uint32_t available = texture->levels - desc.mostDetailedMip;
  uint32_t levels = desc.kind == ViewKind::ShaderResource ? desc.mipLevels : 1;
  if (levels == kAllMips || levels > available) levels = available;

  auto view = std::make_unique<GlView>(this);
  view->kind = desc.kind;
  view->name = texture->name;
  view->level = desc.mostDetailedMip;
  // 3D textures are layered, so images and attachments made from the view cover every slice.
  view->layered = texture->target == GL_TEXTURE_3D;
  view->width = levelSize(texture->width, desc.mostDetailedMip);
  view->height = levelSize(texture->height, desc.mostDetailedMip);
  view->internalFormat = format->internalFormat;
  const bool wholeTexture = desc.mostDetailedMip == 0 && levels == texture->levels;
  // A shader-resource view covering the whole texture in its own format reuses the texture's name.
  // Otherwise a GL texture view restricts the levels and reinterprets the format. The other view
  // kinds address the texture name and level directly.
  if (desc.kind == ViewKind::ShaderResource && !(sameFormat && wholeTexture)) {
    clearGlErrors();
    glGenTextures(1, &view->name);
    // One layer starting at 0, because textures here are never arrays.
    glTextureView(view->name, texture->target, texture->name, format->internalFormat,
                  desc.mostDetailedMip, levels, 0, 1);
    view->ownsName = true;
    view->level = 0;
    if (glGetError() != GL_NO_ERROR) return nullptr;
  }
  return view.release();
}

GpuBuffer* GlContext::CreateBuffer(const BufferDesc& desc, const SubresourceData* initial,
                                   const GpuShaderCode* constantLayout) {
  if (desc.byteWidth == 0) return nullptr;
  auto buffer = std::make_unique<GlBuffer>(this);
  buffer->size = desc.byteWidth;
  buffer->dynamic = desc.usage == Usage::Dynamic;
  const auto* code = static_cast<const GlShaderCode*>(constantLayout);
  std::vector<uint8_t> repacked;
  const void* data = initial ? initial->data : nullptr;
  uint32_t storageSize = desc.byteWidth;
  // A constant buffer paired with a compiled shader is stored in GLSL layout. blockLayouts[0]
  // describes constant buffer 0, the bytes are moved from HLSL to GLSL offsets, and with no
  // initial data a zeroed block is repacked so the storage starts at zero.
  if ((desc.bindFlags & BindFlag::ConstantBuffer) && code &&
      !code->translated.blockLayouts.empty()) {
    buffer->hasLayout = true;
    buffer->layout = code->translated.blockLayouts[0];
    storageSize = buffer->layout.glslSize;
    repacked.resize(storageSize);
    std::vector<uint8_t> zeros(desc.byteWidth);
    repackConstants(buffer->layout, data ? static_cast<const uint8_t*>(data) : zeros.data(),
                    desc.byteWidth, repacked.data());
    data = repacked.data();
  }
  glCreateBuffers(1, &buffer->name);
  // Storage is immutable. Only dynamic buffers get GL_DYNAMIC_STORAGE_BIT, which the
  // glNamedBufferSubData calls in Unmap require. Without initial data, a buffer that is not
  // repacked gets uninitialised storage.
  glNamedBufferStorage(buffer->name, storageSize, data,
                       buffer->dynamic ? GL_DYNAMIC_STORAGE_BIT : 0);
  return buffer.release();
}

namespace {

struct AttributeFormat {
  GLint components;
  GLenum type;
  uint32_t bytes;
  bool integer;
};

// Only these vertex formats are accepted; any other makes CreateInputLayout fail. `bytes` advances
// the offset for appended elements.
bool attributeFormat(GpuFormat format, AttributeFormat* out) {
  switch (format) {
    case GpuFormat::R32G32B32A32Float:
      *out = {4, GL_FLOAT, 16, false};
      return true;
    case GpuFormat::R32G32B32Float:
      *out = {3, GL_FLOAT, 12, false};
      return true;
    case GpuFormat::R32G32Float:
      *out = {2, GL_FLOAT, 8, false};
      return true;
    case GpuFormat::R32Float:
      *out = {1, GL_FLOAT, 4, false};
      return true;
    case GpuFormat::R8G8B8A8Unorm:
      *out = {4, GL_UNSIGNED_BYTE, 4, false};
      return true;
    case GpuFormat::R32Uint:
      *out = {1, GL_UNSIGNED_INT, 4, true};
      return true;
    default:
      return false;
  }
}

// The layout's semantic name is upper-cased before comparing, because reflection names are stored
// upper case without their index. For example, an element "texcoord" with index 1 satisfies the
// input TEXCOORD1.
bool layoutProvides(const InputElementDesc* elements, uint32_t count,
                    const ShaderInputElement& input) {
  for (uint32_t i = 0; i < count; ++i) {
    std::string name = elements[i].semanticName ? elements[i].semanticName : "";
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (name == input.semanticName && elements[i].semanticIndex == input.semanticIndex) return true;
  }
  return false;
}

}  // namespace

GpuInputLayout* GlContext::CreateInputLayout(const InputElementDesc* elements, uint32_t count,
                                             const GpuShaderCode* vertexCode) {
  // Zero elements with a null pointer is allowed, and works for a vertex shader that reads no
  // inputs.
  if (!vertexCode || (count > 0 && !elements)) return nullptr;
  // As on Direct3D, every input the vertex shader reads must come from the layout.
  for (const ShaderInputElement& input : vertexCode->Reflection().inputs) {
    if (!layoutProvides(elements, count, input)) return nullptr;
  }
  auto layout = std::make_unique<GlInputLayout>(this);
  glCreateVertexArrays(1, &layout->vertexArray);
  // A running offset with no alignment padding. For example, POSITION as R32G32B32Float lands at
  // 0, an appended R32G32Float at 12, and the next appended element at 20.
  uint32_t offset = 0;
  for (uint32_t i = 0; i < count; ++i) {
    AttributeFormat format;
    // An unsupported format returns null, and the unique_ptr deletes the half-built vertex array.
    if (!attributeFormat(elements[i].format, &format)) return nullptr;
    if (elements[i].alignedByteOffset != kAppendAlignedElement) {
      offset = elements[i].alignedByteOffset;
    }
    std::string name = elements[i].semanticName ? elements[i].semanticName : "";
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The attribute location is derived from the semantic name and index through
    // vertexInputLocation, so the layout and the translated shader agree on it.
    const GLuint location = vertexInputLocation(name, elements[i].semanticIndex);
    glEnableVertexArrayAttrib(layout->vertexArray, location);
    if (format.integer) {
      glVertexArrayAttribIFormat(layout->vertexArray, location, format.components, format.type,
                                 offset);
    } else {
      glVertexArrayAttribFormat(layout->vertexArray, location, format.components, format.type,
                                format.type == GL_UNSIGNED_BYTE, offset);
    }
    // Every attribute reads from binding 0, matching SetVertexBuffer, which accepts slot 0 only.
    glVertexArrayAttribBinding(layout->vertexArray, location, 0);
    offset += format.bytes;
  }
  return layout.release();
}

namespace {

// Clamp and any unlisted mode clamp to the edge.
GLenum glAddress(AddressMode mode) {
  switch (mode) {
    case AddressMode::Wrap:
      return GL_REPEAT;
    case AddressMode::Mirror:
      return GL_MIRRORED_REPEAT;
    case AddressMode::Border:
      return GL_CLAMP_TO_BORDER;
    default:
      return GL_CLAMP_TO_EDGE;
  }
}

// Direct3D numbers its comparisons in GL's order, from Never = 1.
GLenum glCompareFunc(ComparisonFunc func) {
  // For example, LessEqual is 4, which gives GL_NEVER + 3, that is GL_LEQUAL.
  return GL_NEVER + (static_cast<GLenum>(func) - static_cast<GLenum>(ComparisonFunc::Never));
}

// Direct3D's saturating increment and decrement clamp like GL_INCR and GL_DECR, while its wrapping
// ones match the _WRAP variants.
GLenum glStencilOperation(StencilOp op) {
  switch (op) {
    case StencilOp::Zero:
      return GL_ZERO;
    case StencilOp::Replace:
      return GL_REPLACE;
    case StencilOp::IncrementSaturate:
      return GL_INCR;
    case StencilOp::DecrementSaturate:
      return GL_DECR;
    case StencilOp::Invert:
      return GL_INVERT;
    case StencilOp::Increment:
      return GL_INCR_WRAP;
    case StencilOp::Decrement:
      return GL_DECR_WRAP;
    case StencilOp::Keep:
      break;
  }
  return GL_KEEP;
}

// The reference and read mask go to the comparison function; the write mask is set separately for
// the face.
void applyStencilFace(GLenum face, const StencilFaceDesc& desc, uint32_t ref, uint8_t readMask,
                      uint8_t writeMask) {
  glStencilFuncSeparate(face, glCompareFunc(desc.func), static_cast<GLint>(ref), readMask);
  glStencilOpSeparate(face, glStencilOperation(desc.failOp), glStencilOperation(desc.depthFailOp),
                      glStencilOperation(desc.passOp));
  glStencilMaskSeparate(face, writeMask);
}

// Anything unlisted falls back to GL_ONE.
GLenum glBlendFactor(Blend blend) {
  switch (blend) {
    case Blend::Zero:
      return GL_ZERO;
    case Blend::One:
      return GL_ONE;
    case Blend::SrcColor:
      return GL_SRC_COLOR;
    case Blend::InvSrcColor:
      return GL_ONE_MINUS_SRC_COLOR;
    case Blend::SrcAlpha:
      return GL_SRC_ALPHA;
    case Blend::InvSrcAlpha:
      return GL_ONE_MINUS_SRC_ALPHA;
    case Blend::DestAlpha:
      return GL_DST_ALPHA;
    case Blend::InvDestAlpha:
      return GL_ONE_MINUS_DST_ALPHA;
    case Blend::DestColor:
      return GL_DST_COLOR;
    case Blend::InvDestColor:
      return GL_ONE_MINUS_DST_COLOR;
  }
  return GL_ONE;
}

GLenum glBlendEquation(BlendOp op) {
  switch (op) {
    case BlendOp::Subtract:
      return GL_FUNC_SUBTRACT;
    case BlendOp::RevSubtract:
      return GL_FUNC_REVERSE_SUBTRACT;
    case BlendOp::Min:
      return GL_MIN;
    case BlendOp::Max:
      return GL_MAX;
    default:
      return GL_FUNC_ADD;
  }
}

}  // namespace

// Decodes Direct3D's filter bits: bit 0 makes mips linear, bit 2 magnification and bit 4
// minification. MinMagMipLinear (0x15) gives GL_LINEAR_MIPMAP_LINEAR, and MinMagMipPoint (0) gives
// GL_NEAREST_MIPMAP_NEAREST.
GpuSamplerState* GlContext::CreateSamplerState(const SamplerDesc& desc) {
  auto sampler = std::make_unique<GlSamplerState>(this);
  glCreateSamplers(1, &sampler->name);
  const uint32_t filter = static_cast<uint32_t>(desc.filter);
  const bool mipLinear = filter & 0x1, magLinear = filter & 0x4, minLinear = filter & 0x10;
  const GLenum minFilter = minLinear
                               ? (mipLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST)
                               : (mipLinear ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST);
  glSamplerParameteri(sampler->name, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(minFilter));
  glSamplerParameteri(sampler->name, GL_TEXTURE_MAG_FILTER, magLinear ? GL_LINEAR : GL_NEAREST);
  glSamplerParameteri(sampler->name, GL_TEXTURE_WRAP_S,
                      static_cast<GLint>(glAddress(desc.addressU)));
  glSamplerParameteri(sampler->name, GL_TEXTURE_WRAP_T,
                      static_cast<GLint>(glAddress(desc.addressV)));
  glSamplerParameteri(sampler->name, GL_TEXTURE_WRAP_R,
                      static_cast<GLint>(glAddress(desc.addressW)));
  glSamplerParameterf(sampler->name, GL_TEXTURE_LOD_BIAS, desc.mipLodBias);
  glSamplerParameterf(sampler->name, GL_TEXTURE_MIN_LOD, desc.minLod);
  glSamplerParameterf(sampler->name, GL_TEXTURE_MAX_LOD, desc.maxLod);
  glSamplerParameterfv(sampler->name, GL_TEXTURE_BORDER_COLOR, desc.borderColor);
  return sampler.release();
}

// Nothing is validated or sent to GL here; the description is applied at each draw.
GpuBlendState* GlContext::CreateBlendState(const BlendDesc& desc) {
  return new GlBlendState(this, desc);
}

GpuRasterizerState* GlContext::CreateRasterizerState(const RasterizerDesc& desc) {
  return new GlRasterizerState(this, desc);
}

GpuDepthStencilState* GlContext::CreateDepthStencilState(const DepthStencilDesc& desc) {
  return new GlDepthStencilState(this, desc);
}

// Only translation happens here. On failure, the translator's messages go to `errors`. GL
// compilation waits for CreateStageShader.
GpuShaderCode* GlContext::CompileShader(const char* source, uint32_t length, const char* entry,
                                        const char* profile, std::string* errors) {
  auto code = std::make_unique<GlShaderCode>();
  code->translated = translateHlsl(source, length, entry, profile);
  if (!code->translated.ok) {
    if (errors) *errors = code->translated.errors;
    return nullptr;
  }
  return code.release();
}

namespace {

GLenum glShaderKind(ShaderStage stage) {
  switch (stage) {
    case ShaderStage::Vertex:
      return GL_VERTEX_SHADER;
    case ShaderStage::Geometry:
      return GL_GEOMETRY_SHADER;
    case ShaderStage::Pixel:
      return GL_FRAGMENT_SHADER;
    case ShaderStage::Compute:
      return GL_COMPUTE_SHADER;
  }
  return GL_VERTEX_SHADER;
}

std::string shaderLog(GLuint shader) {
  GLint size = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &size);
  // The buffer holds at least one character, so data() is writable even when the driver reports an
  // empty log; the log's terminating NUL stays in the string.
  std::string text(static_cast<size_t>(std::max(size, 1)), '\0');
  glGetShaderInfoLog(shader, size, nullptr, text.data());
  return text;
}

std::string programLog(GLuint program) {
  GLint size = 0;
  glGetProgramiv(program, GL_INFO_LOG_LENGTH, &size);
  std::string text(static_cast<size_t>(std::max(size, 1)), '\0');
  glGetProgramInfoLog(program, size, nullptr, text.data());
  return text;
}

}  // namespace

GpuStageShader* GlContext::CreateStageShader(ShaderStage stage, const GpuShaderCode* code) {
  const auto* glCode = static_cast<const GlShaderCode*>(code);
  // The translated stage must match the requested one, so a vertex shader's code cannot be built
  // as a pixel shader.
  if (!glCode || glCode->translated.stage != stage) return nullptr;
  auto shader = std::make_unique<GlStageShader>(this);
  shader->stage = stage;
  shader->samplerUnits = glCode->translated.samplerUnits;
  shader->imageRegisters = glCode->translated.imageRegisters;
  shader->readsVertexInputs = !glCode->translated.reflection.inputs.empty();
  shader->name = glCreateShader(glShaderKind(stage));
  const char* text = glCode->translated.glsl.c_str();
  glShaderSource(shader->name, 1, &text, nullptr);
  glCompileShader(shader->name);
  GLint compiled = 0;
  glGetShaderiv(shader->name, GL_COMPILE_STATUS, &compiled);
  // On a compile failure, the driver's log goes to stderr and the unique_ptr deletes the shader
  // object, which also calls Forget.
  if (!compiled) {
    std::fprintf(stderr, "ruvo: the GL driver rejected generated GLSL: %s\n",
                 shaderLog(shader->name).c_str());
    return nullptr;
  }
  return shader.release();
}

// Linking now moves the cost away from the first draw. A failed link is cached, just as it would
// be by Draw.
void GlContext::PrepareStages(GpuStageShader* vertex, GpuStageShader* geometry,
                              GpuStageShader* pixel) {
  ProgramFor(static_cast<GlStageShader*>(vertex), static_cast<GlStageShader*>(geometry),
             static_cast<GlStageShader*>(pixel));
}

// Direct3D sets stages one by one; GL draws with one linked program. Programs are linked once
// per combination of stages and kept until one of the stages goes away.
uint32_t GlContext::ProgramFor(GlStageShader* vertex, GlStageShader* geometry,
                               GlStageShader* pixel) {
  // The key is the pointers of the three stages, and a null geometry stage is a distinct
  // combination. Dispatch uses the pixel position for its compute shader.
  const auto key = std::make_tuple(vertex, geometry, pixel);
  auto found = programs_.find(key);
  if (found != programs_.end()) return found->second;
  GLuint program = glCreateProgram();
  for (GlStageShader* stage : {vertex, geometry, pixel}) {
    if (stage) glAttachShader(program, stage->name);
  }
  glLinkProgram(program);
  GLint linked = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (!linked) {
    std::fprintf(stderr, "ruvo: linking shader stages failed: %s\n", programLog(program).c_str());
    glDeleteProgram(program);
    program = 0;
  }
  // A failure is cached as 0, so a combination that cannot link is not relinked on every draw;
  // Draw and Dispatch skip when they get 0.
  programs_[key] = program;
  return program;
}

// ---- mapping ----

bool GlContext::Map(GpuResource* resource, MappedSubresource* mapped) {
  *mapped = {nullptr, 0, 0};
  // Each Map hands out fresh zeroed staging memory sized depthPitch times depth. This is
  // write-discard: earlier contents are gone, and bytes the caller skips upload as zero.
  if (auto* texture = dynamic_cast<GlTexture*>(resource)) {
    if (!texture->dynamic) return false;
    texture->staging.assign(static_cast<size_t>(texture->depthPitch) * texture->depth, 0);
    *mapped = {texture->staging.data(), texture->rowPitch, texture->depthPitch};
    return true;
  }
  if (auto* buffer = dynamic_cast<GlBuffer*>(resource)) {
    if (!buffer->dynamic) return false;
    // Buffers report their size as both pitches.
    buffer->staging.assign(buffer->size, 0);
    *mapped = {buffer->staging.data(), buffer->size, buffer->size};
    return true;
  }
  return false;
}

void GlContext::Unmap(GpuResource* resource) {
  if (auto* texture = dynamic_cast<GlTexture*>(resource)) {
    // Empty staging means the resource was never mapped, or was already unmapped, so nothing is
    // uploaded.
    if (texture->staging.empty()) return;
    // The row length is given in texels from the padded pitch. For example, 512 bytes over 4-byte
    // texels gives 128, so the padding between rows is skipped.
    glPixelStorei(GL_UNPACK_ROW_LENGTH,
                  static_cast<GLint>(texture->rowPitch / texture->format->texelBytes));
    if (texture->target == GL_TEXTURE_3D) {
      // The image height equals the texture height, because Map's depth pitch is exactly the row
      // pitch times the height.
      glPixelStorei(GL_UNPACK_IMAGE_HEIGHT, static_cast<GLint>(texture->height));
      glTextureSubImage3D(texture->name, 0, 0, 0, 0, texture->width, texture->height,
                          texture->depth, texture->format->pixelFormat, texture->format->pixelType,
                          texture->staging.data());
      glPixelStorei(GL_UNPACK_IMAGE_HEIGHT, 0);
    } else {
      glTextureSubImage2D(texture->name, 0, 0, 0, texture->width, texture->height,
                          texture->format->pixelFormat, texture->format->pixelType,
                          texture->staging.data());
    }
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // Clearing staging makes a second Unmap a no-op.
    texture->staging.clear();
    return;
  }
  if (auto* buffer = dynamic_cast<GlBuffer*>(resource)) {
    if (buffer->staging.empty()) return;
    // Constant buffers are repacked to the GLSL layout again, exactly as at creation, before the
    // whole block is replaced.
    if (buffer->hasLayout) {
      std::vector<uint8_t> repacked(buffer->layout.glslSize);
      repackConstants(buffer->layout, buffer->staging.data(), buffer->size, repacked.data());
      glNamedBufferSubData(buffer->name, 0, static_cast<GLsizeiptr>(repacked.size()),
                           repacked.data());
    } else {
      glNamedBufferSubData(buffer->name, 0, buffer->size, buffer->staging.data());
    }
    buffer->staging.clear();
  }
}

// ---- registers ----

void GlContext::SetShader(ShaderStage stage, GpuStageShader* shader) {
  auto* glShader = static_cast<GlStageShader*>(shader);
  // A shader built for another stage empties the stage rather than leaving the previous shader
  // bound.
  if (glShader && glShader->stage != stage) glShader = nullptr;
  stages_[static_cast<uint32_t>(stage)].shader = glShader;
}

void GlContext::SetConstantBuffer(ShaderStage stage, uint32_t slot, GpuBuffer* buffer) {
  // Slots beyond Direct3D's register counts are ignored, here and in the other setters.
  if (slot < kConstantBufferSlots) {
    stages_[static_cast<uint32_t>(stage)].constantBuffers[slot] = static_cast<GlBuffer*>(buffer);
  }
}

void GlContext::SetShaderResource(ShaderStage stage, uint32_t slot, GpuView* view) {
  auto* glView = static_cast<GlView*>(view);
  // A view of the wrong kind is ignored and the previous binding stays; null empties the slot.
  if (glView && glView->kind != ViewKind::ShaderResource) return;
  if (slot < kShaderResourceSlots) stages_[static_cast<uint32_t>(stage)].resources[slot] = glView;
}

void GlContext::SetSampler(ShaderStage stage, uint32_t slot, GpuSamplerState* sampler) {
  if (slot < kSamplerSlots) {
    stages_[static_cast<uint32_t>(stage)].samplers[slot] = static_cast<GlSamplerState*>(sampler);
  }
}

void GlContext::SetComputeUnorderedAccessView(uint32_t slot, GpuView* view) {
  auto* glView = static_cast<GlView*>(view);
  if (glView && glView->kind != ViewKind::UnorderedAccess) return;
  if (slot < kUnorderedAccessSlots) computeUavs_[slot] = glView;
}

void GlContext::SetRenderTargets(uint32_t count, GpuView* const* targets, GpuView* depth) {
  SetRenderTargetsAndUnorderedAccessViews(count, targets, depth, 0, 0, nullptr);
}

void GlContext::SetRenderTargetsAndUnorderedAccessViews(uint32_t targetCount,
                                                        GpuView* const* targets, GpuView* depth,
                                                        uint32_t uavStart, uint32_t uavCount,
                                                        GpuView* const* uavs) {
  // At most 8 targets; every slot past the count is set to null.
  renderTargetCount_ = std::min<uint32_t>(targetCount, 8);
  for (uint32_t i = 0; i < 8; ++i) {
    renderTargets_[i] =
        i < renderTargetCount_ && targets ? static_cast<GlView*>(targets[i]) : nullptr;
  }
  depthView_ = static_cast<GlView*>(depth);
  // Every call empties all output unordered-access slots before filling the given range, and a
  // null array leaves that range empty too.
  for (auto& u : outputUavs_) u = nullptr;
  for (uint32_t i = 0; i < uavCount && uavStart + i < kUnorderedAccessSlots; ++i) {
    outputUavs_[uavStart + i] = uavs ? static_cast<GlView*>(uavs[i]) : nullptr;
  }
}

void GlContext::SetViewport(const GpuViewport& viewport) { viewport_ = viewport; }

void GlContext::SetBlendState(GpuBlendState* state, const float* blendFactor, uint32_t) {
  blend_ = static_cast<GlBlendState*>(state);
  // A null blend factor means 1 for all four components.
  for (int i = 0; i < 4; ++i) blendFactor_[i] = blendFactor ? blendFactor[i] : 1.0f;
}

void GlContext::SetRasterizerState(GpuRasterizerState* state) {
  rasterizer_ = static_cast<GlRasterizerState*>(state);
}

void GlContext::SetDepthStencilState(GpuDepthStencilState* state, uint32_t stencilRef) {
  depthStencil_ = static_cast<GlDepthStencilState*>(state);
  stencilRef_ = stencilRef;
}

void GlContext::SetInputLayout(GpuInputLayout* layout) {
  inputLayout_ = static_cast<GlInputLayout*>(layout);
}

void GlContext::SetVertexBuffer(uint32_t slot, GpuBuffer* buffer, uint32_t stride,
                                uint32_t offset) {
  // Only slot 0 exists here, because every layout attribute reads binding 0.
  if (slot != 0) return;
  vertexBuffer_ = static_cast<GlBuffer*>(buffer);
  vertexStride_ = stride;
  vertexOffset_ = offset;
}

void GlContext::SetIndexBuffer(GpuBuffer*, GpuFormat, uint32_t) {
  // Draws are never indexed; an index buffer has nothing to do here.
}

void GlContext::SetPrimitiveTopology(PrimitiveTopology topology) { topology_ = topology; }

// ---- clears and mips ----

void GlContext::ClearRenderTargetView(GpuView* view, const float rgba[4]) {
  auto* glView = static_cast<GlView*>(view);
  if (!glView || glView->kind != ViewKind::RenderTarget) return;
  // Clears go through their own framebuffer, so the attachments cached for draws stay valid.
  glNamedFramebufferTexture(clearFramebuffer_, GL_COLOR_ATTACHMENT0, glView->name,
                            static_cast<GLint>(glView->level));
  glNamedFramebufferDrawBuffer(clearFramebuffer_, GL_COLOR_ATTACHMENT0);
  // ApplyBlend sets the colour mask again before every draw, so forcing it on here does not leak
  // into draws.
  glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);  // a clear ignores the write mask
  glClearNamedFramebufferfv(clearFramebuffer_, GL_COLOR, 0, rgba);
  // The attachment is removed afterwards, so the clear framebuffer holds no reference to a texture
  // that may be deleted.
  glNamedFramebufferTexture(clearFramebuffer_, GL_COLOR_ATTACHMENT0, 0, 0);
}

void GlContext::ClearDepthStencilView(GpuView* view, float depth) {
  auto* glView = static_cast<GlView*>(view);
  if (!glView || glView->kind != ViewKind::DepthStencil) return;
  glNamedFramebufferTexture(depthClearFramebuffer_, GL_DEPTH_STENCIL_ATTACHMENT, glView->name,
                            static_cast<GLint>(glView->level));
  glNamedFramebufferDrawBuffer(depthClearFramebuffer_, GL_NONE);
  // GL's depth and stencil write masks also limit clears, so both are opened here;
  // ApplyDepthStencil sets them again at the next draw.
  glDepthMask(GL_TRUE);
  glStencilMask(0xFF);
  glClearNamedFramebufferfi(depthClearFramebuffer_, GL_DEPTH_STENCIL, 0, depth, 0);
  glNamedFramebufferTexture(depthClearFramebuffer_, GL_DEPTH_STENCIL_ATTACHMENT, 0, 0);
}

void GlContext::ClearUnorderedAccessViewFloat(GpuView* view, const float values[4]) {
  auto* glView = static_cast<GlView*>(view);
  if (!glView || glView->kind != ViewKind::UnorderedAccess) return;
  // The four float values are converted by GL to the view's format and written over its whole
  // level.
  glClearTexImage(glView->name, static_cast<GLint>(glView->level), GL_RGBA, GL_FLOAT, values);
}

void GlContext::GenerateMips(GpuView* shaderResourceView) {
  auto* glView = static_cast<GlView*>(shaderResourceView);
  if (!glView || glView->kind != ViewKind::ShaderResource) return;
  // For a view that made its own texture view, this regenerates only the levels that view covers.
  glGenerateTextureMipmap(glView->name);
}

// ---- drawing ----

void GlContext::BindStageResources(ShaderStage stage) {
  // Each combined sampler unit from translation pairs a texture register with a sampler register
  // and a GL unit, because GLSL samples through combined texture-sampler units.
  StageState& state = stages_[static_cast<uint32_t>(stage)];
  if (!state.shader) return;
  for (const CombinedSamplerUnit& unit : state.shader->samplerUnits) {
    GlView* view = state.resources[unit.textureRegister];
    if (view) {
      glBindTextureUnit(unit.unit, view->name);
    } else {
      // The unit's 2D and 3D targets both get an empty texture; the shader reads the one its
      // sampler type names.
      glBindTextureUnit(unit.unit, emptyTexture2D_);
      glBindTextureUnit(unit.unit, emptyTexture3D_);
    }
    // A unit with no sampler register, such as a texture that is only loaded from, gets sampler 0,
    // which uses the texture's own parameters. A sampler register with nothing bound gets the
    // linear, clamped default.
    GLuint sampler = 0;
    if (unit.samplerRegister != kNoSampler) {
      GlSamplerState* bound = state.samplers[unit.samplerRegister];
      sampler = bound ? bound->name : defaultSampler_;
    }
    glBindSampler(unit.unit, sampler);
  }
  // All 14 slots are rebound at every draw, at uniformBinding(stage, slot), so the stages never
  // share binding points; an empty slot binds buffer 0.
  for (uint32_t slot = 0; slot < kConstantBufferSlots; ++slot) {
    GlBuffer* buffer = state.constantBuffers[slot];
    glBindBufferBase(GL_UNIFORM_BUFFER, uniformBinding(stage, slot), buffer ? buffer->name : 0);
  }
}

void GlContext::BindImages(GlStageShader* shader, GlView* const* views) {
  if (!shader) return;
  // The image unit is the register number itself. Unbound registers get texture 0, so an image
  // left over from an earlier draw is never written.
  for (uint32_t reg : shader->imageRegisters) {
    GlView* view = reg < kUnorderedAccessSlots ? views[reg] : nullptr;
    if (view) {
      glBindImageTexture(reg, view->name, static_cast<GLint>(view->level),
                         view->layered ? GL_TRUE : GL_FALSE, 0, GL_READ_WRITE,
                         view->internalFormat);
    } else {
      glBindImageTexture(reg, 0, 0, GL_FALSE, 0, GL_READ_WRITE, GL_RGBA8);
    }
  }
}

void GlContext::ApplyFramebuffer() {
  // Collects the current targets' names and levels. The depth view always attaches at level 0.
  Attachments wanted;
  for (uint32_t i = 0; i < renderTargetCount_; ++i) {
    if (!renderTargets_[i]) continue;
    wanted.colorName[i] = renderTargets_[i]->name;
    wanted.colorLevel[i] = renderTargets_[i]->level;
  }
  if (depthView_) wanted.depthName = depthView_->name;
  // The framebuffer is only touched when the wanted attachments differ from the cache, or when
  // Forget has invalidated the cache.
  if (!attachmentsValid_ || !(wanted == attached_)) {
    // Only the attachments that change are touched: most passes swap one target.
    GLenum drawBuffers[kColorAttachments];
    for (uint32_t i = 0; i < kColorAttachments; ++i) {
      const bool same = attachmentsValid_ && wanted.colorName[i] == attached_.colorName[i] &&
                        wanted.colorLevel[i] == attached_.colorLevel[i];
      if (!same) {
        glNamedFramebufferTexture(drawFramebuffer_, GL_COLOR_ATTACHMENT0 + i, wanted.colorName[i],
                                  static_cast<GLint>(wanted.colorLevel[i]));
      }
      // Draw buffer i is active only when a target sits in slot i; fragment outputs to other slots
      // are discarded.
      drawBuffers[i] = wanted.colorName[i] ? GL_COLOR_ATTACHMENT0 + i : GL_NONE;
    }
    if (!attachmentsValid_ || wanted.depthName != attached_.depthName) {
      glNamedFramebufferTexture(drawFramebuffer_, GL_DEPTH_STENCIL_ATTACHMENT, wanted.depthName, 0);
    }
    glNamedFramebufferDrawBuffers(drawFramebuffer_, kColorAttachments, drawBuffers);
    attached_ = wanted;
    attachmentsValid_ = true;
  }
  const bool anyColor = std::any_of(std::begin(wanted.colorName), std::end(wanted.colorName),
                                    [](uint32_t name) { return name != 0; });
  // A framebuffer with no attachments needs default dimensions. These are taken from the
  // viewport's far corner, so a viewport at 0,0 of 256x128 gives 256x128.
  if (!anyColor && !wanted.depthName) {
    // A draw that only writes unordered-access views still rasterises over the viewport.
    const GLint width = std::max(1, static_cast<GLint>(viewport_.topLeftX + viewport_.width));
    const GLint height = std::max(1, static_cast<GLint>(viewport_.topLeftY + viewport_.height));
    glNamedFramebufferParameteri(drawFramebuffer_, GL_FRAMEBUFFER_DEFAULT_WIDTH, width);
    glNamedFramebufferParameteri(drawFramebuffer_, GL_FRAMEBUFFER_DEFAULT_HEIGHT, height);
  }
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFramebuffer_);
  // The viewport and depth range are reapplied at every draw, because SetViewport only records
  // them.
  glViewportIndexedf(0, viewport_.topLeftX, viewport_.topLeftY, viewport_.width, viewport_.height);
  glDepthRangeIndexed(0, viewport_.minDepth, viewport_.maxDepth);
}

void GlContext::ApplyRasterizer() {
  // No bound state means Direct3D's defaults, as everywhere the state pointer is null.
  const RasterizerDesc desc = rasterizer_ ? rasterizer_->desc : defaultRasterizerDesc();
  if (desc.cullMode == CullMode::None) {
    glDisable(GL_CULL_FACE);
  } else {
    glEnable(GL_CULL_FACE);
    glCullFace(desc.cullMode == CullMode::Front ? GL_FRONT : GL_BACK);
  }
  glFrontFace(desc.frontCounterClockwise ? GL_CCW : GL_CW);
  glPolygonMode(GL_FRONT_AND_BACK, desc.fillMode == FillMode::Wireframe ? GL_LINE : GL_FILL);
  // With depth clipping off, GL clamps depth instead of clipping, as Direct3D does.
  if (desc.depthClipEnable) {
    glDisable(GL_DEPTH_CLAMP);
  } else {
    glEnable(GL_DEPTH_CLAMP);
  }
}

// Direct3D's front and back faces follow the rasterizer's winding, as GL's do with glFrontFace.
void GlContext::ApplyDepthStencil() {
  const DepthStencilDesc desc = depthStencil_ ? depthStencil_->desc : defaultDepthStencilDesc();
  if (desc.depthEnable) {
    glEnable(GL_DEPTH_TEST);
  } else {
    glDisable(GL_DEPTH_TEST);  // as on Direct3D, this turns depth writes off as well
  }
  glDepthFunc(glCompareFunc(desc.depthFunc));
  glDepthMask(desc.depthWrite ? GL_TRUE : GL_FALSE);
  // With stencil off, the per-face settings left by an earlier draw are not reset, only disabled.
  if (!desc.stencilEnable) {
    glDisable(GL_STENCIL_TEST);
    return;
  }
  glEnable(GL_STENCIL_TEST);
  applyStencilFace(GL_FRONT, desc.frontFace, stencilRef_, desc.stencilReadMask,
                   desc.stencilWriteMask);
  applyStencilFace(GL_BACK, desc.backFace, stencilRef_, desc.stencilReadMask,
                   desc.stencilWriteMask);
}

void GlContext::ApplyBlend() {
  const BlendDesc desc = blend_ ? blend_->desc : defaultBlendDesc();
  // Only render target 0's description is read, and it is applied to draw buffer 0 alone.
  const RenderTargetBlendDesc& target = desc.renderTarget[0];
  if (target.blendEnable) {
    glEnablei(GL_BLEND, 0);
    glBlendFuncSeparatei(0, glBlendFactor(target.srcBlend), glBlendFactor(target.destBlend),
                         glBlendFactor(target.srcBlendAlpha), glBlendFactor(target.destBlendAlpha));
    glBlendEquationSeparatei(0, glBlendEquation(target.blendOp),
                             glBlendEquation(target.blendOpAlpha));
  } else {
    glDisablei(GL_BLEND, 0);
  }
  glBlendColor(blendFactor_[0], blendFactor_[1], blendFactor_[2], blendFactor_[3]);
  const uint8_t mask = target.renderTargetWriteMask;
  // Mask bits 1, 2, 4 and 8 are red, green, blue and alpha; for example, 0x7 writes colour and
  // keeps alpha.
  glColorMaski(0, (mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0, (mask & 8) != 0);
}

void GlContext::Draw(uint32_t vertexCount, uint32_t startVertex) {
  StageState& vs = stages_[static_cast<uint32_t>(ShaderStage::Vertex)];
  StageState& gs = stages_[static_cast<uint32_t>(ShaderStage::Geometry)];
  StageState& ps = stages_[static_cast<uint32_t>(ShaderStage::Pixel)];
  // A zero-vertex draw, or a draw with no vertex shader, changes no GL state.
  if (vertexCount == 0 || !vs.shader) return;
  // As on Direct3D, a vertex shader with inputs draws nothing without an input layout.
  if (vs.shader->readsVertexInputs && (!inputLayout_ || !vertexBuffer_)) return;
  // Any topology other than a triangle list or strip draws nothing.
  GLenum mode = GL_TRIANGLES;
  if (topology_ == PrimitiveTopology::TriangleStrip) {
    mode = GL_TRIANGLE_STRIP;
  } else if (topology_ != PrimitiveTopology::TriangleList) {
    return;
  }
  // The program is bound before the resources, because uniform bindings and units apply to
  // whatever program draws next.
  const GLuint program = ProgramFor(vs.shader, gs.shader, ps.shader);
  if (!program) return;
  glUseProgram(program);
  for (ShaderStage stage : {ShaderStage::Vertex, ShaderStage::Geometry, ShaderStage::Pixel}) {
    BindStageResources(stage);
  }
  BindImages(ps.shader, outputUavs_);
  ApplyFramebuffer();
  ApplyRasterizer();
  ApplyDepthStencil();
  ApplyBlend();
  // The vertex buffer is attached at every draw with the current stride and offset, because the
  // layout and buffer can change independently.
  const GLuint vertexArray = inputLayout_ ? inputLayout_->vertexArray : emptyVertexArray_;
  glBindVertexArray(vertexArray);
  if (inputLayout_) {
    glVertexArrayVertexBuffer(vertexArray, 0, vertexBuffer_ ? vertexBuffer_->name : 0,
                              vertexOffset_, static_cast<GLsizei>(vertexStride_));
  }
  glDrawArrays(mode, static_cast<GLint>(startVertex), static_cast<GLsizei>(vertexCount));
  // Image writes from the pixel stage are made visible to every later use before the next GL
  // command reads them.
  if (ps.shader && !ps.shader->imageRegisters.empty()) glMemoryBarrier(GL_ALL_BARRIER_BITS);
}

void GlContext::Dispatch(uint32_t x, uint32_t y, uint32_t z) {
  StageState& cs = stages_[static_cast<uint32_t>(ShaderStage::Compute)];
  // A zero group count in any dimension, or no compute shader, dispatches nothing.
  if (x == 0 || y == 0 || z == 0 || !cs.shader) return;
  const GLuint program = ProgramFor(nullptr, nullptr, cs.shader);
  if (!program) return;
  glUseProgram(program);
  BindStageResources(ShaderStage::Compute);
  BindImages(cs.shader, computeUavs_);
  glDispatchCompute(x, y, z);
  // The barrier makes compute writes visible to the draws, dispatches and readbacks that follow.
  glMemoryBarrier(GL_ALL_BARRIER_BITS);
}

bool GlContext::ReadBack(GpuTexture* resource, uint32_t mipLevel, void* out, uint32_t size) {
  auto* texture = static_cast<GlTexture*>(resource);
  if (!texture || !out || mipLevel >= texture->levels) return false;
  // The size must equal the tightly packed level exactly. For example, 256x256 RGBA8 at level 1
  // gives 128*128*4 = 65536 bytes; a volume also multiplies by its depth at that level.
  const uint64_t expected =
      static_cast<uint64_t>(levelSize(texture->width, mipLevel)) *
      levelSize(texture->height, mipLevel) *
      (texture->target == GL_TEXTURE_3D ? levelSize(texture->depth, mipLevel) : 1) *
      texture->format->texelBytes;
  if (expected != size) return false;
  // Depth formats come back as 32-bit floats through the table's GL_DEPTH_COMPONENT and GL_FLOAT
  // pair, four bytes per texel, matching the expected size.
  glGetTextureImage(texture->name, static_cast<GLint>(mipLevel), texture->format->pixelFormat,
                    texture->format->pixelType, static_cast<GLsizei>(size), out);
  return true;
}

// Blits level 0 of the texture to the window's framebuffer 0. The destination runs from
// windowHeight to 0, flipping the image: rows were rendered top first under the upper-left origin,
// while the window's origin is bottom left.
void GlContext::PresentTexture(GpuTexture* resource, uint32_t windowWidth, uint32_t windowHeight) {
  auto* texture = static_cast<GlTexture*>(resource);
  if (!texture) return;
  glNamedFramebufferTexture(readFramebuffer_, GL_COLOR_ATTACHMENT0, texture->name, 0);
  glNamedFramebufferReadBuffer(readFramebuffer_, GL_COLOR_ATTACHMENT0);
  // sRGB conversion is off for the blit so the encoded bytes are copied as they are; it is turned
  // back on for later draws.
  glDisable(GL_FRAMEBUFFER_SRGB);
  const bool sameSize = windowWidth == texture->width && windowHeight == texture->height;
  glBlitNamedFramebuffer(readFramebuffer_, 0, 0, 0, static_cast<GLint>(texture->width),
                         static_cast<GLint>(texture->height), 0, static_cast<GLint>(windowHeight),
                         static_cast<GLint>(windowWidth), 0, GL_COLOR_BUFFER_BIT,
                         sameSize ? GL_NEAREST : GL_LINEAR);
  glEnable(GL_FRAMEBUFFER_SRGB);
  glNamedFramebufferTexture(readFramebuffer_, GL_COLOR_ATTACHMENT0, 0, 0);
}

}  // namespace ruvo
