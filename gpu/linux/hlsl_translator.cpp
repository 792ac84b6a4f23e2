/*
 * Turns HLSL source into GLSL plus Direct3D-style reflection in two passes. compileToSpirv runs
 * glslang so that explicit registers come out shifted by kExplicitShift. translateHlsl rejects
 * what shaderModelViolation objects to, then emitGlsl hands the SPIR-V to SPIRV-Cross. There,
 * constant buffers, images, textures, samplers and stage varyings get registers, names, bindings
 * and locations, and BlockLayouter rewrites each constant block to std140 while recording the byte
 * copies that repackConstants later applies on upload. The TranslatedShader is filled step by
 * step, and every rename or decoration must happen before compile() produces the text.
 */
#include "gpu/linux/hlsl_translator.h"

// Defined ahead of the glslang includes so that they see it when declaring their HLSL-related
// parts.
#define ENABLE_HLSL 1
#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <spirv_cross/spirv_glsl.hpp>

#include "gpu/linux/shader_model_rules.h"

namespace ruvo {
namespace {

// Explicit HLSL registers come out of glslang shifted by this much; resources without one come
// out at binding 0, so the two can be told apart and the latter assigned the way Direct3D does.
constexpr uint32_t kExplicitShift = 1000;

// Rounds up to a multiple of alignment, which must be nonzero: alignUp(20, 16) is 35 / 16 * 16 =
// 32, and alignUp(32, 16) stays 32.
uint32_t alignUp(uint32_t value, uint32_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

// glslang must be initialised before any TShader is built; call_once runs this exactly once even
// when several threads translate at the same time.
void initialiseGlslangOnce() {
  static std::once_flag once;
  std::call_once(once, [] { glslang::InitializeProcess(); });
}

EShLanguage glslangStage(ShaderStage stage) {
  switch (stage) {
    case ShaderStage::Vertex:
      return EShLangVertex;
    case ShaderStage::Geometry:
      return EShLangGeometry;
    case ShaderStage::Pixel:
      return EShLangFragment;
    case ShaderStage::Compute:
      return EShLangCompute;
  }
  // Reached only for a value outside the four enumerators.
  return EShLangVertex;
}

// The enum's numeric value indexes the string, so the stages must be numbered vertex, geometry,
// pixel, compute for the letters to match.
char stageLetter(ShaderStage stage) { return "vgpc"[static_cast<uint32_t>(stage)]; }

// On failure *errors gets the parse, link, entry-point or SPIR-V builder log and false is
// returned; *spirv is written only by the last step.
bool compileToSpirv(const char* source, uint32_t length, const char* entry, ShaderStage stage,
                    std::vector<uint32_t>* spirv, std::string* errors) {
  initialiseGlslangOnce();
  const EShLanguage language = glslangStage(stage);
  glslang::TShader shader(language);
  const char* strings[] = {source};
  // Passing an explicit length means the source needs no terminating null.
  const int lengths[] = {static_cast<int>(length)};
  shader.setStringsWithLengths(strings, lengths, 1);
  shader.setEntryPoint(entry);
  shader.setSourceEntryPoint(entry);
  shader.setEnvInput(glslang::EShSourceHlsl, language, glslang::EShClientVulkan, 100);
  shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_0);
  shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
  shader.setEnvTargetHlslFunctionality1();
  // With HLSL I/O mapping, register(bN), (tN), (sN) and (uN) become bindings. The same shift on
  // all five kinds lets registerRequests use one threshold for every class of resource.
  shader.setHlslIoMapping(true);
  shader.setAutoMapLocations(true);
  for (auto kind : {glslang::EResSampler, glslang::EResTexture, glslang::EResImage,
                    glslang::EResUbo, glslang::EResUav}) {
    shader.setShiftBinding(kind, kExplicitShift);
  }
  const auto messages = static_cast<EShMessages>(EShMsgReadHlsl | EShMsgSpvRules);
  // EShMsgReadHlsl makes parse read the text as HLSL rather than GLSL.
  if (!shader.parse(GetDefaultResources(), 100, false, messages)) {
    *errors = shader.getInfoLog();
    return false;
  }
  glslang::TProgram program;
  program.addShader(&shader);
  // mapIO applies the binding shifts and automatic locations, and it needs the linked program.
  if (!program.link(messages) || !program.mapIO()) {
    *errors = program.getInfoLog();
    return false;
  }
  // An empty mangled name means the requested entry function was never found.
  if (program.getIntermediate(language)->getEntryPointMangledName().empty()) {
    *errors = std::string("entry point ") + entry + " not found";
    return false;
  }
  glslang::SpvOptions options;
  options.disableOptimizer = false;  // the optimiser also legalises HLSL
  options.validate = false;
  spv::SpvBuildLogger logger;
  glslang::GlslangToSpv(*program.getIntermediate(language), *spirv, &logger, &options);
  // An empty word vector is the only failure signal from the conversion, so the builder log
  // becomes the error.
  if (spirv->empty()) {
    *errors = logger.getAllMessages();
    return false;
  }
  return true;
}

// Image variables that some instruction reads (OpImageRead or an atomic's texel pointer).
std::set<uint32_t> imagesThatAreRead(const std::vector<uint32_t>& spirv) {
  // Loads are recorded first because OpImageRead takes a loaded image value, not the variable, and
  // this map leads back to the variable.
  std::map<uint32_t, uint32_t> loadedFrom;  // load result -> variable
  std::set<uint32_t> read;
  // Words 0 to 4 are the SPIR-V header, so instructions start at word 5. Each instruction's first
  // word holds the opcode in its low 16 bits and the word count in its high 16.
  for (size_t i = 5; i < spirv.size();) {
    const uint32_t opcode = spirv[i] & 0xFFFF;
    const uint32_t count = spirv[i] >> 16;
    // A zero count would never advance, and an overrunning one would read past the end, so either
    // stops the scan.
    if (count == 0 || i + count > spirv.size()) break;
    // OpLoad words are opcode, result type, result id, pointer, so i + 2 is the value and i + 3
    // the variable.
    if (opcode == spv::OpLoad && count >= 4) loadedFrom[spirv[i + 2]] = spirv[i + 3];
    // The image operand of OpImageRead sits at i + 3.
    if (opcode == spv::OpImageRead && count >= 5) {
      auto found = loadedFrom.find(spirv[i + 3]);
      if (found != loadedFrom.end()) read.insert(found->second);
    }
    // OpImageTexelPointer takes the image variable itself at i + 3, so it needs no load lookup.
    if (opcode == spv::OpImageTexelPointer && count >= 6) read.insert(spirv[i + 3]);
    i += count;
  }
  return read;
}

// ---- constant-buffer layouts: Direct3D's HLSL packing and GLSL's std140 ----

struct TypeLayout {
  // Size in the HLSL packing, without the padding after an array's last element.
  uint32_t hlslSize;
  uint32_t glslSize;
  // std140 base alignment, used to place the member in GLSL.
  uint32_t glslAlign;
};

// Works on one compiler's types and writes Offset, ArrayStride and MatrixStride decorations into
// it. It keeps each struct's per-member HLSL and GLSL offsets in the two maps, which layOutStruct
// refills every time it visits a struct.
class BlockLayouter {
 public:
  explicit BlockLayouter(spirv_cross::CompilerGLSL& compiler) : compiler_(compiler) {}

  // Lays out a block: rewrites its offsets and strides to std140, fills the reflection entry's
  // variables with their HLSL offsets, and lists the copies from one layout to the other.
  void layOutBlock(uint32_t blockType, ShaderConstantBufferInfo* info, ConstantBlockLayout* out) {
    // Fills the offset maps for this block and decorates every nested type before the members are
    // walked.
    const TypeLayout layout = layOutStruct(blockType, true);
    const auto& type = compiler_.get_type(blockType);
    for (uint32_t i = 0; i < type.member_types.size(); ++i) {
      const uint32_t hlsl = hlslOffsets_[blockType][i];
      const uint32_t glsl = glslOffsets_[blockType][i];
      const TypeLayout member = memberLayout(blockType, i);
      info->variables.push_back({compiler_.get_member_name(blockType, i), hlsl, member.hlslSize});
      // Each member adds its leaf copies at absolute offsets in both layouts.
      collectCopies(type.member_types[i], isRowMajor(blockType, i), hlsl, glsl, &out->copies);
    }
    // A block holding a single float has hlslSize 4, which becomes 16 here.
    info->size = alignUp(layout.hlslSize, 16);
    // At least 16 bytes, so even an empty block gets a usable std140 size of 16.
    out->glslSize = alignUp(std::max(layout.glslSize, 16u), 16);
    mergeCopies(&out->copies);
  }

 private:
  // The member's RowMajor decoration decides which dimension counts as a register in
  // matrixRegisters.
  bool isRowMajor(uint32_t structType, uint32_t member) {
    return compiler_.has_member_decoration(structType, member, spv::DecorationRowMajor);
  }

  // A matrix is a set of 16-byte registers: how many, and how many floats each holds.
  void matrixRegisters(const spirv_cross::SPIRType& type, bool rowMajor, uint32_t* registers,
                       uint32_t* width) {
    *registers = rowMajor ? type.vecsize : type.columns;
    *width = rowMajor ? type.columns : type.vecsize;
  }

  // Lays out a member's type with that member's row-major flag.
  TypeLayout memberLayout(uint32_t structType, uint32_t member) {
    return layOutType(compiler_.get_type(structType).member_types[member],
                      isRowMajor(structType, member));
  }

  // Returns both sizes for one type, and for arrays and structs also writes the std140 strides and
  // offsets into the compiler.
  TypeLayout layOutType(uint32_t typeId, bool rowMajor) {
    const auto& type = compiler_.get_type(typeId);
    if (!type.array.empty()) {
      const TypeLayout element = layOutType(type.parent_type, rowMajor);
      // A dimension of 0 is counted as one element.
      const uint32_t count = std::max(type.array.back(), 1u);
      // Every array element starts a new 16-byte register in both layouts. For float[3], hlslSize
      // is 2 * 16 + 4 = 36 while glslSize is 3 * 16 = 48.
      const uint32_t hlslStride = alignUp(element.hlslSize, 16);
      const uint32_t glslStride = alignUp(element.glslSize, 16);
      // Writing the std140 stride makes the emitted GLSL declare the same layout that
      // repackConstants produces.
      compiler_.set_decoration(typeId, spv::DecorationArrayStride, glslStride);
      return {(count - 1) * hlslStride + element.hlslSize, count * glslStride, 16};
    }
    if (type.basetype == spirv_cross::SPIRType::Struct) return layOutStruct(typeId, false);
    if (type.columns > 1) {
      uint32_t registers, width;
      matrixRegisters(type, rowMajor, &registers, &width);
      // Three registers of three floats take 2 * 16 + 12 = 44 bytes in HLSL but 48 in std140.
      return {(registers - 1) * 16 + width * 4, registers * 16, 16};
    }
    const uint32_t size = type.vecsize * 4;
    // Components are taken as 4 bytes; std140 aligns a 3-vector like a 4-vector, at 16.
    return {size, size, type.vecsize == 1 ? 4u : type.vecsize == 2 ? 8u : 16u};
  }

  // In the HLSL packing, these kinds always begin at a 16-byte boundary.
  static bool startsRegister(const spirv_cross::SPIRType& type) {
    return !type.array.empty() || type.columns > 1 ||
           type.basetype == spirv_cross::SPIRType::Struct;
  }

  // isBlock only controls whether the final size is padded to 16.
  TypeLayout layOutStruct(uint32_t typeId, bool isBlock) {
    const auto& type = compiler_.get_type(typeId);
    // References into std::map stay valid when the recursive layouts below insert other type ids.
    std::vector<uint32_t>& hlslOffsets = hlslOffsets_[typeId];
    std::vector<uint32_t>& glslOffsets = glslOffsets_[typeId];
    hlslOffsets.clear();
    glslOffsets.clear();
    uint32_t hlslCursor = 0, glslCursor = 0, glslAlign = 16;
    for (uint32_t i = 0; i < type.member_types.size(); ++i) {
      const auto& memberType = compiler_.get_type(type.member_types[i]);
      const TypeLayout member = memberLayout(typeId, i);
      uint32_t hlsl = hlslCursor;
      // A member that would straddle a 16-byte boundary moves to the next one. After a float at 0,
      // a float3 at 4 ends at byte 15 and stays at 4 in HLSL, while std140 places it at 16.
      const bool crosses = hlsl / 16 != (hlsl + member.hlslSize - 1) / 16;
      if (startsRegister(memberType) || crosses) hlsl = alignUp(hlsl, 16);
      const uint32_t glsl = alignUp(glslCursor, member.glslAlign);
      hlslOffsets.push_back(hlsl);
      glslOffsets.push_back(glsl);
      // The Offset decoration is the GLSL offset, so the generated block follows std140, not HLSL.
      compiler_.set_member_decoration(typeId, i, spv::DecorationOffset, glsl);
      if (memberType.columns > 1) {
        compiler_.set_member_decoration(typeId, i, spv::DecorationMatrixStride, 16);
      }
      hlslCursor = hlsl + member.hlslSize;
      glslCursor = glsl + member.glslSize;
      glslAlign = std::max(glslAlign, member.glslAlign);
    }
    // Nested structs are padded to 16 as std140 requires. A block keeps its exact end, and
    // layOutBlock rounds it.
    const uint32_t glslSize = isBlock ? glslCursor : alignUp(glslCursor, 16);
    return {hlslCursor, glslSize, alignUp(glslAlign, 16)};
  }

  // Walks down to scalars, vectors and matrix registers, adding one copy for each at absolute HLSL
  // and GLSL offsets. Array and struct offsets follow the same rules as layOutType and
  // layOutStruct.
  void collectCopies(uint32_t typeId, bool rowMajor, uint32_t hlsl, uint32_t glsl,
                     std::vector<ConstantCopy>* copies) {
    const auto& type = compiler_.get_type(typeId);
    if (!type.array.empty()) {
      const TypeLayout element = layOutType(type.parent_type, rowMajor);
      const uint32_t count = std::max(type.array.back(), 1u);
      for (uint32_t e = 0; e < count; ++e) {
        collectCopies(type.parent_type, rowMajor, hlsl + e * alignUp(element.hlslSize, 16),
                      glsl + e * alignUp(element.glslSize, 16), copies);
      }
      return;
    }
    if (type.basetype == spirv_cross::SPIRType::Struct) {
      // Recomputed here so that the maps hold this struct's offsets even if another layout has
      // visited it since.
      layOutStruct(typeId, false);
      // Held by value because layOutStruct clears and refills the stored vectors whenever it runs,
      // including inside the recursion below.
      const std::vector<uint32_t> hlslOffsets = hlslOffsets_[typeId];
      const std::vector<uint32_t> glslOffsets = glslOffsets_[typeId];
      for (uint32_t i = 0; i < type.member_types.size(); ++i) {
        collectCopies(type.member_types[i], isRowMajor(typeId, i), hlsl + hlslOffsets[i],
                      glsl + glslOffsets[i], copies);
      }
      return;
    }
    if (type.columns > 1) {
      uint32_t registers, width;
      matrixRegisters(type, rowMajor, &registers, &width);
      for (uint32_t r = 0; r < registers; ++r) {
        // One copy per register of width floats, with both sides stepping 16 bytes per register.
        copies->push_back({hlsl + r * 16, glsl + r * 16, width * 4});
      }
      return;
    }
    copies->push_back({hlsl, glsl, type.vecsize * 4});
  }

  // Joins a copy to the one before it only when both offsets continue exactly where that one
  // ended. {0,0,16} followed by {16,16,16} becomes {0,0,32}, but {0,0,4} followed by {4,16,12}
  // stays as two copies. Only neighbours are compared, so the gain depends on the copies arriving
  // in order.
  static void mergeCopies(std::vector<ConstantCopy>* copies) {
    std::vector<ConstantCopy> merged;
    for (const ConstantCopy& copy : *copies) {
      if (!merged.empty()) {
        ConstantCopy& last = merged.back();
        if (last.hlslOffset + last.size == copy.hlslOffset &&
            last.glslOffset + last.size == copy.glslOffset) {
          last.size += copy.size;
          continue;
        }
      }
      merged.push_back(copy);
    }
    *copies = std::move(merged);
  }

  // Not owned: the compiler must outlive the layouter.
  spirv_cross::CompilerGLSL& compiler_;
  std::map<uint32_t, std::vector<uint32_t>> hlslOffsets_;
  std::map<uint32_t, std::vector<uint32_t>> glslOffsets_;
};

// ---- registers ----

// Direct3D gives resources without an explicit register the lowest free ones, in the order in
// which the source declares them. The declaration is the name's first appearance in the text.
size_t declarationPosition(const std::string& source, const std::string& name) {
  // An empty name sorts before every declared one, which bindConstantBuffers uses to put the
  // global block first.
  if (name.empty()) return 0;
  size_t at = 0;
  while ((at = source.find(name, at)) != std::string::npos) {
    // A match counts only when it is not part of a longer identifier, so searching for "tex" skips
    // "tex2".
    const bool startOk = at == 0 || !(std::isalnum(static_cast<unsigned char>(source[at - 1])) ||
                                      source[at - 1] == '_');
    const size_t end = at + name.size();
    const bool endOk =
        end >= source.size() ||
        !(std::isalnum(static_cast<unsigned char>(source[end])) || source[end] == '_');
    if (startOk && endOk) return at;
    at = end;
  }
  // A name that never appears as a whole word sorts after all the others.
  return std::string::npos;
}

// One resource variable waiting for a register. The name drives both the declaration order and the
// reflection name, and reg is final only after assignRegisters.
struct RegisterRequest {
  uint32_t id;
  uint32_t typeId;
  uint32_t baseTypeId;
  std::string name;
  bool isExplicit;
  uint32_t reg;
};

// Explicit registers are reserved first. Implicit ones, in declaration order, then take the lowest
// free register: with an explicit register 1, implicit A declared before B gets 0 and B gets 2.
// The stable sort keeps the SPIR-V order for names at the same position. Each call recomputes
// implicit registers from scratch.
void assignRegisters(const std::string& source, std::vector<RegisterRequest>* requests) {
  std::set<uint32_t> used;
  for (const RegisterRequest& r : *requests) {
    if (r.isExplicit) used.insert(r.reg);
  }
  std::stable_sort(
      requests->begin(), requests->end(), [&](const RegisterRequest& a, const RegisterRequest& b) {
        return declarationPosition(source, a.name) < declarationPosition(source, b.name);
      });
  uint32_t next = 0;
  for (RegisterRequest& r : *requests) {
    if (r.isExplicit) continue;
    while (used.count(next)) ++next;
    r.reg = next;
    used.insert(next);
  }
}

std::vector<RegisterRequest> registerRequests(
    spirv_cross::CompilerGLSL& compiler,
    const spirv_cross::SmallVector<spirv_cross::Resource>& resources, bool useBlockName,
    const std::string& source) {
  std::vector<RegisterRequest> requests;
  for (const auto& resource : resources) {
    // This is read after mapIO, so explicit registers still carry the kExplicitShift offset here.
    const uint32_t binding = compiler.get_decoration(resource.id, spv::DecorationBinding);
    std::string name = compiler.get_name(resource.id);
    // For constant buffers the block type carries the cbuffer's name; other resources fall back to
    // their type name only when the variable has none.
    if (useBlockName || name.empty()) name = compiler.get_name(resource.base_type_id);
    const bool isExplicit = binding >= kExplicitShift;
    requests.push_back({resource.id, resource.type_id, resource.base_type_id, name, isExplicit,
                        isExplicit ? binding - kExplicitShift : 0});
  }
  assignRegisters(source, &requests);
  return requests;
}

// ---- stage interfaces ----

void splitSemantic(const std::string& semantic, std::string* name, uint32_t* index) {
  // Trailing digits become the index and the rest is upper-cased: "TexCoord12" gives "TEXCOORD"
  // and 12, and "COLOR" gives index 0.
  size_t digits = semantic.size();
  while (digits > 0 && std::isdigit(static_cast<unsigned char>(semantic[digits - 1]))) --digits;
  *name = semantic.substr(0, digits);
  for (char& c : *name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  *index =
      digits < semantic.size() ? static_cast<uint32_t>(std::stoul(semantic.substr(digits))) : 0;
}

// This decoration is emitted because compileToSpirv enables HLSL functionality 1.
std::string semanticOf(spirv_cross::CompilerGLSL& compiler, uint32_t id) {
  return compiler.get_decoration_string(id, spv::DecorationHlslSemanticGOOGLE);
}

// Between stages, values meet by semantic as on Direct3D: each semantic has a fixed location, so
// the linker matches them whatever they are called. A geometry shader's inputs get names of
// their own, because GLSL does not let them share a name with its outputs.
uint32_t varyingLocation(const std::string& name, uint32_t index) {
  struct Range {
    const char* name;
    uint32_t first, count;
  };
  static const Range kRanges[] = {{"TEXCOORD", 0, 16}, {"COLOR", 16, 4},    {"NORMAL", 20, 2},
                                  {"TANGENT", 22, 1},  {"BINORMAL", 23, 1}, {"POSITION", 24, 2}};
  for (const Range& range : kRanges) {
    if (name == range.name && index < range.count) return range.first + index;
  }
  return 26;
}

// Both sides of a stage boundary get the same name, such as "io_TEXCOORD0", and the same location,
// so they match by semantic.
void nameVaryings(spirv_cross::CompilerGLSL& compiler,
                  const spirv_cross::SmallVector<spirv_cross::Resource>& variables,
                  const char* prefix) {
  for (const auto& variable : variables) {
    std::string name;
    uint32_t index;
    splitSemantic(semanticOf(compiler, variable.id), &name, &index);
    compiler.set_name(variable.id, prefix + name + std::to_string(index));
    compiler.set_decoration(variable.id, spv::DecorationLocation, varyingLocation(name, index));
  }
}

// Each vertex input is recorded in the reflection with its semantic and component count. Its
// location comes from the fixed table in vertexInputLocation, so input layouts can bind attributes
// by semantic.
void bindVertexInputs(spirv_cross::CompilerGLSL& compiler,
                      const spirv_cross::SmallVector<spirv_cross::Resource>& inputs,
                      ShaderReflection* reflection) {
  for (const auto& input : inputs) {
    ShaderInputElement element;
    splitSemantic(semanticOf(compiler, input.id), &element.semanticName, &element.semanticIndex);
    element.componentCount = compiler.get_type(input.base_type_id).vecsize;
    compiler.set_decoration(input.id, spv::DecorationLocation,
                            vertexInputLocation(element.semanticName, element.semanticIndex));
    reflection->inputs.push_back(element);
  }
}

// Pixel outputs and compute shaders are left as glslang made them.
void bindStageInterface(spirv_cross::CompilerGLSL& compiler,
                        const spirv_cross::ShaderResources& resources, ShaderStage stage,
                        ShaderReflection* reflection) {
  if (stage == ShaderStage::Vertex) bindVertexInputs(compiler, resources.stage_inputs, reflection);
  if (stage == ShaderStage::Geometry || stage == ShaderStage::Pixel) {
    nameVaryings(compiler, resources.stage_inputs,
                 stage == ShaderStage::Geometry ? "gs_in_" : "io_");
  }
  if (stage == ShaderStage::Vertex || stage == ShaderStage::Geometry) {
    nameVaryings(compiler, resources.stage_outputs, "io_");
  }
}

// ---- resources ----

void bindConstantBuffers(spirv_cross::CompilerGLSL& compiler,
                         const spirv_cross::ShaderResources& resources, ShaderStage stage,
                         const std::string& source, TranslatedShader* out) {
  // This first pass fills the names and the explicit flags; the registers are assigned again
  // below.
  std::vector<RegisterRequest> requests =
      registerRequests(compiler, resources.uniform_buffers, true, source);
  // glslang's block for global-scope uniforms has no declaration in the text; Direct3D gives it
  // the first register.
  for (RegisterRequest& r : requests) {
    // With an empty name, declarationPosition returns 0, so the implicit global block is placed
    // first and gets the lowest free register.
    if (r.name == "$Global" && !r.isExplicit) r.name.clear();
  }
  assignRegisters(source, &requests);
  // Sorting by register keeps reflection.constantBuffers and blockLayouts in the same order, one
  // layout per entry.
  std::sort(requests.begin(), requests.end(),
            [](const RegisterRequest& a, const RegisterRequest& b) { return a.reg < b.reg; });
  BlockLayouter layouter(compiler);
  for (const RegisterRequest& r : requests) {
    const uint32_t blockType = r.baseTypeId;
    ShaderConstantBufferInfo info;
    info.name = r.name.empty() ? "$Globals" : r.name;
    info.bindPoint = r.reg;
    ConstantBlockLayout layout;
    layouter.layOutBlock(blockType, &info, &layout);
    out->reflection.resources.push_back({info.name, ShaderInputType::ConstantBuffer, r.reg});
    out->reflection.constantBuffers.push_back(std::move(info));
    out->blockLayouts.push_back(std::move(layout));
    // For example, a pixel-stage buffer at register 2 becomes block "p_cb2" with instance
    // "p_cb2_".
    const std::string glslName = std::string(1, stageLetter(stage)) + "_cb" + std::to_string(r.reg);
    compiler.set_name(blockType, glslName);
    compiler.set_name(r.id, glslName + "_");
    compiler.set_decoration(r.id, spv::DecorationBinding, uniformBinding(stage, r.reg));
  }
}

// Image bindings equal their unordered-access register, with no per-stage offset.
void bindImages(spirv_cross::CompilerGLSL& compiler, const spirv_cross::ShaderResources& resources,
                ShaderStage stage, const std::string& source, const std::set<uint32_t>& read,
                TranslatedShader* out) {
  for (const RegisterRequest& r :
       registerRequests(compiler, resources.storage_images, false, source)) {
    out->reflection.resources.push_back({r.name, ShaderInputType::UnorderedAccess, r.reg});
    out->imageRegisters.push_back(r.reg);
    compiler.set_decoration(r.id, spv::DecorationBinding, r.reg);
    compiler.set_name(r.id, std::string(1, stageLetter(stage)) + "_u" + std::to_string(r.reg));
    // Images found by imagesThatAreRead keep the format glslang declared.
    if (read.count(r.id)) continue;
    // Written only: the view decides the format, as on Direct3D.
    for (uint32_t typeId : {r.typeId, r.baseTypeId}) {
      // get_type returns a const reference, and the format is cleared on both the variable's type
      // and its base type so the declaration carries no format.
      const_cast<spirv_cross::SPIRType&>(compiler.get_type(typeId)).image.format =
          spv::ImageFormatUnknown;
    }
    compiler.set_decoration(r.id, spv::DecorationNonReadable);
  }
}

void bindTexturesAndSamplers(spirv_cross::CompilerGLSL& compiler,
                             const spirv_cross::ShaderResources& resources, ShaderStage stage,
                             const std::string& source, TranslatedShader* out) {
  // Maps texture and sampler variable ids to their registers, so each combined pair can be traced
  // back to both.
  std::map<uint32_t, uint32_t> registerOf;
  for (const RegisterRequest& r :
       registerRequests(compiler, resources.separate_images, false, source)) {
    out->reflection.resources.push_back({r.name, ShaderInputType::Texture, r.reg});
    registerOf[r.id] = r.reg;
  }
  for (const RegisterRequest& r :
       registerRequests(compiler, resources.separate_samplers, false, source)) {
    out->reflection.resources.push_back({r.name, ShaderInputType::Sampler, r.reg});
    registerOf[r.id] = r.reg;
  }
  // Adds a sampler for images used without one, such as texel fetches. Its id is not in
  // registerOf, so such pairs get kNoSampler.
  compiler.build_dummy_sampler_for_combined_images();
  compiler.build_combined_image_samplers();
  uint32_t index = 0;
  // Each distinct (texture, sampler) pair gets its own unit. In the pixel stage, whose base is 32
  // under the numbering stageLetter assumes, the third pair gets unit 34 and the name "p_tex2".
  for (const auto& combined : compiler.get_combined_image_samplers()) {
    auto sampler = registerOf.find(combined.sampler_id);
    const uint32_t unit = textureUnitBase(stage) + index;
    out->samplerUnits.push_back({registerOf[combined.image_id],
                                 sampler == registerOf.end() ? kNoSampler : sampler->second, unit});
    compiler.set_decoration(combined.combined_id, spv::DecorationBinding, unit);
    compiler.set_name(combined.combined_id,
                      std::string(1, stageLetter(stage)) + "_tex" + std::to_string(index));
    ++index;
  }
}

// Direct3D's compiler refuses registers past the slot counts. So must we: the draw indexes the
// stage's register tables with them.
bool registersInRange(const ShaderReflection& reflection, std::string* errors) {
  for (const ShaderResourceBinding& resource : reflection.resources) {
    uint32_t slots = 0;
    switch (resource.type) {
      case ShaderInputType::ConstantBuffer:
        slots = kConstantBufferSlots;
        break;
      case ShaderInputType::Texture:
        slots = kShaderResourceSlots;
        break;
      case ShaderInputType::Sampler:
        slots = kSamplerSlots;
        break;
      case ShaderInputType::UnorderedAccess:
        slots = kUnorderedAccessSlots;
        break;
    }
    if (resource.bindPoint >= slots) {
      *errors = "register " + std::to_string(resource.bindPoint) + " of " + resource.name +
                " is out of range";
      return false;
    }
  }
  return true;
}

// The same vertex code linked into two programs (a depth-only one and the full one) must place
// every vertex at the same bits, or a depth test for equality between the two passes fails.
void makePositionInvariant(spirv_cross::CompilerGLSL& compiler,
                           const spirv_cross::ShaderResources& resources) {
  for (const spirv_cross::BuiltInResource& output : resources.builtin_outputs) {
    if (output.builtin != spv::BuiltInPosition) continue;
    const spirv_cross::SPIRType& type = compiler.get_type(output.resource.base_type_id);
    if (type.basetype != spirv_cross::SPIRType::Struct) {
      compiler.set_decoration(output.resource.id, spv::DecorationInvariant);
      continue;
    }
    for (uint32_t member = 0; member < type.member_types.size(); ++member) {
      if (compiler.get_member_decoration(type.self, member, spv::DecorationBuiltIn) ==
          spv::BuiltInPosition) {
        compiler.set_member_decoration(type.self, member, spv::DecorationInvariant);
      }
    }
  }
}

bool emitGlsl(std::vector<uint32_t> spirv, ShaderStage stage, const std::string& source,
              TranslatedShader* out) {
  // Must run before the words are moved into the compiler.
  const std::set<uint32_t> read = imagesThatAreRead(spirv);
  spirv_cross::CompilerGLSL compiler(std::move(spirv));
  // The resource lists are taken once, before any renaming; later steps rely only on their ids.
  const spirv_cross::ShaderResources resources = compiler.get_shader_resources();
  bindConstantBuffers(compiler, resources, stage, source, out);
  bindImages(compiler, resources, stage, source, read, out);
  bindTexturesAndSamplers(compiler, resources, stage, source, out);
  bindStageInterface(compiler, resources, stage, &out->reflection);
  if (stage == ShaderStage::Vertex) makePositionInvariant(compiler, resources);
  // This check comes before compile, so a rejected shader produces no GLSL.
  if (!registersInRange(out->reflection, &out->errors)) return false;
  if (stage == ShaderStage::Compute) {
    for (uint32_t axis = 0; axis < 3; ++axis) {
      // Only compute shaders have a local size to report.
      out->reflection.threadGroupSize[axis] =
          compiler.get_execution_mode_argument(spv::ExecutionModeLocalSize, axis);
    }
  }
  spirv_cross::CompilerGLSL::Options options;
  options.version = 450;
  options.es = false;
  // Without Vulkan semantics, the bindings and locations set above come out as OpenGL layout
  // qualifiers.
  options.vulkan_semantics = false;
  compiler.set_common_options(options);
  out->glsl = compiler.compile();
  if (out->blockLayouts.size() > kConstantBufferSlots) return false;
  // Every texture-sampler combination takes its own unit, so this count can exceed the limit even
  // when every register is in range.
  if (out->samplerUnits.size() > kTextureUnitsPerStage) {
    out->errors = "too many texture and sampler pairs in one stage";
    return false;
  }
  return true;
}

}  // namespace

// Graphics stages get separate blocks of kTextureUnitsPerStage units each; compute starts at unit
// 0, the same block as vertex.
uint32_t textureUnitBase(ShaderStage stage) {
  return stage == ShaderStage::Compute ? 0 : static_cast<uint32_t>(stage) * kTextureUnitsPerStage;
}

uint32_t uniformBinding(ShaderStage stage, uint32_t slot) {
  // Each stage gets its own range of kConstantBufferSlots binding points, starting at its stage
  // number times that count.
  return static_cast<uint32_t>(stage) * kConstantBufferSlots + slot;
}

uint32_t vertexInputLocation(const std::string& semanticName, uint32_t semanticIndex) {
  struct Entry {
    const char* name;
    uint32_t index;
    uint32_t location;
  };
  static const Entry kTable[] = {{"POSITION", 0, 0}, {"NORMAL", 0, 1},    {"TEXCOORD", 0, 2},
                                 {"COLOR", 0, 3},    {"COLOR", 1, 4},     {"TEXCOORD", 1, 5},
                                 {"TEXCOORD", 2, 6}, {"TEXCOORD", 3, 7},  {"TANGENT", 0, 8},
                                 {"BINORMAL", 0, 9}, {"POSITION", 1, 10}, {"NORMAL", 1, 11}};
  for (const Entry& entry : kTable) {
    if (semanticName == entry.name && semanticIndex == entry.index) return entry.location;
  }
  // Any semantic not in the table, such as TEXCOORD4, gets location 15.
  return 15;
}

bool stageFromProfile(const char* profile, ShaderStage* stage) {
  // Only the first three characters are checked: "ps_5_0" selects Pixel, while "hs_5_0", "vs" or
  // null return false.
  if (!profile || std::strlen(profile) < 3 || profile[2] != '_' || profile[1] != 's') return false;
  switch (profile[0]) {
    case 'v':
      *stage = ShaderStage::Vertex;
      return true;
    case 'g':
      *stage = ShaderStage::Geometry;
      return true;
    case 'p':
      *stage = ShaderStage::Pixel;
      return true;
    case 'c':
      *stage = ShaderStage::Compute;
      return true;
  }
  return false;
}

TranslatedShader translateHlsl(const char* source, uint32_t length, const char* entry,
                               const char* profile) {
  TranslatedShader out;
  ShaderModel model;
  // On every early return, ok stays false and errors says why.
  if (!source || !entry || !stageFromProfile(profile, &out.stage) ||
      !shaderModelFromProfile(profile, &model)) {
    out.errors = std::string("unsupported profile ") + (profile ? profile : "(null)");
    return out;
  }
  std::vector<uint32_t> spirv;
  if (!compileToSpirv(source, length, entry, out.stage, &spirv, &out.errors)) return out;
  // What the Windows compiler would refuse for this profile is refused here too.
  const std::string violation = shaderModelViolation(spirv, out.stage, model);
  if (!violation.empty()) {
    out.errors = std::string(entry) + " (" + profile + "): " + violation;
    return out;
  }
  try {
    // The length-bounded copy gives declarationPosition the same text glslang parsed. Exceptions
    // from SPIRV-Cross or splitSemantic are caught below.
    out.ok = emitGlsl(std::move(spirv), out.stage, std::string(source, length), &out);
  } catch (const std::exception& error) {
    out.errors = std::string("SPIR-V to GLSL: ") + error.what();
    out.ok = false;
  }
  return out;
}

void repackConstants(const ConstantBlockLayout& layout, const uint8_t* hlsl, uint32_t hlslSize,
                     uint8_t* out) {
  // Zeroing first leaves padding, and any range that is skipped, as zeros.
  std::memset(out, 0, layout.glslSize);
  for (const ConstantCopy& copy : layout.copies) {
    // Copies starting past the supplied bytes are skipped. Those that overlap the end are clipped,
    // so with hlslSize 20, {16,16,16} copies 4 bytes.
    if (copy.hlslOffset >= hlslSize) continue;
    const uint32_t size = std::min(copy.size, hlslSize - copy.hlslOffset);
    // A copy that would write past glslSize is dropped entirely.
    if (copy.glslOffset + size > layout.glslSize) continue;
    std::memcpy(out + copy.glslOffset, hlsl + copy.hlslOffset, size);
  }
}

}  // namespace ruvo
