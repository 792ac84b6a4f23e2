/*
 * Implements the GpuContext backend on Direct3D 11. Each Gpu handle is a small wrapper that owns
 * one D3D11 interface and releases it in its destructor. The context turns engine descriptions
 * into D3D11 ones, creates objects on the device and issues state, clear, draw and dispatch calls
 * on the device context. Engine enums and formats are cast straight to their D3D11 counterparts,
 * so their numeric values must match. Handles are downcast with static_cast everywhere except Map
 * and Unmap, so every handle passed in must come from this backend. Texture read-back copies one
 * level to a staging resource, maps it and repacks the rows tightly.
 */
#include "gpu/win32/d3d11_context.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "gpu/win32/hlsl_compiler_d3d.h"

namespace ruvo {

namespace {

// Nulling the pointer after Release makes a second call on the same variable do nothing.
template <typename T>
void release(T*& object) {
  if (object) object->Release();
  object = nullptr;
}

// Gives a dimension at a mip level, never below 1. For example, 100 at level 3 is 12, and at level
// 7 the shift gives 0, which becomes 1.
uint32_t levelSize(uint32_t size, uint32_t level) { return std::max(size >> level, 1u); }

// Bytes per texel as read back; 0 for formats the backend does not read.
uint32_t texelBytes(GpuFormat format) {
  // The byte count is chosen from ranges of the numeric format value. Any value outside them gives
  // 0, which makes ReadBack refuse the texture.
  const auto value = static_cast<uint32_t>(format);
  if (value >= 1 && value <= 4) return 16;
  if (value >= 5 && value <= 8) return 12;
  if (value == 10 || (value >= 15 && value <= 18)) return 8;
  if (value >= 27 && value <= 32) return 4;
  if (value >= 39 && value <= 46) return 4;
  if (value == 57) return 2;
  return 0;
}

// Texels of these formats carry 24 depth bits and 8 stencil bits. ReadBack converts them to floats
// instead of copying the raw bytes.
bool isPackedDepth(GpuFormat format) {
  return format == GpuFormat::R24G8Typeless || format == GpuFormat::D24UnormS8Uint ||
         format == GpuFormat::R24UnormX8Typeless;
}

// Relies on GpuFormat sharing DXGI_FORMAT's numbering.
DXGI_FORMAT dxgi(GpuFormat format) { return static_cast<DXGI_FORMAT>(format); }

}  // namespace

// ---- objects ----

class D3DTexture final : public GpuTexture {
 public:
  // Owns one reference to the resource. volume selects 3D views and 3D staging copies, dynamic
  // decides whether Map accepts the texture, and levels bounds the mip ReadBack may ask for.
  ~D3DTexture() override { release(resource); }
  ID3D11Resource* resource = nullptr;
  bool volume = false;
  bool dynamic = false;
  GpuFormat format = GpuFormat::Unknown;
  uint32_t width = 0, height = 0, depth = 1, levels = 1;
};

class D3DView final : public GpuView {
 public:
  ~D3DView() override { release(view); }
  ViewKind kind = ViewKind::ShaderResource;
  ID3D11View* view = nullptr;  // the derived view interface of `kind`

  // Each accessor returns the interface only when the stored kind matches. A view of the wrong
  // kind therefore binds or clears null instead of being used as the wrong interface.
  ID3D11ShaderResourceView* AsShaderResource() const {
    return kind == ViewKind::ShaderResource ? static_cast<ID3D11ShaderResourceView*>(view)
                                            : nullptr;
  }
  ID3D11RenderTargetView* AsRenderTarget() const {
    return kind == ViewKind::RenderTarget ? static_cast<ID3D11RenderTargetView*>(view) : nullptr;
  }
  ID3D11UnorderedAccessView* AsUnorderedAccess() const {
    return kind == ViewKind::UnorderedAccess ? static_cast<ID3D11UnorderedAccessView*>(view)
                                             : nullptr;
  }
  ID3D11DepthStencilView* AsDepthStencil() const {
    return kind == ViewKind::DepthStencil ? static_cast<ID3D11DepthStencilView*>(view) : nullptr;
  }
};

class D3DBuffer final : public GpuBuffer {
 public:
  // Owns one reference to the buffer. dynamic decides whether Map accepts it.
  ~D3DBuffer() override { release(buffer); }
  ID3D11Buffer* buffer = nullptr;
  bool dynamic = false;
};

// Owns one reference to a state interface. Base keeps the engine's handle types distinct, so a
// blend state cannot be passed where a sampler is expected.
template <typename Base, typename Interface>
class D3DState final : public Base {
 public:
  explicit D3DState(Interface* s) : state(s) {}
  ~D3DState() override { release(state); }
  Interface* state;
};
using D3DSamplerState = D3DState<GpuSamplerState, ID3D11SamplerState>;
using D3DBlendState = D3DState<GpuBlendState, ID3D11BlendState>;
using D3DRasterizerState = D3DState<GpuRasterizerState, ID3D11RasterizerState>;
using D3DDepthStencilState = D3DState<GpuDepthStencilState, ID3D11DepthStencilState>;
using D3DInputLayout = D3DState<GpuInputLayout, ID3D11InputLayout>;

class D3DShaderCode final : public GpuShaderCode {
 public:
  ~D3DShaderCode() override { release(bytecode); }
  // The bytecode is kept for creating stage objects and input layouts. The reflection is filled
  // once by CompileShader and lives as long as this object.
  const ShaderReflection& Reflection() const override { return reflection; }
  ID3DBlob* bytecode = nullptr;
  ShaderReflection reflection;
};

class D3DStageShader final : public GpuStageShader {
 public:
  ~D3DStageShader() override { release(shader); }
  // The stage is recorded so that SetShader can refuse to bind this shader to a different stage.
  ShaderStage stage = ShaderStage::Vertex;
  ID3D11DeviceChild* shader = nullptr;  // the stage's own shader interface
};

namespace {

// A null handle gives a null interface, and so does a view of another kind, through the As
// accessors.
ID3D11ShaderResourceView* srvOf(GpuView* view) {
  return view ? static_cast<D3DView*>(view)->AsShaderResource() : nullptr;
}
ID3D11RenderTargetView* rtvOf(GpuView* view) {
  return view ? static_cast<D3DView*>(view)->AsRenderTarget() : nullptr;
}
ID3D11UnorderedAccessView* uavOf(GpuView* view) {
  return view ? static_cast<D3DView*>(view)->AsUnorderedAccess() : nullptr;
}
ID3D11DepthStencilView* dsvOf(GpuView* view) {
  return view ? static_cast<D3DView*>(view)->AsDepthStencil() : nullptr;
}
ID3D11Buffer* bufferOf(GpuBuffer* buffer) {
  return buffer ? static_cast<D3DBuffer*>(buffer)->buffer : nullptr;
}

// Only the pointer and the pitches are carried over; the texels themselves are not copied here.
D3D11_SUBRESOURCE_DATA subresource(const SubresourceData& data) {
  return {data.data, data.rowPitch, data.slicePitch};
}

// Creation data must describe every level of a texture with several; the callers' texels are
// level 0 only, so such a texture is made empty and its first level written afterwards (the
// others follow from GenerateMips).
void fillFirstLevel(ID3D11DeviceContext* context, ID3D11Resource* resource,
                    const D3D11_SUBRESOURCE_DATA& data) {
  // A null box writes the whole of subresource 0, which is level 0, at the caller's pitches.
  context->UpdateSubresource(resource, 0, nullptr, data.pSysMem, data.SysMemPitch,
                             data.SysMemSlicePitch);
}

}  // namespace

// ---- creation ----

D3D11Context::D3D11Context(ID3D11Device* device, ID3D11DeviceContext* context)
    : device_(device), context_(context) {}

// Wraps an existing 2D texture and takes over the caller's reference, which the destructor
// releases. dynamic stays false here, so Map refuses an adopted texture unless CreateTexture2D
// sets the flag afterwards.
GpuTexture* D3D11Context::AdoptTexture2D(ID3D11Texture2D* resource) {
  if (!resource) return nullptr;
  D3D11_TEXTURE2D_DESC desc = {};
  resource->GetDesc(&desc);
  auto* texture = new D3DTexture();
  texture->resource = resource;
  texture->format = static_cast<GpuFormat>(desc.Format);
  texture->width = desc.Width;
  texture->height = desc.Height;
  texture->levels = desc.MipLevels;
  return texture;
}

GpuTexture* D3D11Context::CreateTexture2D(const Texture2DDesc& desc,
                                          const SubresourceData* initial) {
  D3D11_TEXTURE2D_DESC d3d = {};
  d3d.Width = desc.width;
  d3d.Height = desc.height;
  d3d.MipLevels = desc.mipLevels;
  d3d.ArraySize = desc.arraySize;
  d3d.Format = dxgi(desc.format);
  d3d.SampleDesc = {desc.sampleCount, desc.sampleQuality};
  d3d.Usage = static_cast<D3D11_USAGE>(desc.usage);
  d3d.BindFlags = desc.bindFlags;
  d3d.CPUAccessFlags = desc.cpuAccessFlags;
  d3d.MiscFlags = desc.miscFlags;
  D3D11_SUBRESOURCE_DATA data = {};
  if (initial && initial->data) data = subresource(*initial);
  ID3D11Texture2D* resource = nullptr;
  // Initial data goes into the creation call only for a single-level texture. A texture with any
  // other mip count is created empty, and level 0 is then written by fillFirstLevel.
  const bool dataAtCreation = data.pSysMem && d3d.MipLevels == 1;
  if (FAILED(device_->CreateTexture2D(&d3d, dataAtCreation ? &data : nullptr, &resource)))
    return nullptr;
  if (data.pSysMem && !dataAtCreation) fillFirstLevel(context_, resource, data);
  // AdoptTexture2D reads the description back, so format, size and levels describe the texture as
  // it was actually created.
  auto* texture = static_cast<D3DTexture*>(AdoptTexture2D(resource));
  texture->dynamic = desc.usage == Usage::Dynamic;
  return texture;
}

GpuTexture* D3D11Context::CreateTexture3D(const Texture3DDesc& desc,
                                          const SubresourceData* initial) {
  D3D11_TEXTURE3D_DESC d3d = {};
  d3d.Width = desc.width;
  d3d.Height = desc.height;
  d3d.Depth = desc.depth;
  d3d.MipLevels = desc.mipLevels;
  d3d.Format = dxgi(desc.format);
  d3d.Usage = static_cast<D3D11_USAGE>(desc.usage);
  d3d.BindFlags = desc.bindFlags;
  d3d.CPUAccessFlags = desc.cpuAccessFlags;
  d3d.MiscFlags = desc.miscFlags;
  D3D11_SUBRESOURCE_DATA data = {};
  if (initial && initial->data) data = subresource(*initial);
  ID3D11Texture3D* resource = nullptr;
  // Texture3D asks for mip count 0, so its texels always take the fillFirstLevel path.
  const bool dataAtCreation = data.pSysMem && d3d.MipLevels == 1;
  if (FAILED(device_->CreateTexture3D(&d3d, dataAtCreation ? &data : nullptr, &resource)))
    return nullptr;
  if (data.pSysMem && !dataAtCreation) fillFirstLevel(context_, resource, data);
  resource->GetDesc(&d3d);  // the level count the full chain came to
  auto* texture = new D3DTexture();
  texture->resource = resource;
  texture->volume = true;
  texture->dynamic = desc.usage == Usage::Dynamic;
  texture->format = desc.format;
  texture->width = desc.width;
  texture->height = desc.height;
  texture->depth = desc.depth;
  texture->levels = d3d.MipLevels;
  return texture;
}

namespace {

HRESULT createShaderResourceView(ID3D11Device* device, const D3DTexture& texture,
                                 const ViewDesc& desc, ID3D11View** view) {
  D3D11_SHADER_RESOURCE_VIEW_DESC d3d = {};
  d3d.Format = dxgi(desc.format);
  // kAllMips becomes minus 1, which in D3D11 means every level from mostDetailedMip down to the
  // end of the chain.
  const UINT levels = desc.mipLevels == kAllMips ? static_cast<UINT>(-1) : desc.mipLevels;
  if (texture.volume) {
    d3d.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE3D;
    d3d.Texture3D = {desc.mostDetailedMip, levels};
  } else {
    d3d.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
    d3d.Texture2D = {desc.mostDetailedMip, levels};
  }
  ID3D11ShaderResourceView* created = nullptr;
  const HRESULT result = device->CreateShaderResourceView(texture.resource, &d3d, &created);
  *view = created;
  return result;
}

HRESULT createRenderTargetView(ID3D11Device* device, const D3DTexture& texture,
                               const ViewDesc& desc, ID3D11View** view) {
  D3D11_RENDER_TARGET_VIEW_DESC d3d = {};
  d3d.Format = dxgi(desc.format);
  if (texture.volume) {
    d3d.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE3D;
    // Volume render-target views cover every depth slice: the first slice is 0 and the size is
    // minus 1.
    d3d.Texture3D = {desc.mostDetailedMip, 0, static_cast<UINT>(-1)};
  } else {
    d3d.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2D;
    d3d.Texture2D = {desc.mostDetailedMip};
  }
  ID3D11RenderTargetView* created = nullptr;
  const HRESULT result = device->CreateRenderTargetView(texture.resource, &d3d, &created);
  *view = created;
  return result;
}

HRESULT createUnorderedAccessView(ID3D11Device* device, const D3DTexture& texture,
                                  const ViewDesc& desc, ID3D11View** view) {
  D3D11_UNORDERED_ACCESS_VIEW_DESC d3d = {};
  d3d.Format = dxgi(desc.format);
  if (texture.volume) {
    d3d.ViewDimension = D3D11_UAV_DIMENSION_TEXTURE3D;
    // As with render targets, a volume unordered-access view spans all depth slices of its mip.
    d3d.Texture3D = {desc.mostDetailedMip, 0, static_cast<UINT>(-1)};
  } else {
    d3d.ViewDimension = D3D11_UAV_DIMENSION_TEXTURE2D;
    d3d.Texture2D = {desc.mostDetailedMip};
  }
  ID3D11UnorderedAccessView* created = nullptr;
  const HRESULT result = device->CreateUnorderedAccessView(texture.resource, &d3d, &created);
  *view = created;
  return result;
}

HRESULT createDepthStencilView(ID3D11Device* device, const D3DTexture& texture,
                               const ViewDesc& desc, ID3D11View** view) {
  // Depth-stencil views are made only on 2D textures; a volume gets E_INVALIDARG and so a null
  // view.
  if (texture.volume) return E_INVALIDARG;
  D3D11_DEPTH_STENCIL_VIEW_DESC d3d = {};
  d3d.Format = dxgi(desc.format);
  d3d.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2D;
  d3d.Flags = 0;
  d3d.Texture2D = {desc.mostDetailedMip};
  ID3D11DepthStencilView* created = nullptr;
  const HRESULT result = device->CreateDepthStencilView(texture.resource, &d3d, &created);
  *view = created;
  return result;
}

}  // namespace

GpuView* D3D11Context::CreateView(GpuTexture* resource, const ViewDesc& desc) {
  auto* texture = static_cast<D3DTexture*>(resource);
  if (!texture) return nullptr;
  ViewDesc resolved = desc;
  // An Unknown format falls back to the texture's own format.
  if (resolved.format == GpuFormat::Unknown) resolved.format = texture->format;
  ID3D11View* view = nullptr;
  HRESULT result = E_INVALIDARG;
  // A kind not listed keeps E_INVALIDARG, so it yields null.
  switch (desc.kind) {
    case ViewKind::ShaderResource:
      result = createShaderResourceView(device_, *texture, resolved, &view);
      break;
    case ViewKind::RenderTarget:
      result = createRenderTargetView(device_, *texture, resolved, &view);
      break;
    case ViewKind::UnorderedAccess:
      result = createUnorderedAccessView(device_, *texture, resolved, &view);
      break;
    case ViewKind::DepthStencil:
      result = createDepthStencilView(device_, *texture, resolved, &view);
      break;
  }
  // A success without an interface counts as failure. release drops any interface that was still
  // returned.
  if (FAILED(result) || !view) {
    release(view);
    return nullptr;
  }
  auto* wrapped = new D3DView();
  // The kind is stored because the As accessors decide from it how the view may be used.
  wrapped->kind = desc.kind;
  wrapped->view = view;
  return wrapped;
}

GpuBuffer* D3D11Context::CreateBuffer(const BufferDesc& desc, const SubresourceData* initial,
                                      const GpuShaderCode*) {
  // The values follow the field order of D3D11_BUFFER_DESC.
  const D3D11_BUFFER_DESC d3d = {desc.byteWidth, static_cast<D3D11_USAGE>(desc.usage),
                                 desc.bindFlags, desc.cpuAccessFlags,
                                 desc.miscFlags, desc.structureByteStride};
  D3D11_SUBRESOURCE_DATA data = {};
  if (initial && initial->data) data = subresource(*initial);
  ID3D11Buffer* created = nullptr;
  // Initial data is passed only when the caller gave a non-null data pointer; otherwise the buffer
  // is created uninitialised.
  if (FAILED(device_->CreateBuffer(&d3d, data.pSysMem ? &data : nullptr, &created))) return nullptr;
  auto* buffer = new D3DBuffer();
  buffer->buffer = created;
  buffer->dynamic = desc.usage == Usage::Dynamic;
  return buffer;
}

GpuInputLayout* D3D11Context::CreateInputLayout(const InputElementDesc* elements, uint32_t count,
                                                const GpuShaderCode* vertexCode) {
  const auto* code = static_cast<const D3DShaderCode*>(vertexCode);
  // Missing bytecode, a null element array or an empty list returns null without calling the
  // device.
  if (!code || !code->bytecode || !elements || count == 0) return nullptr;
  std::vector<D3D11_INPUT_ELEMENT_DESC> d3d(count);
  for (uint32_t i = 0; i < count; ++i) {
    // Every element is per-vertex with step rate 0, so a layout made here never steps per
    // instance.
    d3d[i] = {elements[i].semanticName,
              elements[i].semanticIndex,
              dxgi(elements[i].format),
              elements[i].inputSlot,
              elements[i].alignedByteOffset,
              D3D11_INPUT_PER_VERTEX_DATA,
              0};
  }
  ID3D11InputLayout* layout = nullptr;
  // The device checks the elements against the input signature in this vertex bytecode, so a
  // mismatch fails here and returns null.
  if (FAILED(device_->CreateInputLayout(d3d.data(), count, code->bytecode->GetBufferPointer(),
                                        code->bytecode->GetBufferSize(), &layout))) {
    return nullptr;
  }
  return new D3DInputLayout(layout);
}

GpuSamplerState* D3D11Context::CreateSamplerState(const SamplerDesc& desc) {
  D3D11_SAMPLER_DESC d3d = {};
  d3d.Filter = static_cast<D3D11_FILTER>(desc.filter);
  d3d.AddressU = static_cast<D3D11_TEXTURE_ADDRESS_MODE>(desc.addressU);
  d3d.AddressV = static_cast<D3D11_TEXTURE_ADDRESS_MODE>(desc.addressV);
  d3d.AddressW = static_cast<D3D11_TEXTURE_ADDRESS_MODE>(desc.addressW);
  d3d.MipLODBias = desc.mipLodBias;
  d3d.MaxAnisotropy = desc.maxAnisotropy;
  d3d.ComparisonFunc = static_cast<D3D11_COMPARISON_FUNC>(desc.comparisonFunc);
  // Copies all four border colour floats.
  std::memcpy(d3d.BorderColor, desc.borderColor, sizeof d3d.BorderColor);
  d3d.MinLOD = desc.minLod;
  d3d.MaxLOD = desc.maxLod;
  ID3D11SamplerState* state = nullptr;
  if (FAILED(device_->CreateSamplerState(&d3d, &state))) return nullptr;
  return new D3DSamplerState(state);
}

GpuBlendState* D3D11Context::CreateBlendState(const BlendDesc& desc) {
  D3D11_BLEND_DESC d3d = {};
  d3d.AlphaToCoverageEnable = desc.alphaToCoverageEnable;
  d3d.IndependentBlendEnable = desc.independentBlendEnable;
  // All eight render-target entries are copied, whether or not independent blending is on.
  for (int i = 0; i < 8; ++i) {
    const RenderTargetBlendDesc& in = desc.renderTarget[i];
    D3D11_RENDER_TARGET_BLEND_DESC& out = d3d.RenderTarget[i];
    out.BlendEnable = in.blendEnable;
    out.SrcBlend = static_cast<D3D11_BLEND>(in.srcBlend);
    out.DestBlend = static_cast<D3D11_BLEND>(in.destBlend);
    out.BlendOp = static_cast<D3D11_BLEND_OP>(in.blendOp);
    out.SrcBlendAlpha = static_cast<D3D11_BLEND>(in.srcBlendAlpha);
    out.DestBlendAlpha = static_cast<D3D11_BLEND>(in.destBlendAlpha);
    out.BlendOpAlpha = static_cast<D3D11_BLEND_OP>(in.blendOpAlpha);
    out.RenderTargetWriteMask = in.renderTargetWriteMask;
  }
  ID3D11BlendState* state = nullptr;
  if (FAILED(device_->CreateBlendState(&d3d, &state))) return nullptr;
  return new D3DBlendState(state);
}

GpuRasterizerState* D3D11Context::CreateRasterizerState(const RasterizerDesc& desc) {
  D3D11_RASTERIZER_DESC d3d = {};
  d3d.FillMode = static_cast<D3D11_FILL_MODE>(desc.fillMode);
  d3d.CullMode = static_cast<D3D11_CULL_MODE>(desc.cullMode);
  d3d.FrontCounterClockwise = desc.frontCounterClockwise;
  d3d.DepthBias = desc.depthBias;
  d3d.DepthBiasClamp = desc.depthBiasClamp;
  d3d.SlopeScaledDepthBias = desc.slopeScaledDepthBias;
  d3d.DepthClipEnable = desc.depthClipEnable;
  d3d.ScissorEnable = desc.scissorEnable;
  d3d.MultisampleEnable = desc.multisampleEnable;
  d3d.AntialiasedLineEnable = desc.antialiasedLineEnable;
  ID3D11RasterizerState* state = nullptr;
  if (FAILED(device_->CreateRasterizerState(&d3d, &state))) return nullptr;
  return new D3DRasterizerState(state);
}

namespace {
D3D11_DEPTH_STENCILOP_DESC stencilFace(const StencilFaceDesc& face) {
  return {
      static_cast<D3D11_STENCIL_OP>(face.failOp), static_cast<D3D11_STENCIL_OP>(face.depthFailOp),
      static_cast<D3D11_STENCIL_OP>(face.passOp), static_cast<D3D11_COMPARISON_FUNC>(face.func)};
}
}  // namespace

GpuDepthStencilState* D3D11Context::CreateDepthStencilState(const DepthStencilDesc& desc) {
  D3D11_DEPTH_STENCIL_DESC d3d = {};
  d3d.DepthEnable = desc.depthEnable;
  // Depth write is all or nothing: true writes every depth bit, false writes none.
  d3d.DepthWriteMask = desc.depthWrite ? D3D11_DEPTH_WRITE_MASK_ALL : D3D11_DEPTH_WRITE_MASK_ZERO;
  d3d.DepthFunc = static_cast<D3D11_COMPARISON_FUNC>(desc.depthFunc);
  d3d.StencilEnable = desc.stencilEnable;
  d3d.StencilReadMask = desc.stencilReadMask;
  d3d.StencilWriteMask = desc.stencilWriteMask;
  d3d.FrontFace = stencilFace(desc.frontFace);
  d3d.BackFace = stencilFace(desc.backFace);
  ID3D11DepthStencilState* state = nullptr;
  if (FAILED(device_->CreateDepthStencilState(&d3d, &state))) return nullptr;
  return new D3DDepthStencilState(state);
}

GpuShaderCode* D3D11Context::CompileShader(const char* source, uint32_t length, const char* entry,
                                           const char* profile, std::string* errors) {
  // The unique_ptr frees the half-built code on either failure. release hands ownership to the
  // caller only on success.
  auto code = std::make_unique<D3DShaderCode>();
  if (!compileHlsl(source, length, entry, profile, &code->bytecode, errors)) return nullptr;
  if (!reflectBytecode(code->bytecode->GetBufferPointer(), code->bytecode->GetBufferSize(),
                       &code->reflection)) {
    // Reflection failure still fills the error text, so callers can report it like a compile
    // error.
    if (errors) *errors = "D3DReflect refused the bytecode";
    return nullptr;
  }
  return code.release();
}

// Builds the stage's own shader interface from the compiled bytecode. The stage argument has to
// match the profile the code was compiled for; otherwise the device call fails and null is
// returned.
GpuStageShader* D3D11Context::CreateStageShader(ShaderStage stage, const GpuShaderCode* code) {
  const auto* compiled = static_cast<const D3DShaderCode*>(code);
  if (!compiled || !compiled->bytecode) return nullptr;
  const void* bytes = compiled->bytecode->GetBufferPointer();
  const SIZE_T size = compiled->bytecode->GetBufferSize();
  HRESULT result = E_INVALIDARG;
  ID3D11DeviceChild* shader = nullptr;
  switch (stage) {
    case ShaderStage::Vertex: {
      ID3D11VertexShader* created = nullptr;
      // Each create call passes no class linkage.
      result = device_->CreateVertexShader(bytes, size, nullptr, &created);
      shader = created;
      break;
    }
    case ShaderStage::Geometry: {
      ID3D11GeometryShader* created = nullptr;
      result = device_->CreateGeometryShader(bytes, size, nullptr, &created);
      shader = created;
      break;
    }
    case ShaderStage::Pixel: {
      ID3D11PixelShader* created = nullptr;
      result = device_->CreatePixelShader(bytes, size, nullptr, &created);
      shader = created;
      break;
    }
    case ShaderStage::Compute: {
      ID3D11ComputeShader* created = nullptr;
      result = device_->CreateComputeShader(bytes, size, nullptr, &created);
      shader = created;
      break;
    }
  }
  if (FAILED(result) || !shader) {
    release(shader);
    return nullptr;
  }
  auto* wrapped = new D3DStageShader();
  wrapped->stage = stage;
  wrapped->shader = shader;
  return wrapped;
}

// ---- mapping ----

namespace {

// Only dynamic textures and dynamic buffers are mappable. dynamic_cast is used because the handle
// may be either kind, and anything else gives null.
ID3D11Resource* mappableResource(GpuResource* resource) {
  if (auto* texture = dynamic_cast<D3DTexture*>(resource))
    return texture->dynamic ? texture->resource : nullptr;
  if (auto* buffer = dynamic_cast<D3DBuffer*>(resource))
    return buffer->dynamic ? buffer->buffer : nullptr;
  return nullptr;
}

}  // namespace

// The output is cleared first, so a failed Map leaves null data and zero pitches.
bool D3D11Context::Map(GpuResource* resource, MappedSubresource* mapped) {
  *mapped = {nullptr, 0, 0};
  ID3D11Resource* target = mappableResource(resource);
  D3D11_MAPPED_SUBRESOURCE d3d = {};
  // WRITE_DISCARD hands back fresh memory and the earlier contents are lost, so the caller has to
  // rewrite every byte it relies on.
  if (!target || FAILED(context_->Map(target, 0, D3D11_MAP_WRITE_DISCARD, 0, &d3d))) return false;
  *mapped = {d3d.pData, d3d.RowPitch, d3d.DepthPitch};
  return true;
}

void D3D11Context::Unmap(GpuResource* resource) {
  // Resources that Map would refuse are skipped, so this call does nothing for them.
  if (ID3D11Resource* target = mappableResource(resource)) context_->Unmap(target, 0);
}

// ---- registers ----

void D3D11Context::SetShader(ShaderStage stage, GpuStageShader* shader) {
  auto* d3d = static_cast<D3DStageShader*>(shader);
  // A null shader, or one made for another stage, clears the stage instead of binding a wrong
  // interface. Passing null is how a stage gets unbound.
  ID3D11DeviceChild* object = d3d && d3d->stage == stage ? d3d->shader : nullptr;
  switch (stage) {
    case ShaderStage::Vertex:
      context_->VSSetShader(static_cast<ID3D11VertexShader*>(object), nullptr, 0);
      break;
    case ShaderStage::Geometry:
      context_->GSSetShader(static_cast<ID3D11GeometryShader*>(object), nullptr, 0);
      break;
    case ShaderStage::Pixel:
      context_->PSSetShader(static_cast<ID3D11PixelShader*>(object), nullptr, 0);
      break;
    case ShaderStage::Compute:
      context_->CSSetShader(static_cast<ID3D11ComputeShader*>(object), nullptr, 0);
      break;
  }
}

void D3D11Context::SetConstantBuffer(ShaderStage stage, uint32_t slot, GpuBuffer* buffer) {
  // A slot at or past the limit is ignored without a call. The other binding methods below do the
  // same.
  if (slot >= kConstantBufferSlots) return;
  ID3D11Buffer* buffers[] = {bufferOf(buffer)};
  switch (stage) {
    case ShaderStage::Vertex:
      return context_->VSSetConstantBuffers(slot, 1, buffers);
    case ShaderStage::Geometry:
      return context_->GSSetConstantBuffers(slot, 1, buffers);
    case ShaderStage::Pixel:
      return context_->PSSetConstantBuffers(slot, 1, buffers);
    case ShaderStage::Compute:
      return context_->CSSetConstantBuffers(slot, 1, buffers);
  }
}

void D3D11Context::SetShaderResource(ShaderStage stage, uint32_t slot, GpuView* view) {
  if (slot >= kShaderResourceSlots) return;
  // A null view, or a view of another kind, unbinds the slot.
  ID3D11ShaderResourceView* views[] = {srvOf(view)};
  switch (stage) {
    case ShaderStage::Vertex:
      return context_->VSSetShaderResources(slot, 1, views);
    case ShaderStage::Geometry:
      return context_->GSSetShaderResources(slot, 1, views);
    case ShaderStage::Pixel:
      return context_->PSSetShaderResources(slot, 1, views);
    case ShaderStage::Compute:
      return context_->CSSetShaderResources(slot, 1, views);
  }
}

void D3D11Context::SetSampler(ShaderStage stage, uint32_t slot, GpuSamplerState* sampler) {
  if (slot >= kSamplerSlots) return;
  ID3D11SamplerState* states[] = {sampler ? static_cast<D3DSamplerState*>(sampler)->state
                                          : nullptr};
  switch (stage) {
    case ShaderStage::Vertex:
      return context_->VSSetSamplers(slot, 1, states);
    case ShaderStage::Geometry:
      return context_->GSSetSamplers(slot, 1, states);
    case ShaderStage::Pixel:
      return context_->PSSetSamplers(slot, 1, states);
    case ShaderStage::Compute:
      return context_->CSSetSamplers(slot, 1, states);
  }
}

void D3D11Context::SetComputeUnorderedAccessView(uint32_t slot, GpuView* view) {
  if (slot >= kUnorderedAccessSlots) return;
  ID3D11UnorderedAccessView* views[] = {uavOf(view)};
  // Null initial counts leave the view's append and consume counters as they are.
  context_->CSSetUnorderedAccessViews(slot, 1, views, nullptr);
}

void D3D11Context::SetRenderTargets(uint32_t count, GpuView* const* targets, GpuView* depth) {
  ID3D11RenderTargetView* views[8] = {};
  // At most eight targets are bound; with a count of 10, only the first 8 are used.
  count = std::min(count, 8u);
  for (uint32_t i = 0; i < count; ++i) views[i] = rtvOf(targets[i]);
  context_->OMSetRenderTargets(count, views, dsvOf(depth));
}

void D3D11Context::SetRenderTargetsAndUnorderedAccessViews(uint32_t targetCount,
                                                           GpuView* const* targets, GpuView* depth,
                                                           uint32_t uavStart, uint32_t uavCount,
                                                           GpuView* const* uavs) {
  ID3D11RenderTargetView* views[8] = {};
  ID3D11UnorderedAccessView* outputs[8] = {};
  targetCount = std::min(targetCount, 8u);
  uavCount = std::min(uavCount, 8u);
  for (uint32_t i = 0; i < targetCount; ++i) views[i] = rtvOf(targets[i]);
  for (uint32_t i = 0; i < uavCount; ++i) outputs[i] = uavOf(uavs[i]);
  // Both counts are clamped to eight as above, and null initial counts again leave the counters as
  // they are.
  context_->OMSetRenderTargetsAndUnorderedAccessViews(targetCount, views, dsvOf(depth), uavStart,
                                                      uavCount, outputs, nullptr);
}

void D3D11Context::SetViewport(const GpuViewport& viewport) {
  // The values follow the field order of D3D11_VIEWPORT.
  const D3D11_VIEWPORT d3d = {viewport.topLeftX, viewport.topLeftY, viewport.width,
                              viewport.height,   viewport.minDepth, viewport.maxDepth};
  context_->RSSetViewports(1, &d3d);
}

void D3D11Context::SetBlendState(GpuBlendState* state, const float* blendFactor,
                                 uint32_t sampleMask) {
  // A null state restores Direct3D 11's default blend state; a null factor is allowed.
  context_->OMSetBlendState(state ? static_cast<D3DBlendState*>(state)->state : nullptr,
                            blendFactor, sampleMask);
}

void D3D11Context::SetRasterizerState(GpuRasterizerState* state) {
  // As with blending, null restores the default rasterizer state.
  context_->RSSetState(state ? static_cast<D3DRasterizerState*>(state)->state : nullptr);
}

void D3D11Context::SetDepthStencilState(GpuDepthStencilState* state, uint32_t stencilRef) {
  context_->OMSetDepthStencilState(
      state ? static_cast<D3DDepthStencilState*>(state)->state : nullptr, stencilRef);
}

void D3D11Context::SetInputLayout(GpuInputLayout* layout) {
  context_->IASetInputLayout(layout ? static_cast<D3DInputLayout*>(layout)->state : nullptr);
}

void D3D11Context::SetVertexBuffer(uint32_t slot, GpuBuffer* buffer, uint32_t stride,
                                   uint32_t offset) {
  ID3D11Buffer* buffers[] = {bufferOf(buffer)};
  const UINT strides[] = {stride};
  const UINT offsets[] = {offset};
  // Binds one buffer with its own stride and offset at the given slot.
  context_->IASetVertexBuffers(slot, 1, buffers, strides, offsets);
}

void D3D11Context::SetIndexBuffer(GpuBuffer* buffer, GpuFormat format, uint32_t offset) {
  context_->IASetIndexBuffer(bufferOf(buffer), dxgi(format), offset);
}

void D3D11Context::SetPrimitiveTopology(PrimitiveTopology topology) {
  context_->IASetPrimitiveTopology(static_cast<D3D11_PRIMITIVE_TOPOLOGY>(topology));
}

// ---- work ----

void D3D11Context::ClearRenderTargetView(GpuView* view, const float rgba[4]) {
  if (ID3D11RenderTargetView* target = rtvOf(view)) context_->ClearRenderTargetView(target, rgba);
}

void D3D11Context::ClearDepthStencilView(GpuView* view, float depth) {
  // Depth and stencil are always cleared together, with stencil always set to 0.
  if (ID3D11DepthStencilView* target = dsvOf(view))
    context_->ClearDepthStencilView(target, D3D11_CLEAR_DEPTH | D3D11_CLEAR_STENCIL, depth, 0);
}

void D3D11Context::ClearUnorderedAccessViewFloat(GpuView* view, const float values[4]) {
  if (ID3D11UnorderedAccessView* target = uavOf(view))
    context_->ClearUnorderedAccessViewFloat(target, values);
}

void D3D11Context::GenerateMips(GpuView* shaderResourceView) {
  if (ID3D11ShaderResourceView* view = srvOf(shaderResourceView)) context_->GenerateMips(view);
}

void D3D11Context::Draw(uint32_t vertexCount, uint32_t startVertex) {
  context_->Draw(vertexCount, startVertex);
}

void D3D11Context::Dispatch(uint32_t x, uint32_t y, uint32_t z) {
  // Zero groups on any axis skips the call. ComputeShader relies on this after a null output
  // leaves a size of 0.
  if (x == 0 || y == 0 || z == 0) return;
  context_->Dispatch(x, y, z);
}

// ---- read-back ----

namespace {

// A CPU-readable copy of one level of the texture.
ID3D11Resource* stagingCopy(ID3D11Device* device, ID3D11DeviceContext* context,
                            const D3DTexture& texture, uint32_t level) {
  // The staging resource has the size of the requested level, a single level, no bind flags and
  // CPU read access, so its subresource 0 holds that level.
  const uint32_t w = levelSize(texture.width, level), h = levelSize(texture.height, level);
  ID3D11Resource* staging = nullptr;
  if (texture.volume) {
    const D3D11_TEXTURE3D_DESC desc = {w,
                                       h,
                                       levelSize(texture.depth, level),
                                       1,
                                       dxgi(texture.format),
                                       D3D11_USAGE_STAGING,
                                       0,
                                       D3D11_CPU_ACCESS_READ,
                                       0};
    ID3D11Texture3D* created = nullptr;
    if (FAILED(device->CreateTexture3D(&desc, nullptr, &created))) return nullptr;
    staging = created;
  } else {
    const D3D11_TEXTURE2D_DESC desc = {
        w, h, 1, 1, dxgi(texture.format), {1, 0}, D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ, 0};
    ID3D11Texture2D* created = nullptr;
    if (FAILED(device->CreateTexture2D(&desc, nullptr, &created))) return nullptr;
    staging = created;
  }
  if (texture.levels == 1) {
    // A single-level texture can only be read at level 0, so the sizes match and CopyResource
    // copies it whole. Otherwise one level is copied into subresource 0.
    context->CopyResource(staging, texture.resource);  // depth buffers copy only whole
  } else {
    context->CopySubresourceRegion(staging, 0, 0, 0, 0, texture.resource, level, nullptr);
  }
  return staging;
}

// D24 depth with 8 stencil bits in the top byte, read back as floats 0..1.
void depthToFloats(const uint8_t* row, uint32_t count, uint8_t* out) {
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t packed;
    std::memcpy(&packed, row + 4 * i, 4);
    // Dividing the low 24 bits by 16777215, the largest 24-bit value, gives 0 to 1, and the top
    // stencil byte is dropped. For example, 0x800000 gives about 0.50000003. The division is done
    // in double before rounding to float.
    const float depth = static_cast<float>(static_cast<double>(packed & 0xFFFFFF) / 16777215.0);
    std::memcpy(out + 4 * i, &depth, 4);
  }
}

}  // namespace

bool D3D11Context::ReadBack(GpuTexture* resource, uint32_t mipLevel, void* out, uint32_t size) {
  auto* texture = static_cast<D3DTexture*>(resource);
  // mipLevel must exist. For a volume, levels is the count the created chain came to.
  if (!texture || !out || mipLevel >= texture->levels) return false;
  const uint32_t texel = texelBytes(texture->format);
  const uint32_t w = levelSize(texture->width, mipLevel), h = levelSize(texture->height, mipLevel);
  const uint32_t d = texture->volume ? levelSize(texture->depth, mipLevel) : 1;
  const uint32_t rowBytes = w * texel;
  // size must equal the tight byte count exactly. A 256 by 128 texture read at level 1 in a 4-byte
  // format needs 128 * 4 * 64 = 32768. The product is taken in 64 bits, so a large level cannot
  // wrap round to a small matching size.
  if (texel == 0 || static_cast<uint64_t>(rowBytes) * h * d != size) return false;
  ID3D11Resource* staging = stagingCopy(device_, context_, *texture, mipLevel);
  D3D11_MAPPED_SUBRESOURCE mapped = {};
  // The staging copy is released on every failure path, so a failed read leaks nothing.
  if (!staging || FAILED(context_->Map(staging, 0, D3D11_MAP_READ, 0, &mapped))) {
    release(staging);
    return false;
  }
  auto* target = static_cast<uint8_t*>(out);
  for (uint32_t z = 0; z < d; ++z) {
    for (uint32_t y = 0; y < h; ++y) {
      // Rows are read at the driver's pitches and written tightly packed into out.
      const uint8_t* row =
          static_cast<const uint8_t*>(mapped.pData) + z * mapped.DepthPitch + y * mapped.RowPitch;
      uint8_t* destination = target + (static_cast<size_t>(z) * h + y) * rowBytes;
      // Packed depth rows become one 4-byte float per texel; every other format is copied byte for
      // byte.
      if (isPackedDepth(texture->format)) {
        depthToFloats(row, w, destination);
      } else {
        std::memcpy(destination, row, rowBytes);
      }
    }
  }
  // The read is finished before the staging resource is dropped, since each read-back makes its
  // own copy.
  context_->Unmap(staging, 0);
  release(staging);
  return true;
}

}  // namespace ruvo
