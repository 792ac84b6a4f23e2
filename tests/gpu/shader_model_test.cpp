// The Linux compiler refuses what the Windows compiler refuses for a profile: a feature of a later
// shader model fails here exactly where it would fail on Windows, and passes one model up.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "gpu/linux/hlsl_translator.h"

namespace ruvo {
namespace {

// The geometry entry runs as two instances, and each one shifts x by its SV_GSInstanceID. The
// cases expect gs_4_0 to refuse this with a message containing "instancing" and gs_5_0 to accept
// it.
constexpr const char* kInstancedGeometry = R"(
struct GS_VERTEX { float4 Pos : SV_POSITION; };
GS_VERTEX vs_main(float3 pos : POSITION) { GS_VERTEX v; v.Pos = float4(pos, 1); return v; }
[instance(2)]
[maxvertexcount(3)]
void gs_main(triangle GS_VERTEX input[3], inout TriangleStream<GS_VERTEX> stream,
             uint instance : SV_GSInstanceID) {
  for (int i = 0; i < 3; ++i) {
    GS_VERTEX v = input[i];
    v.Pos.x += instance;
    stream.Append(v);
  }
}
)";

// The voxelising programs' shape: the pixel stage writes a volume, the geometry stage in the same
// source does not, so its gs_4_0 compile must not see the pixel stage's volume.
constexpr const char* kVolumeWrittenByPixelStage = R"(
RWTexture3D<float4> gOutputBuffer;
struct GS_VERTEX { float4 Pos : SV_POSITION; float3 Voxel : TEXCOORD0; };
[maxvertexcount(3)]
void gs_main(triangle GS_VERTEX input[3], inout TriangleStream<GS_VERTEX> stream) {
  for (int i = 0; i < 3; ++i) stream.Append(input[i]);
}
float4 ps_main(GS_VERTEX input) : SV_Target {
  gOutputBuffer[uint3(input.Voxel)] = float4(1, 0, 0, 1);
  return 0;
}
)";

// One source holds several pixel entries, each using one feature, so each case judges only the
// entry it names. For example, ps_plain compiles under ps_4_0 even though ps_counts, in the same
// source, is refused there.
constexpr const char* kPixelFeatures = R"(
Texture2D texInput;
SamplerState smpPoint;
RWTexture2D<float4> gOutputBuffer;
uint uBits;
float4 ps_counts(float4 pos : SV_Position) : SV_Target { return countbits(uBits); }
float4 ps_firstbit(float4 pos : SV_Position) : SV_Target { return firstbithigh(uBits); }
float4 ps_half(float4 pos : SV_Position) : SV_Target { return f32tof16(pos.x); }
float4 ps_fine(float4 pos : SV_Position) : SV_Target { return ddx_fine(pos.x); }
float4 ps_uav(float4 pos : SV_Position) : SV_Target {
  gOutputBuffer[uint2(pos.xy)] = 1;
  return 0;
}
float4 ps_gather(float4 pos : SV_Position) : SV_Target {
  return texInput.Gather(smpPoint, pos.xy);
}
float4 ps_gather_green(float4 pos : SV_Position) : SV_Target {
  return texInput.GatherGreen(smpPoint, pos.xy);
}
float4 ps_plain(float4 pos : SV_Position) : SV_Target {
  return texInput.Sample(smpPoint, pos.xy) * ddx(pos.x);
}
)";

// Wave intrinsics and 64-bit integers are expected to be refused even under ps_5_0, the highest
// profile these cases accept. Double precision is refused at ps_4_1 and accepted at ps_5_0.
constexpr const char* kLaterModels = R"(
uint uBits;
float4 ps_wave(float4 pos : SV_Position) : SV_Target { return WaveActiveSum(pos.x); }
float4 ps_int64(float4 pos : SV_Position) : SV_Target {
  uint64_t wide = uBits;
  return float(wide << 33 >> 33);
}
float4 ps_double(float4 pos : SV_Position) : SV_Target {
  double wide = pos.x;
  return float(wide * wide + 1.0);
}
)";

// The three groups have 32*16*1 = 512, 8*8*16 = 1024 and 32*32*2 = 2048 threads. The cases accept
// flat under cs_4_0 and layered under cs_5_0. They refuse layered under cs_4_0 and oversized even
// under cs_5_0, with "numthreads" in both messages.
constexpr const char* kComputeGroups = R"(
RWStructuredBuffer<float> gOutputBuffer;
[numthreads(32, 16, 1)] void flat(uint3 id : SV_DispatchThreadID) { gOutputBuffer[id.x] = 1; }
[numthreads(8, 8, 16)] void layered(uint3 id : SV_DispatchThreadID) { gOutputBuffer[id.x] = 1; }
[numthreads(32, 32, 2)] void oversized(uint3 id : SV_DispatchThreadID) { gOutputBuffer[id.x] = 1; }
)";

// One compile of one entry point under one profile, together with the outcome it must produce.
struct ProfileCase {
  const char* label;
  const char* source;
  const char* entry;
  const char* profile;
  // The refusal is matched as a substring of the errors, so the rest of the message may change
  // without breaking the case.
  const char* refusal;  // null: accepted; otherwise a part of the message
};

// Most features appear twice: once in the last profile that refuses them and once in the first
// that accepts them. Each row compiles on its own, so the order of the rows does not matter.
const ProfileCase kCases[] = {
    {"instancing in gs_4_0", kInstancedGeometry, "gs_main", "gs_4_0", "instancing"},
    {"instancing in gs_5_0", kInstancedGeometry, "gs_main", "gs_5_0", nullptr},
    {"pixel stage's volume unseen by gs_4_0", kVolumeWrittenByPixelStage, "gs_main", "gs_4_0",
     nullptr},
    {"pixel stage's volume in ps_5_0", kVolumeWrittenByPixelStage, "ps_main", "ps_5_0", nullptr},
    {"volume written in ps_4_0", kVolumeWrittenByPixelStage, "ps_main", "ps_4_0",
     "unordered-access"},
    {"countbits in ps_4_0", kPixelFeatures, "ps_counts", "ps_4_0", "countbits"},
    {"countbits in ps_5_0", kPixelFeatures, "ps_counts", "ps_5_0", nullptr},
    {"firstbithigh in ps_4_1", kPixelFeatures, "ps_firstbit", "ps_4_1", "firstbit"},
    {"f32tof16 in ps_4_0", kPixelFeatures, "ps_half", "ps_4_0", "f32tof16"},
    {"ddx_fine in ps_4_1", kPixelFeatures, "ps_fine", "ps_4_1", "derivatives"},
    {"ddx_fine in ps_5_0", kPixelFeatures, "ps_fine", "ps_5_0", nullptr},
    {"UAV in ps_4_1", kPixelFeatures, "ps_uav", "ps_4_1", "unordered-access"},
    {"Gather in ps_4_0", kPixelFeatures, "ps_gather", "ps_4_0", "Gather needs shader model 4.1"},
    {"Gather in ps_4_1", kPixelFeatures, "ps_gather", "ps_4_1", nullptr},
    {"GatherGreen in ps_4_1", kPixelFeatures, "ps_gather_green", "ps_4_1", "GatherGreen"},
    {"GatherGreen in ps_5_0", kPixelFeatures, "ps_gather_green", "ps_5_0", nullptr},
    {"plain sampling in ps_4_0", kPixelFeatures, "ps_plain", "ps_4_0", nullptr},
    {"wave intrinsics in ps_5_0", kLaterModels, "ps_wave", "ps_5_0", "wave intrinsics"},
    {"64-bit integers in ps_5_0", kLaterModels, "ps_int64", "ps_5_0", "64-bit integers"},
    {"double in ps_4_1", kLaterModels, "ps_double", "ps_4_1", "double precision"},
    {"double in ps_5_0", kLaterModels, "ps_double", "ps_5_0", nullptr},
    {"512 threads in cs_4_0", kComputeGroups, "flat", "cs_4_0", nullptr},
    {"8 x 8 x 16 threads in cs_5_0", kComputeGroups, "layered", "cs_5_0", nullptr},
    {"8 x 8 x 16 threads in cs_4_0", kComputeGroups, "layered", "cs_4_0", "numthreads"},
    {"2048 threads in cs_5_0", kComputeGroups, "oversized", "cs_5_0", "numthreads"},
    {"a model without this stage", kPixelFeatures, "ps_plain", "ps_3_0", "unsupported profile"},
    {"a model this backend lacks", kPixelFeatures, "ps_plain", "ps_5_1", "unsupported profile"},
};

// Every row of kCases runs in this one test, and each is checked on its own.
TEST(ShaderModelRules, ProfilesRefuseWhatTheirModelLacks) {
  for (const ProfileCase& c : kCases) {
    // Since all rows share one test body, the label is attached to every failure, which shows
    // which row failed.
    SCOPED_TRACE(c.label);
    // The length is measured with strlen, so the whole source is compiled even though only one
    // entry is asked for.
    const TranslatedShader shader =
        translateHlsl(c.source, static_cast<uint32_t>(std::strlen(c.source)), c.entry, c.profile);
    if (c.refusal) {
      EXPECT_FALSE(shader.ok);
      // The errors are streamed on failure, so a refusal for a different reason shows its actual
      // message.
      EXPECT_NE(shader.errors.find(c.refusal), std::string::npos) << shader.errors;
    } else {
      // An unexpected refusal prints the translator's errors rather than a bare false.
      EXPECT_TRUE(shader.ok) << shader.errors;
    }
  }
}

}  // namespace
}  // namespace ruvo
