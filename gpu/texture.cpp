/*
 * Creates the GPU resources and views behind the texture classes through the GpuContext, and moves
 * CPU texels into them. Each Create records the size and format, builds a description from the
 * flags and creates the resource, with initial texels if any were given. It then makes the views
 * one by one and returns false at the first that fails. Views made before a failure stay set, and
 * the destructors release them along with the resource. Upload maps a resource, copies tightly
 * packed rows to the driver's pitches and unmaps it.
 */
#include "gpu/texture.h"

#include "runtime/heap.h"

namespace ruvo {

// The byte count is chosen from ranges of the format's numeric value. Any value outside the listed
// ranges gives 0.
uint32_t FormatByteSize(GpuFormat format) {
  const uint32_t value = static_cast<uint32_t>(format);
  if (value >= 1 && value <= 4) return 16;
  if (value >= 5 && value <= 8) return 12;
  if (value >= 15 && value <= 18) return 8;
  if (value >= 27 && value <= 32) return 4;
  if (value == 39 || value == 41 || value == 42 || value == 43) return 4;
  return 0;
}

// ---- Texture ----

Texture::~Texture() {
  releaseObject(unorderedAccessView);
  releaseObject(renderTargetView);
  releaseObject(shaderResourceView);
}

GpuContext* Texture::Context() const { return context; }

// Does nothing unless a Create with UnorderedAccess succeeded in making the view.
void Texture::ClearUnorderedAccessView(const float values[4]) {
  GpuContext* context = Context();
  if (context && unorderedAccessView)
    context->ClearUnorderedAccessViewFloat(unorderedAccessView, values);
}

namespace {

GpuView* makeView(GpuContext* context, GpuTexture* texture, ViewKind kind, GpuFormat format,
                  uint32_t mipLevels) {
  // Every view starts at the most detailed mip. mipLevels is a count of levels, or kAllMips for
  // the rest of the chain.
  return context->CreateView(texture, {kind, format, 0, mipLevels});
}

// Copies tightly packed rows to the driver's pitch, slice by slice.
void copyRows(const MappedSubresource& mapped, const uint8_t* source, uint32_t rowSize,
              uint32_t rows, uint32_t slices) {
  // The source is tightly packed, so row y of slice z starts at (z * rows + y) * rowSize. With
  // rowSize 256 and 4 rows, row 2 of slice 1 starts at 6 * 256 = 1536. The destination steps by
  // the driver's rowPitch and depthPitch instead, which may be larger.
  for (uint32_t z = 0; z < slices; ++z) {
    for (uint32_t y = 0; y < rows; ++y) {
      copyMemory(static_cast<uint8_t*>(mapped.data) + z * mapped.depthPitch + y * mapped.rowPitch,
                 source + (z * rows + y) * rowSize, rowSize);
    }
  }
}

}  // namespace

// ---- Texture2D ----

Texture2D::~Texture2D() { releaseObject(resource); }

bool Texture2D::Create(uint32_t w, uint32_t h, GpuFormat textureFormat, TextureFlags flags,
                       const void* texels) {
  GpuContext* context = Context();
  // A Create that made the resource but then failed on a view also blocks any later Create on this
  // object.
  if (!context || resource) return false;  // one Create per object
  width = w;
  height = h;
  format = textureFormat;
  // One mip level, one array slice and one sample, so initial texels only ever have to describe
  // level 0.
  Texture2DDesc desc = {w, h, 1, 1, textureFormat, 1, 0, Usage::Default, BindFlag::ShaderResource,
                        0, 0};
  if (hasFlag(flags, TextureFlags::RenderTarget)) desc.bindFlags |= BindFlag::RenderTarget;
  if (hasFlag(flags, TextureFlags::UnorderedAccess)) desc.bindFlags |= BindFlag::UnorderedAccess;
  if (hasFlag(flags, TextureFlags::Dynamic)) {
    desc.usage = Usage::Dynamic;
    // Only a dynamic texture is mappable for writing. Without this flag the backend's Map refuses
    // the texture and Upload leaves it unchanged.
    desc.cpuAccessFlags = kCpuAccessWrite;
  }
  // The row pitch is the tight row size: a width of 64 at 16 bytes per texel gives 1024. The slice
  // pitch is 0 because there is a single slice.
  const SubresourceData initial = {texels, FormatByteSize(textureFormat) * w, 0};
  resource = context->CreateTexture2D(desc, texels ? &initial : nullptr);
  if (!resource) return false;
  shaderResourceView = makeView(context, resource, ViewKind::ShaderResource, textureFormat, 1);
  if (!shaderResourceView) return false;
  if (hasFlag(flags, TextureFlags::RenderTarget)) {
    renderTargetView = makeView(context, resource, ViewKind::RenderTarget, textureFormat, 1);
    if (!renderTargetView) return false;
  }
  if (hasFlag(flags, TextureFlags::UnorderedAccess)) {
    // format was set to textureFormat above, so this view uses the same format as the others.
    unorderedAccessView = makeView(context, resource, ViewKind::UnorderedAccess, format, 1);
    if (!unorderedAccessView) return false;
  }
  return true;
}

void Texture2D::Upload(const void* texels) {
  GpuContext* context = Context();
  MappedSubresource mapped;
  if (!context || !resource || !texels || !context->Map(resource, &mapped)) return;
  // Exactly height rows of FormatByteSize(format) * width bytes are read, so texels must hold at
  // least that many bytes.
  copyRows(mapped, static_cast<const uint8_t*>(texels), FormatByteSize(format) * width, height, 1);
  context->Unmap(resource);
}

// ---- DepthBuffer ----

DepthBuffer::~DepthBuffer() { releaseObject(depthStencilView); }

bool DepthBuffer::Create(uint32_t w, uint32_t h, GpuFormat, TextureFlags flags, const void*) {
  GpuContext* context = Context();
  if (!context || resource) return false;
  width = w;
  height = h;
  // The requested format is ignored. The resource is typeless so that a D24S8 depth view and an
  // R24 shader view can both be made on it.
  format = GpuFormat::R24G8Typeless;
  const bool readable = hasFlag(flags, TextureFlags::ShaderReadable);
  Texture2DDesc desc = {
      w, h, 1, 1, GpuFormat::R24G8Typeless, 1, 0, Usage::Default, BindFlag::DepthStencil, 0, 0};
  // The shader-resource bind flag is added only when a shader view will be made below, since a
  // view needs its bind flag on the resource.
  if (readable) desc.bindFlags |= BindFlag::ShaderResource;
  resource = context->CreateTexture2D(desc, nullptr);
  if (!resource) return false;
  // The depth-stencil view fixes the typed depth format of the typeless resource.
  depthStencilView =
      makeView(context, resource, ViewKind::DepthStencil, GpuFormat::D24UnormS8Uint, 1);
  if (!depthStencilView) return false;
  if (readable) {
    // kAllMips on this single-level resource covers just that one level.
    shaderResourceView = makeView(context, resource, ViewKind::ShaderResource,
                                  GpuFormat::R24UnormX8Typeless, kAllMips);
    if (!shaderResourceView) return false;
  }
  return true;
}

void DepthBuffer::ClearDepth(float depth) {
  GpuContext* context = Context();
  if (context && depthStencilView) context->ClearDepthStencilView(depthStencilView, depth);
}

// ---- RenderTarget ----

RenderTarget::~RenderTarget() { releaseObject(renderTargetView); }

bool RenderTarget::Create(uint32_t w, uint32_t h, GpuFormat textureFormat, TextureFlags flags,
                          const void*) {
  return Texture2D::Create(w, h, textureFormat, flags | TextureFlags::RenderTarget, nullptr);
}

void RenderTarget::BindAsTarget(DepthBuffer* depth) {
  GpuContext* context = Context();
  if (!context) return;
  GpuView* targets[] = {renderTargetView};
  // Replaces all bound render targets with this one. A null depth argument binds no depth buffer.
  context->SetRenderTargets(1, targets, depth ? depth->GetDepthStencilView() : nullptr);
  // The viewport starts at the origin, spans the full target and uses depth 0 to 1; a 1280 by 720
  // target gets a 1280 by 720 viewport.
  context->SetViewport({0, 0, static_cast<float>(width), static_cast<float>(height), 0, 1});
}

void RenderTarget::ClearColor(const float rgba[4]) {
  GpuContext* context = Context();
  if (context && renderTargetView) context->ClearRenderTargetView(renderTargetView, rgba);
}

// ---- Texture3D ----

Texture3D::~Texture3D() { releaseObject(resource); }

bool Texture3D::Create(uint32_t w, uint32_t h, uint32_t d, GpuFormat textureFormat,
                       TextureFlags flags, const void* texels) {
  GpuContext* context = Context();
  if (!context || resource) return false;
  width = w;
  height = h;
  depth = d;
  format = textureFormat;
  // A mip count of 0 asks for the full chain, and the generate-mips flag lets GenerateMips refill
  // the chain later. Because the chain has several levels, the backend writes the initial texels
  // into level 0 after creation instead of at creation.
  Texture3DDesc desc = {w,
                        h,
                        d,
                        0,
                        textureFormat,
                        Usage::Default,
                        BindFlag::ShaderResource,
                        0,
                        kResourceMiscGenerateMips};
  if (hasFlag(flags, TextureFlags::RenderTarget)) desc.bindFlags |= BindFlag::RenderTarget;
  if (hasFlag(flags, TextureFlags::UnorderedAccess)) desc.bindFlags |= BindFlag::UnorderedAccess;
  // Worked example: width 32 at 4 bytes per texel and height 16 give a row pitch of 128 and a
  // slice pitch of 2048.
  const uint32_t pitch = FormatByteSize(textureFormat) * w;
  const SubresourceData initial = {texels, pitch, pitch * h};
  resource = context->CreateTexture3D(desc, texels ? &initial : nullptr);
  if (!resource) return false;
  shaderResourceView =
      makeView(context, resource, ViewKind::ShaderResource, textureFormat, kAllMips);
  if (!shaderResourceView) return false;
  if (hasFlag(flags, TextureFlags::UnorderedAccess)) {
    // The unordered-access view covers level 0 only.
    unorderedAccessView = makeView(context, resource, ViewKind::UnorderedAccess, format, 1);
    if (!unorderedAccessView) return false;
  }
  return true;
}

void Texture3D::Upload(const void* texels) {
  GpuContext* context = Context();
  MappedSubresource mapped;
  if (!context || !resource || !texels || !context->Map(resource, &mapped)) return;
  copyRows(mapped, static_cast<const uint8_t*>(texels), FormatByteSize(format) * width, height,
           depth);
  context->Unmap(resource);
}

void Texture3D::GenerateMips() {
  GpuContext* context = Context();
  // Does nothing before a successful Create, because the shader-resource view is still null.
  if (context && shaderResourceView) context->GenerateMips(shaderResourceView);
}

}  // namespace ruvo
