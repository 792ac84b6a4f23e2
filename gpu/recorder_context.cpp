/*
 * Implements a GPU context that records calls instead of rendering. Each creation call builds a
 * small object, names it by kind and number through Name, and writes a log line; each state,
 * clear, draw or dispatch call writes one line that names its arguments and bound objects. Objects
 * share the recorder's log through a shared pointer, so their destructors can append release
 * lines. Shaders are compiled through compileForReflection so that constant-buffer layouts are
 * known. A buffer created with a layout keeps it, and unmapping a constant buffer logs the values
 * in its staging bytes, decoded variable by variable.
 */
#include "gpu/recorder_context.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "gpu/shader_reflector.h"

namespace ruvo {

// Every recorded object carries its name for the log, and logs its release there (the log is
// shared, so an object released after its recorder still has somewhere to write).
class RecordedObject {
 public:
  // Objects that never went through Name have no log and release silently, e.g. a code object
  // whose compile failed.
  virtual ~RecordedObject() {
    if (log) log->push_back("Release " + name);
  }
  std::string name;
  // Shared with the recorder; stays null until Name sets it.
  std::shared_ptr<std::vector<std::string>> log;
};

namespace {

class RecTexture final : public GpuTexture, public RecordedObject {
 public:
  // Set from Usage::Dynamic at creation; Map refuses textures without it.
  bool dynamic = false;
  // depth stays 1 for 2D textures, so Map's product rowPitch * height * depth still covers one
  // layer.
  uint32_t width = 0, height = 0, depth = 1, rowPitch = 0;
  // Reallocated and zeroed by every Map; its contents are never logged.
  std::vector<uint8_t> staging;
};
class RecView final : public GpuView, public RecordedObject {};
class RecBuffer final : public GpuBuffer, public RecordedObject {
 public:
  bool dynamic = false;
  bool constant = false;
  // Copy of the first constant-buffer description of the code given at creation; default when none
  // was given.
  ShaderConstantBufferInfo layout;
  // byteWidth zero bytes from creation; Map hands this out, and Unmap decodes it for constant
  // buffers.
  std::vector<uint8_t> staging;
};
class RecSampler final : public GpuSamplerState, public RecordedObject {};
class RecBlend final : public GpuBlendState, public RecordedObject {};
class RecRasterizer final : public GpuRasterizerState, public RecordedObject {};
class RecDepthStencil final : public GpuDepthStencilState, public RecordedObject {};
class RecLayout final : public GpuInputLayout, public RecordedObject {};
class RecStage final : public GpuStageShader, public RecordedObject {
 public:
  ShaderStage stage = ShaderStage::Vertex;
};
class RecCode final : public GpuShaderCode, public RecordedObject {
 public:
  const ShaderReflection& Reflection() const override { return compiled.reflection; }
  // Holds the reflection that Reflection returns, so a reference to it stays valid as long as the
  // code object lives.
  ReflectedShader compiled;
};

std::string nameOf(const GpuObject* object) {
  // Anything not created here, null included, prints as "null".
  const auto* named = dynamic_cast<const RecordedObject*>(object);
  return named ? named->name : "null";
}

const char* stageName(ShaderStage stage) {
  static const char* kNames[] = {"vs", "gs", "ps", "cs"};
  // Reads the table at the stage's numeric value, so the entries have to keep the order of
  // ShaderStage's values.
  return kNames[static_cast<uint32_t>(stage)];
}

std::string number(double value) {
  char text[32];
  // %g gives the short form: 1.0 -> "1", 0.25 -> "0.25", and 1e-07 for very small values.
  std::snprintf(text, sizeof(text), "%g", value);
  return text;
}

std::string viewList(uint32_t count, GpuView* const* views) {
  std::string text = "[";
  for (uint32_t i = 0; i < count; ++i) {
    if (i) text += " ";
    // A null array still prints count entries, each as "null"; a count of 0 gives "[]".
    text += nameOf(views ? views[i] : nullptr);
  }
  return text + "]";
}

// "name=[v0 v1 ...]" for every variable of a constant buffer, from the HLSL-packed bytes.
std::string describeConstants(const ShaderConstantBufferInfo& layout,
                              const std::vector<uint8_t>& bytes) {
  std::string text;
  for (const ShaderVariableInfo& variable : layout.variables) {
    text += " " + variable.name + "=[";
    // Reads each variable in 4-byte steps and prints every step as a float, so integers show as
    // their bits reinterpreted. A tail shorter than 4 bytes is skipped, so a 6-byte variable
    // prints one value.
    for (uint32_t at = 0; at + 4 <= variable.size; at += 4) {
      float value = 0;
      // Bytes beyond the staging copy print as 0 instead of being read.
      if (variable.startOffset + at + 4 <= bytes.size()) {
        std::memcpy(&value, bytes.data() + variable.startOffset + at, 4);
      }
      text += (at ? " " : "") + number(value);
    }
    text += "]";
  }
  return text;
}

}  // namespace

std::vector<std::string> RecorderContext::Calls(const std::string& name) const {
  std::vector<std::string> lines;
  for (const std::string& line : *log_) {
    // The name must be followed by a space or the end of the line: "Map" matches "Map cb#2" but
    // not "Mapped ...", and "Set" matches no "SetShader" line.
    if (line.compare(0, name.size(), name) == 0 &&
        (line.size() == name.size() || line[name.size()] == ' ')) {
      lines.push_back(line);
    }
  }
  return lines;
}

void RecorderContext::Name(RecordedObject& object, const std::string& kind) {
  // One counter serves every kind and starts at 1: a texture followed by a view gives "tex2d#1"
  // and "srv#2".
  object.name = kind + "#" + std::to_string(nextId_++);
  object.log = log_;
}

GpuTexture* RecorderContext::CreateTexture2D(const Texture2DDesc& desc,
                                             const SubresourceData* initial) {
  auto texture = std::make_unique<RecTexture>();
  Name(*texture, "tex2d");
  texture->dynamic = desc.usage == Usage::Dynamic;
  texture->width = desc.width;
  texture->height = desc.height;
  // Width rounded up to a multiple of 64, then times 16: width 100 -> 128 * 16 = 2048 bytes per
  // row.
  texture->rowPitch = (desc.width + 63) / 64 * 64 * 16;
  Write("CreateTexture2D " + texture->name + " " + std::to_string(desc.width) + "x" +
        std::to_string(desc.height) +
        " format=" + std::to_string(static_cast<uint32_t>(desc.format)) +
        " usage=" + std::to_string(static_cast<uint32_t>(desc.usage)) +
        " bind=" + std::to_string(desc.bindFlags) + (initial ? " texels" : ""));
  // The object is already named, so a zero-sized request still uses up an id, and destroying the
  // unique_ptr here logs its release right after the create line.
  if (desc.width == 0 || desc.height == 0) return nullptr;
  return texture.release();
}

GpuTexture* RecorderContext::CreateTexture3D(const Texture3DDesc& desc,
                                             const SubresourceData* initial) {
  auto texture = std::make_unique<RecTexture>();
  // 3D textures keep dynamic false and rowPitch 0, so Map always refuses them.
  Name(*texture, "tex3d");
  texture->width = desc.width;
  texture->height = desc.height;
  texture->depth = desc.depth;
  Write("CreateTexture3D " + texture->name + " " + std::to_string(desc.width) + "x" +
        std::to_string(desc.height) + "x" + std::to_string(desc.depth) +
        " format=" + std::to_string(static_cast<uint32_t>(desc.format)) +
        " mips=" + std::to_string(desc.mipLevels) + " bind=" + std::to_string(desc.bindFlags) +
        (initial ? " texels" : ""));
  if (desc.width == 0 || desc.height == 0 || desc.depth == 0) return nullptr;
  return texture.release();
}

GpuView* RecorderContext::CreateView(GpuTexture* texture, const ViewDesc& desc) {
  static const char* kKinds[] = {"srv", "rtv", "uav", "dsv"};
  // A null texture gives null with no log line and no id used.
  if (!texture) return nullptr;
  auto view = std::make_unique<RecView>();
  Name(*view, kKinds[static_cast<uint32_t>(desc.kind)]);
  Write("CreateView " + view->name + " of " + nameOf(texture) +
        " format=" + std::to_string(static_cast<uint32_t>(desc.format)));
  return view.release();
}

GpuBuffer* RecorderContext::CreateBuffer(const BufferDesc& desc, const SubresourceData* initial,
                                         const GpuShaderCode* constantLayout) {
  auto buffer = std::make_unique<RecBuffer>();
  // The bind flag, not the layout argument, decides the "cb" name and whether Unmap decodes
  // values.
  buffer->constant = (desc.bindFlags & BindFlag::ConstantBuffer) != 0;
  Name(*buffer, buffer->constant ? "cb" : "buf");
  buffer->dynamic = desc.usage == Usage::Dynamic;
  // Only the first constant buffer of the code's reflection is kept; Shader::SetUpReflection
  // passes its own code here.
  if (constantLayout && !constantLayout->Reflection().constantBuffers.empty()) {
    buffer->layout = constantLayout->Reflection().constantBuffers[0];
  }
  Write("CreateBuffer " + buffer->name + " bytes=" + std::to_string(desc.byteWidth) +
        " bind=" + std::to_string(desc.bindFlags) + (initial && initial->data ? " data" : ""));
  if (desc.byteWidth == 0) return nullptr;
  // Staging starts zero-filled whatever initial holds; the initial data shows only as " data" in
  // the log.
  buffer->staging.assign(desc.byteWidth, 0);
  return buffer.release();
}

GpuInputLayout* RecorderContext::CreateInputLayout(const InputElementDesc* elements, uint32_t count,
                                                   const GpuShaderCode* vertexCode) {
  std::string line = "CreateInputLayout";
  for (uint32_t i = 0; i < count; ++i) {
    // Each element prints as its semantic name followed by its index, e.g. " POSITION0 TEXCOORD0".
    line += std::string(" ") + elements[i].semanticName + std::to_string(elements[i].semanticIndex);
  }
  // Without vertex code the layout fails; the line is still logged, but no id is taken.
  if (!vertexCode) {
    Write(line + " failed");
    return nullptr;
  }
  auto layout = std::make_unique<RecLayout>();
  Name(*layout, "layout");
  Write(line + " -> " + layout->name);
  return layout.release();
}

GpuSamplerState* RecorderContext::CreateSamplerState(const SamplerDesc& desc) {
  auto sampler = std::make_unique<RecSampler>();
  Name(*sampler, "sampler");
  Write("CreateSamplerState " + sampler->name +
        " filter=" + std::to_string(static_cast<uint32_t>(desc.filter)) +
        " address=" + std::to_string(static_cast<uint32_t>(desc.addressU)));
  return sampler.release();
}

GpuBlendState* RecorderContext::CreateBlendState(const BlendDesc& desc) {
  auto blend = std::make_unique<RecBlend>();
  Name(*blend, "blend");
  Write("CreateBlendState " + blend->name +
        " enable=" + std::to_string(desc.renderTarget[0].blendEnable ? 1 : 0));
  return blend.release();
}

GpuRasterizerState* RecorderContext::CreateRasterizerState(const RasterizerDesc& desc) {
  auto rasterizer = std::make_unique<RecRasterizer>();
  Name(*rasterizer, "raster");
  Write("CreateRasterizerState " + rasterizer->name +
        " cull=" + std::to_string(static_cast<uint32_t>(desc.cullMode)));
  return rasterizer.release();
}

GpuDepthStencilState* RecorderContext::CreateDepthStencilState(const DepthStencilDesc& desc) {
  auto state = std::make_unique<RecDepthStencil>();
  Name(*state, "depthstencil");
  Write("CreateDepthStencilState " + state->name +
        " depth=" + std::to_string(desc.depthEnable ? static_cast<uint32_t>(desc.depthFunc) : 0) +
        " write=" + std::to_string(desc.depthWrite ? 1 : 0) + " stencil=" +
        std::to_string(desc.stencilEnable ? static_cast<uint32_t>(desc.frontFace.func) : 0) + "/" +
        std::to_string(static_cast<uint32_t>(desc.frontFace.passOp)));
  return state.release();
}

GpuShaderCode* RecorderContext::CompileShader(const char* source, uint32_t length,
                                              const char* entry, const char* profile,
                                              std::string* errors) {
  auto code = std::make_unique<RecCode>();
  // Compiling happens before naming, so a failed compile takes no id; its errors are copied out
  // only when errors is not null.
  code->compiled = compileForReflection(source, length, entry, profile);
  // A null profile or entry prints as "?".
  const std::string what = std::string(profile ? profile : "?") + " " + (entry ? entry : "?");
  if (!code->compiled.ok) {
    if (errors) *errors = code->compiled.errors;
    Write("CompileShader " + what + " failed");
    return nullptr;
  }
  Name(*code, "code");
  Write("CompileShader " + what + " -> " + code->name);
  return code.release();
}

GpuStageShader* RecorderContext::CreateStageShader(ShaderStage stage, const GpuShaderCode* code) {
  // Null code gives null with nothing logged.
  if (!code) return nullptr;
  auto shader = std::make_unique<RecStage>();
  shader->stage = stage;
  // Named by stage, e.g. "ps#7".
  Name(*shader, stageName(stage));
  Write("CreateStageShader " + shader->name + " from " + nameOf(code));
  return shader.release();
}

bool RecorderContext::Map(GpuResource* resource, MappedSubresource* mapped) {
  *mapped = {nullptr, 0, 0};
  Write("Map " + nameOf(resource));
  if (auto* texture = dynamic_cast<RecTexture*>(resource)) {
    if (!texture->dynamic) return false;
    // The size is rowPitch * height * depth bytes, with a depth pitch of rowPitch * height; for
    // 100x50 that is 2048 * 50 = 102400 bytes.
    texture->staging.assign(
        static_cast<size_t>(texture->rowPitch) * texture->height * texture->depth, 0);
    *mapped = {texture->staging.data(), texture->rowPitch, texture->rowPitch * texture->height};
    return true;
  }
  if (auto* buffer = dynamic_cast<RecBuffer*>(resource)) {
    if (!buffer->dynamic) return false;
    *mapped = {buffer->staging.data(), static_cast<uint32_t>(buffer->staging.size()), 0};
    return true;
  }
  return false;
}

void RecorderContext::Unmap(GpuResource* resource) {
  std::string line = "Unmap " + nameOf(resource);
  if (auto* buffer = dynamic_cast<RecBuffer*>(resource)) {
    // Example: "Unmap cb#4 color=[1 0 0 1] scale=[2]", showing the values Shader::UploadConstants
    // copied in.
    if (buffer->constant) line += describeConstants(buffer->layout, buffer->staging);
  }
  Write(line);
}

void RecorderContext::SetShader(ShaderStage stage, GpuStageShader* shader) {
  Write(std::string("SetShader ") + stageName(stage) + " " + nameOf(shader));
}

void RecorderContext::SetConstantBuffer(ShaderStage stage, uint32_t slot, GpuBuffer* buffer) {
  Write(std::string("SetConstantBuffer ") + stageName(stage) + " " + std::to_string(slot) + " " +
        nameOf(buffer));
}

void RecorderContext::SetShaderResource(ShaderStage stage, uint32_t slot, GpuView* view) {
  Write(std::string("SetShaderResource ") + stageName(stage) + " " + std::to_string(slot) + " " +
        nameOf(view));
}

void RecorderContext::SetSampler(ShaderStage stage, uint32_t slot, GpuSamplerState* sampler) {
  Write(std::string("SetSampler ") + stageName(stage) + " " + std::to_string(slot) + " " +
        nameOf(sampler));
}

void RecorderContext::SetComputeUnorderedAccessView(uint32_t slot, GpuView* view) {
  Write("SetComputeUnorderedAccessView " + std::to_string(slot) + " " + nameOf(view));
}

void RecorderContext::SetRenderTargets(uint32_t count, GpuView* const* targets, GpuView* depth) {
  Write("SetRenderTargets " + viewList(count, targets) + " depth=" + nameOf(depth));
}

void RecorderContext::SetRenderTargetsAndUnorderedAccessViews(uint32_t targetCount,
                                                              GpuView* const* targets,
                                                              GpuView* depth, uint32_t uavStart,
                                                              uint32_t uavCount,
                                                              GpuView* const* uavs) {
  Write("SetRenderTargetsAndUnorderedAccessViews " + viewList(targetCount, targets) + " depth=" +
        nameOf(depth) + " uavs@" + std::to_string(uavStart) + " " + viewList(uavCount, uavs));
}

void RecorderContext::SetViewport(const GpuViewport& v) {
  Write("SetViewport " + number(v.topLeftX) + " " + number(v.topLeftY) + " " + number(v.width) +
        " " + number(v.height) + " " + number(v.minDepth) + " " + number(v.maxDepth));
}

void RecorderContext::SetBlendState(GpuBlendState* state, const float* blendFactor,
                                    uint32_t sampleMask) {
  char mask[16];
  // Always eight hex digits, e.g. 0xffffffff.
  std::snprintf(mask, sizeof(mask), "0x%08x", sampleMask);
  // Only whether a blend factor was given is logged, not its values.
  Write("SetBlendState " + nameOf(state) + (blendFactor ? " factor" : " nofactor") + " " + mask);
}

void RecorderContext::SetRasterizerState(GpuRasterizerState* state) {
  Write("SetRasterizerState " + nameOf(state));
}

void RecorderContext::SetDepthStencilState(GpuDepthStencilState* state, uint32_t stencilRef) {
  Write("SetDepthStencilState " + nameOf(state) + " " + std::to_string(stencilRef));
}

void RecorderContext::SetInputLayout(GpuInputLayout* layout) {
  Write("SetInputLayout " + nameOf(layout));
}

void RecorderContext::SetVertexBuffer(uint32_t slot, GpuBuffer* buffer, uint32_t stride,
                                      uint32_t offset) {
  Write("SetVertexBuffer " + std::to_string(slot) + " " + nameOf(buffer) +
        " stride=" + std::to_string(stride) + " offset=" + std::to_string(offset));
}

void RecorderContext::SetIndexBuffer(GpuBuffer* buffer, GpuFormat format, uint32_t offset) {
  Write("SetIndexBuffer " + nameOf(buffer) + " format=" +
        std::to_string(static_cast<uint32_t>(format)) + " offset=" + std::to_string(offset));
}

void RecorderContext::SetPrimitiveTopology(PrimitiveTopology topology) {
  Write("SetPrimitiveTopology " + std::to_string(static_cast<uint32_t>(topology)));
}

void RecorderContext::ClearRenderTargetView(GpuView* view, const float rgba[4]) {
  Write("ClearRenderTargetView " + nameOf(view) + " " + number(rgba[0]) + " " + number(rgba[1]) +
        " " + number(rgba[2]) + " " + number(rgba[3]));
}

void RecorderContext::ClearDepthStencilView(GpuView* view, float depth) {
  Write("ClearDepthStencilView " + nameOf(view) + " " + number(depth));
}

void RecorderContext::ClearUnorderedAccessViewFloat(GpuView* view, const float values[4]) {
  Write("ClearUnorderedAccessViewFloat " + nameOf(view) + " " + number(values[0]) + " " +
        number(values[1]) + " " + number(values[2]) + " " + number(values[3]));
}

void RecorderContext::GenerateMips(GpuView* view) { Write("GenerateMips " + nameOf(view)); }

void RecorderContext::Draw(uint32_t vertexCount, uint32_t startVertex) {
  Write("Draw " + std::to_string(vertexCount) + " " + std::to_string(startVertex));
}

void RecorderContext::Dispatch(uint32_t x, uint32_t y, uint32_t z) {
  Write("Dispatch " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z));
}

// Nothing is rendered, so there is never any data to read back.
bool RecorderContext::ReadBack(GpuTexture*, uint32_t, void*, uint32_t) { return false; }

}  // namespace ruvo
