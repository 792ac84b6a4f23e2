// ruvo-backend-check: runs the backend checks on this platform's headless device and writes the
// images into a directory; with --compare, compares two such directories (the OpenGL backend's
// and Direct3D 11's under Wine) image by image.
//
//   ruvo-backend-check OUTPUT_DIR
//   ruvo-backend-check --compare DIR_A DIR_B
#include <cstdio>
#include <cstring>
#include <string>

#include "shell/graphics_device.h"
#include "tests/backend_check/backend_checks.h"

namespace {

// The names the checks give their images. The comparison looks only for these files, so an image
// added to the checks needs its name here as well.
constexpr const char* kImageNames[] = {"textured_quad", "depth_test",  "depth_values",
                                       "volume_mip1",   "volume_mip2", "volume_mip3",
                                       "volume_sample", "compute"};

const char* resultName(ruvo::CheckResult result) {
  switch (result) {
    case ruvo::CheckResult::Pass:
      return "PASS";
    case ruvo::CheckResult::Fail:
      return "FAIL";
    case ruvo::CheckResult::Skip:
      return "SKIP";
  }
  // Reached only for a value outside the three enumerators.
  return "?";
}

int runChecks(const std::string& directory) {
  ruvo::GraphicsDevice device;
  if (!device.CreateHeadless(16, 16)) {
    std::printf("FAIL device: no headless device\n");
    return 1;
  }
#ifdef _WIN32
  const bool computeOptional = true;  // Wine's compiler knows no compute system values
#else
  const bool computeOptional = false;
#endif
  ruvo::BackendCheckRun run = ruvo::runBackendChecks(device.GetContext(), computeOptional);
#ifdef _WIN32
  // On Windows the window checks' outcomes are added after the GPU checks.
  for (ruvo::CheckOutcome& outcome : ruvo::runWindowChecks()) run.outcomes.push_back(outcome);
#endif
  bool failed = false;
  for (const ruvo::CheckOutcome& outcome : run.outcomes) {
    std::printf("%s %s%s%s\n", resultName(outcome.result), outcome.name.c_str(),
                outcome.detail.empty() ? "" : ": ", outcome.detail.c_str());
    // Only a failure sets the exit status; a skip does not.
    failed = failed || outcome.result == ruvo::CheckResult::Fail;
  }
  for (const ruvo::CheckImage& image : run.images) {
    // An image with no bytes comes from a failed read-back that its check has already reported as
    // a failure.
    if (!image.bytes.empty() && !ruvo::writeCheckImage(directory, image)) {
      std::printf("FAIL could not write %s into %s\n", image.name.c_str(), directory.c_str());
      failed = true;
    }
  }
  device.Destroy();
  return failed ? 1 : 0;
}

// Both backends round to 8 bits differently by at most one step.
int compareDirectories(const std::string& a, const std::string& b) {
  int compared = 0;
  bool failed = false;
  for (const char* name : kImageNames) {
    ruvo::CheckImage first, second;
    const bool haveFirst = ruvo::readCheckImage(a + "/" + name + ".img", &first);
    const bool haveSecond = ruvo::readCheckImage(b + "/" + name + ".img", &second);
    // An image missing from both directories is passed over silently. One missing from only one
    // directory is printed but does not count as a failure.
    if (!haveFirst && !haveSecond) continue;
    if (!haveFirst || !haveSecond) {
      std::printf("ONLY %s: made by one backend only (%s)\n", name,
                  haveFirst ? a.c_str() : b.c_str());
      continue;
    }
    std::string detail;
    // One 8-bit step or 1e-5 per float, the same margins the checks allow.
    const bool same = ruvo::imagesAgree(first, second, 1, 1e-5f, &detail);
    std::printf("%s %s%s%s\n", same ? "SAME" : "DIFFERENT", name, same ? "" : ": ", detail.c_str());
    failed = failed || !same;
    ++compared;
  }
  std::printf("%d images compared\n", compared);
  // Comparing no images at all also exits 1, so two empty directories do not pass.
  return failed || compared == 0 ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--compare") == 0)
    return compareDirectories(argv[2], argv[3]);
  // An argument starting with '-' is not taken as a directory, so a mistyped option falls through
  // to the usage line.
  if (argc == 2 && argv[1][0] != '-') return runChecks(argv[1]);
  std::fprintf(stderr, "usage: ruvo-backend-check OUTPUT_DIR | --compare DIR_A DIR_B\n");
  // Exit status 2 marks a usage error, apart from 1 for failed checks.
  return 2;
}
