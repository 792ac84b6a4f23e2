// Plain descriptions shared by the GPU objects and every backend under them.
//
// Numeric values follow the Direct3D 11 / DXGI enumerations, so that a Direct3D backend can pass
// them through unchanged and the other backends can be checked against the same numbers.
#pragma once

#include <cstdint>

namespace ruvo {

enum class GpuFormat : uint32_t {
  Unknown = 0,
  R32G32B32A32Typeless = 1,
  R32G32B32A32Float = 2,
  R32G32B32A32Uint = 3,
  R32G32B32A32Sint = 4,
  R32G32B32Typeless = 5,
  R32G32B32Float = 6,
  R32G32B32Uint = 7,
  R32G32B32Sint = 8,
  R16G16B16A16Float = 10,
  R32G32Typeless = 15,
  R32G32Float = 16,
  R32G32Uint = 17,
  R32G32Sint = 18,
  R8G8B8A8Typeless = 27,
  R8G8B8A8Unorm = 28,
  R8G8B8A8UnormSrgb = 29,
  R8G8B8A8Uint = 30,
  R8G8B8A8Snorm = 31,
  R8G8B8A8Sint = 32,
  R32Typeless = 39,
  D32Float = 40,
  R32Float = 41,
  R32Uint = 42,
  R32Sint = 43,
  R24G8Typeless = 44,
  D24UnormS8Uint = 45,
  R24UnormX8Typeless = 46,
  R16Uint = 57,
};

enum class ShaderStage : uint32_t { Vertex = 0, Geometry = 1, Pixel = 2, Compute = 3 };
constexpr uint32_t kShaderStageCount = 4;

// Register counts per stage, as on Direct3D 11.
constexpr uint32_t kConstantBufferSlots = 14;
constexpr uint32_t kShaderResourceSlots = 128;
constexpr uint32_t kSamplerSlots = 16;
constexpr uint32_t kUnorderedAccessSlots = 8;

enum class Usage : uint32_t { Default = 0, Immutable = 1, Dynamic = 2, Staging = 3 };

namespace BindFlag {
constexpr uint32_t VertexBuffer = 0x1;
constexpr uint32_t IndexBuffer = 0x2;
constexpr uint32_t ConstantBuffer = 0x4;
constexpr uint32_t ShaderResource = 0x8;
constexpr uint32_t RenderTarget = 0x20;
constexpr uint32_t DepthStencil = 0x40;
constexpr uint32_t UnorderedAccess = 0x80;
}  // namespace BindFlag

constexpr uint32_t kCpuAccessWrite = 0x10000;
constexpr uint32_t kResourceMiscGenerateMips = 0x1;

struct Texture2DDesc {
  uint32_t width, height, mipLevels, arraySize;
  GpuFormat format;
  uint32_t sampleCount, sampleQuality;
  Usage usage;
  uint32_t bindFlags, cpuAccessFlags, miscFlags;
};

struct Texture3DDesc {
  uint32_t width, height, depth, mipLevels;  // mipLevels 0: the full chain
  GpuFormat format;
  Usage usage;
  uint32_t bindFlags, cpuAccessFlags, miscFlags;
};

struct SubresourceData {
  const void* data;
  uint32_t rowPitch;
  uint32_t slicePitch;
};

struct BufferDesc {
  uint32_t byteWidth;
  Usage usage;
  uint32_t bindFlags, cpuAccessFlags, miscFlags, structureByteStride;
};

enum class ViewKind : uint32_t { ShaderResource, RenderTarget, UnorderedAccess, DepthStencil };

// The subresources a view covers: a 2D or 3D texture, starting at one mip level; for shader
// resources mipLevels may be kAllMips. Render-target, depth and unordered-access views cover one
// level (and every slice of a volume).
constexpr uint32_t kAllMips = 0xFFFFFFFF;

struct ViewDesc {
  ViewKind kind;
  GpuFormat format;
  uint32_t mostDetailedMip;
  uint32_t mipLevels;
};

// Mapped memory of a dynamic resource: rows and slices at the pitches the backend chose.
struct MappedSubresource {
  void* data;
  uint32_t rowPitch;
  uint32_t depthPitch;
};

enum class Filter : uint32_t { MinMagMipPoint = 0, MinMagMipLinear = 0x15 };
enum class AddressMode : uint32_t { Wrap = 1, Mirror = 2, Clamp = 3, Border = 4 };
enum class ComparisonFunc : uint32_t {
  Never = 1,
  Less = 2,
  Equal = 3,
  LessEqual = 4,
  Greater = 5,
  NotEqual = 6,
  GreaterEqual = 7,
  Always = 8
};

struct SamplerDesc {
  Filter filter;
  AddressMode addressU, addressV, addressW;
  float mipLodBias;
  uint32_t maxAnisotropy;
  ComparisonFunc comparisonFunc;
  float borderColor[4];
  float minLod, maxLod;
};

enum class Blend : uint32_t {
  Zero = 1,
  One = 2,
  SrcColor = 3,
  InvSrcColor = 4,
  SrcAlpha = 5,
  InvSrcAlpha = 6,
  DestAlpha = 7,
  InvDestAlpha = 8,
  DestColor = 9,
  InvDestColor = 10,
};
enum class BlendOp : uint32_t { Add = 1, Subtract = 2, RevSubtract = 3, Min = 4, Max = 5 };

struct RenderTargetBlendDesc {
  bool blendEnable;
  Blend srcBlend, destBlend;
  BlendOp blendOp;
  Blend srcBlendAlpha, destBlendAlpha;
  BlendOp blendOpAlpha;
  uint8_t renderTargetWriteMask;
};

struct BlendDesc {
  bool alphaToCoverageEnable;
  bool independentBlendEnable;
  RenderTargetBlendDesc renderTarget[8];
};

enum class FillMode : uint32_t { Wireframe = 2, Solid = 3 };
enum class CullMode : uint32_t { None = 1, Front = 2, Back = 3 };

struct RasterizerDesc {
  FillMode fillMode;
  CullMode cullMode;
  bool frontCounterClockwise;
  int32_t depthBias;
  float depthBiasClamp, slopeScaledDepthBias;
  bool depthClipEnable, scissorEnable, multisampleEnable, antialiasedLineEnable;
};

enum class StencilOp : uint32_t {
  Keep = 1,
  Zero = 2,
  Replace = 3,
  IncrementSaturate = 4,
  DecrementSaturate = 5,
  Invert = 6,
  Increment = 7,
  Decrement = 8
};

struct StencilFaceDesc {
  StencilOp failOp, depthFailOp, passOp;
  ComparisonFunc func;
};

struct DepthStencilDesc {
  bool depthEnable;
  bool depthWrite;  // Direct3D's depth write mask: all (true) or zero (false)
  ComparisonFunc depthFunc;
  bool stencilEnable;
  uint8_t stencilReadMask, stencilWriteMask;
  StencilFaceDesc frontFace, backFace;
};

// The Direct3D 11 defaults that every state of the show starts from.
SamplerDesc defaultSamplerDesc();
BlendDesc defaultBlendDesc();
RasterizerDesc defaultRasterizerDesc();
DepthStencilDesc defaultDepthStencilDesc();

constexpr uint32_t kAppendAlignedElement = 0xFFFFFFFF;

struct InputElementDesc {
  const char* semanticName;
  uint32_t semanticIndex;
  GpuFormat format;
  uint32_t inputSlot;
  uint32_t alignedByteOffset;  // kAppendAlignedElement: right after the previous element
};

enum class PrimitiveTopology : uint32_t { Undefined = 0, TriangleList = 4, TriangleStrip = 5 };

struct GpuViewport {
  float topLeftX, topLeftY, width, height, minDepth, maxDepth;
};

}  // namespace ruvo
