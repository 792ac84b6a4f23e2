// Small drawings that prove a GPU backend through the GPU objects: a textured quad with constants,
// a depth test, a volume with generated mips (read back and sampled), and a compute shader. Each
// result is checked against values worked out here from first principles, and kept as an image
// so that two backends' results can be compared with each other as well.
//
// The programs stay within what the simplest HLSL compilers accept (no SampleLevel, no geometry
// stage, no early returns), so the same checks run on Direct3D 11 under Wine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ruvo {

class GpuContext;

struct CheckImage {
  std::string name;
  std::string format;  // "rgba8" or "r32f"
  uint32_t width = 0, height = 0, depth = 1;
  std::vector<uint8_t> bytes;
};

enum class CheckResult { Pass, Fail, Skip };

struct CheckOutcome {
  std::string name;
  CheckResult result = CheckResult::Fail;
  std::string detail;
};

struct BackendCheckRun {
  std::vector<CheckOutcome> outcomes;
  std::vector<CheckImage> images;
};

// `compilerMayRefuseCompute`: a compute program the platform's compiler refuses is reported as
// skipped instead of failed (Wine's compiler knows no compute system values).
BackendCheckRun runBackendChecks(GpuContext* gpu, bool compilerMayRefuseCompute);

#ifdef _WIN32
// The window of the Windows GraphicsDevice: messages, closing, and a failed Create.
std::vector<CheckOutcome> runWindowChecks();
#endif

bool writeCheckImage(const std::string& directory, const CheckImage& image);
bool readCheckImage(const std::string& path, CheckImage* image);

// Same size and format, every byte of an rgba8 image within `byteTolerance`, every float of an
// r32f image within `floatTolerance`. On a difference, `detail` says where.
bool imagesAgree(const CheckImage& a, const CheckImage& b, int byteTolerance, float floatTolerance,
                 std::string* detail);

}  // namespace ruvo
