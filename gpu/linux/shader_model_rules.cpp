/*
 * Checks a compiled SPIR-V module against a shader model. ModelChecker walks the instruction
 * stream once after the five-word header, splitting each instruction's first word into its word
 * count and opcode. It maps opcodes, capabilities, execution modes, built-in decorations and
 * GLSL.std.450 extended instructions to the lowest model that has them. It remembers the
 * GLSL.std.450 import id and the values of OpConstant results, because later instructions refer to
 * them by id. The first shortfall becomes the message and ends the walk; an empty result means
 * nothing exceeded the model. shaderModelFromProfile turns a six-character profile string into the
 * model to check against.
 */
#include "gpu/linux/shader_model_rules.h"

#include <cstring>
#include <map>
#include <string>

namespace ruvo {

namespace {

// SPIR-V opcodes, execution modes, capabilities, built-ins and GLSL.std.450 instructions that
// some shader model lacks.
namespace op {
constexpr uint32_t ExtInstImport = 11, ExtInst = 12, ExecutionMode = 16, Capability = 17,
                   Constant = 43, Decorate = 71, ImageTexelPointer = 60, ImageGather = 96,
                   ImageDrefGather = 97, ImageRead = 98, ImageWrite = 99, ImageQueryLod = 105,
                   BitReverse = 204, BitCount = 205, DPdxFine = 210, FwidthCoarse = 215,
                   EmitStreamVertex = 220, EndStreamPrimitive = 221;
}
namespace mode {
constexpr uint32_t Invocations = 0, EarlyFragmentTests = 9, LocalSize = 17;
}
constexpr uint32_t kCapabilityFloat64 = 10, kCapabilityInt64 = 11;
// GroupNonUniform and its Vote, Arithmetic, Ballot, Shuffle, ShuffleRelative, Clustered and Quad
// forms: the wave intrinsics.
constexpr uint32_t kFirstWaveCapability = 61, kLastWaveCapability = 68;
constexpr uint32_t kDecorationBuiltIn = 11;
namespace builtin {
constexpr uint32_t InvocationId = 8, SampleId = 18;
}
namespace glsl {
constexpr uint32_t PackHalf2x16 = 58, UnpackHalf2x16 = 62, FindILsb = 73, FindUMsb = 75,
                   InterpolateAtCentroid = 76, InterpolateAtOffset = 78;
}

constexpr ShaderModel kModel41 = {4, 1};
constexpr ShaderModel kModel50 = {5, 0};
constexpr ShaderModel kModel60 = {6, 0};

bool atLeast(ShaderModel model, ShaderModel needed) {
  return model.major > needed.major || (model.major == needed.major && model.minor >= needed.minor);
}

// Formats as "major.minor", e.g. {5, 0} -> "5.0", the form used in every violation message.
std::string modelName(ShaderModel model) {
  return std::to_string(model.major) + "." + std::to_string(model.minor);
}

// Walks the instructions once and keeps the first feature the model lacks.
class ModelChecker {
 public:
  ModelChecker(ShaderStage stage, ShaderModel model) : stage_(stage), model_(model) {}

  // Returns "no SPIR-V" when the module is shorter than its five-word header, and "malformed
  // SPIR-V" when an instruction claims zero words or runs past the end; otherwise it returns the
  // first violation or an empty string.
  std::string Check(const std::vector<uint32_t>& spirv) {
    if (spirv.size() < 5) return "no SPIR-V";
    // Stops as soon as a violation is recorded, so later instructions are never decoded.
    for (size_t at = 5; at < spirv.size() && violation_.empty();) {
      // Per SPIR-V, an instruction's first word holds its total length in words in the high 16
      // bits and its opcode in the low 16 bits.
      const uint32_t count = spirv[at] >> 16, opcode = spirv[at] & 0xFFFF;
      // A zero count would never advance at, and a count past the end would make the operand reads
      // leave the vector.
      if (count == 0 || at + count > spirv.size()) return "malformed SPIR-V";
      // Passes only the operands, the count - 1 words after the header word.
      Instruction(opcode, &spirv[at + 1], count - 1);
      at += count;
    }
    return violation_;
  }

 private:
  // Keeps only the first message: once violation_ is set, later unmet needs are ignored.
  void Need(ShaderModel needed, const char* feature) {
    if (violation_.empty() && !atLeast(model_, needed))
      violation_ = std::string(feature) + " needs shader model " + modelName(needed);
  }

  void Instruction(uint32_t opcode, const uint32_t* words, uint32_t count) {
    switch (opcode) {
      // Operands are the result id and then the set name as a NUL-terminated string; only the id
      // of the GLSL.std.450 set is remembered.
      case op::ExtInstImport:
        if (count >= 2 &&
            std::strcmp(reinterpret_cast<const char*>(&words[1]), "GLSL.std.450") == 0)
          glslSet_ = words[0];
        break;
      case op::ExtInst:
        // Operands are result type, result id, set id and instruction number; instructions from
        // other sets are not checked.
        if (count >= 4 && words[2] == glslSet_) ExtendedInstruction(words[3]);
        break;
      case op::ExecutionMode:
        // words[0] is the entry point, words[1] the mode, and the rest are the mode's literal
        // operands.
        if (count >= 2) ExecutionMode(words[1], words + 2, count - 2);
        break;
      case op::Capability:
        if (count >= 1) Capability(words[0]);
        break;
      case op::Constant:
        // Records result id -> first value word so that ImageGather can look up its component
        // operand.
        if (count >= 3) constants_[words[1]] = words[2];
        break;
      case op::Decorate:
        // Only BuiltIn decorations matter; words[2] is the built-in number.
        if (count >= 3 && words[1] == kDecorationBuiltIn) BuiltIn(words[2]);
        break;
      case op::ImageTexelPointer:
      case op::ImageRead:
      case op::ImageWrite:
        Need(kModel50, "a typed unordered-access view (RWTexture)");
        break;
      case op::ImageGather:
        Need(kModel41, "Gather");
        // words[4] is the id of the gather component. An id with no recorded constant reads as 0,
        // so only a known nonzero component raises the need to 5.0; a constant 2, for example,
        // does.
        if (count >= 5 && ConstantOf(words[4]) != 0) Need(kModel50, "GatherGreen/Blue/Alpha");
        break;
      case op::ImageDrefGather:
        Need(kModel50, "GatherCmp");
        break;
      case op::ImageQueryLod:
        Need(kModel41, "CalculateLevelOfDetail");
        break;
      case op::BitReverse:
        Need(kModel50, "reversebits");
        break;
      case op::BitCount:
        Need(kModel50, "countbits");
        break;
      case op::EmitStreamVertex:
      case op::EndStreamPrimitive:
        Need(kModel50, "a geometry shader with several output streams");
        break;
      default:
        // Treats the whole inclusive opcode range from DPdxFine to FwidthCoarse as one feature.
        if (opcode >= op::DPdxFine && opcode <= op::FwidthCoarse)
          Need(kModel50, "coarse or fine derivatives (ddx_coarse, ddx_fine, ...)");
        break;
    }
  }

  void Capability(uint32_t capability) {
    // A module may declare several capabilities; each arrives in its own call, and the wave range
    // below is inclusive at both ends.
    if (capability == kCapabilityFloat64) Need(kModel50, "double precision");
    if (capability == kCapabilityInt64) Need(kModel60, "64-bit integers");
    if (capability >= kFirstWaveCapability && capability <= kLastWaveCapability)
      Need(kModel60, "wave intrinsics");
  }

  void ExtendedInstruction(uint32_t instruction) {
    if (instruction == glsl::PackHalf2x16 || instruction == glsl::UnpackHalf2x16)
      Need(kModel50, "f32tof16 and f16tof32");
    if (instruction >= glsl::FindILsb && instruction <= glsl::FindUMsb)
      Need(kModel50, "firstbitlow and firstbithigh");
    if (instruction >= glsl::InterpolateAtCentroid && instruction <= glsl::InterpolateAtOffset)
      Need(kModel50, "EvaluateAttribute");
  }

  void ExecutionMode(uint32_t executionMode, const uint32_t* literals, uint32_t count) {
    // Only an invocation count above 1 counts as instancing; a count of 1 passes at any model.
    if (executionMode == mode::Invocations && count >= 1 && literals[0] > 1)
      Need(kModel50, "geometry-shader instancing ([instance])");
    if (executionMode == mode::EarlyFragmentTests) Need(kModel50, "[earlydepthstencil]");
    // The three literals are the declared x, y and z sizes of the compute thread group.
    if (executionMode == mode::LocalSize && count >= 3)
      ThreadGroup(literals[0], literals[1], literals[2]);
  }

  void BuiltIn(uint32_t value) {
    // InvocationId counts as the instance id only in a geometry shader; in other stages it raises
    // no need.
    if (value == builtin::InvocationId && stage_ == ShaderStage::Geometry)
      Need(kModel50, "SV_GSInstanceID");
    if (value == builtin::SampleId) Need(kModel41, "SV_SampleIndex");
  }

  // Thread-group limits: 1024 threads with z up to 64 in 5.0; 768 threads in one layer in 4.x.
  void ThreadGroup(uint64_t x, uint64_t y, uint64_t z) {
    // Needed because this path writes violation_ directly instead of going through Need.
    if (!violation_.empty()) return;
    const uint64_t threads = x * y * z;
    // Example: numthreads(32, 32, 1) is 1024 threads, which fits 5.0 but not 4.1, where 1024 >
    // 768; numthreads(8, 8, 2) fails every 4.x model because z must be 1.
    const bool fits = atLeast(model_, kModel50)
                          ? x <= 1024 && y <= 1024 && z <= 64 && threads <= 1024
                          : x <= 768 && y <= 768 && z == 1 && threads <= 768;
    if (!fits) {
      violation_ = "numthreads(" + std::to_string(x) + ", " + std::to_string(y) + ", " +
                   std::to_string(z) + ") exceeds the thread-group limits of shader model " +
                   modelName(model_);
    }
  }

  uint32_t ConstantOf(uint32_t id) const {
    const auto found = constants_.find(id);
    // Ids not defined by an OpConstant seen so far read as 0.
    return found == constants_.end() ? 0 : found->second;
  }

  ShaderStage stage_;
  ShaderModel model_;
  uint32_t glslSet_ = 0xFFFFFFFF;
  // Constant values by result id, filled as the walk meets them, so a constant is found only if it
  // is defined before its use.
  std::map<uint32_t, uint32_t> constants_;
  // Empty until the first unmet need; Check returns it.
  std::string violation_;
};

}  // namespace

// Example: "ps_4_1" -> {4, 1} and "cs_5_0" -> {5, 0}. "ps_3_0", "ps_5_1" and any string that is
// not exactly six characters return false and leave *model untouched; the first character is not
// checked.
bool shaderModelFromProfile(const char* profile, ShaderModel* model) {
  // "xs_M_N": a stage letter, "s_", the major and minor digits, nothing after.
  if (!profile || std::strlen(profile) != 6 || profile[1] != 's' || profile[2] != '_' ||
      profile[4] != '_') {
    return false;
  }
  const char major = profile[3], minor = profile[5];
  if (major == '4' && (minor == '0' || minor == '1')) {
    *model = {4, static_cast<uint32_t>(minor - '0')};
    return true;
  }
  if (major == '5' && minor == '0') {
    *model = kModel50;
    return true;
  }
  return false;
}

std::string shaderModelViolation(const std::vector<uint32_t>& spirv, ShaderStage stage,
                                 ShaderModel model) {
  // A fresh checker on each call, so no import id or constants carry over from one module to the
  // next.
  return ModelChecker(stage, model).Check(spirv);
}

}  // namespace ruvo
