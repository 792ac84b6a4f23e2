// ruvo-song types: every standard device type and every named parameter is listed, from the same
// descriptors the compiler uses.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "devices/standard_devices.h"

namespace ruvo::test {
namespace {

// Runs the program named by RUVO_SONG_TOOL with the argument "types" through a shell pipe and
// gathers all of its standard output. If the pipe cannot open, the result is empty and every
// heading lookup below fails. A nonzero exit status from pclose fails the test.
std::string typesListing() {
  std::string out;
  std::FILE* pipe = popen((std::string(RUVO_SONG_TOOL) + " types").c_str(), "r");
  if (pipe == nullptr) return out;
  char chunk[4096];
  size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, got);
  EXPECT_EQ(pclose(pipe), 0);
  return out;
}

TEST(SongToolTypes, ListsEveryTypeWithItsParameters) {
  const std::string listing = typesListing();
  for (const DeviceType* type : standardDeviceTypes()) {
    const std::string heading =
        std::string(type->name) + " (type" + std::to_string(type->number) + ")\n";
    const size_t at = listing.find(heading);
    ASSERT_NE(at, std::string::npos) << heading;
    // An entry runs from its heading to the first blank line. Without one, end is npos and substr
    // takes the rest of the listing.
    const size_t end = listing.find("\n\n", at);
    const std::string entry = listing.substr(at, end - at);
    bool anyRequired = false;
    for (int i = 0; i < type->paramCount; ++i) {
      const DeviceParam& param = type->params[i];
      EXPECT_NE(entry.find("    " + std::string(param.name) + " "), std::string::npos)
          << type->name << " " << param.name;
      anyRequired = anyRequired || param.required;
    }
    // The row 0 note must appear exactly when some parameter of the type is required.
    EXPECT_EQ(entry.find("required at row 0") != std::string::npos, anyRequired) << type->name;
  }
}

}  // namespace
}  // namespace ruvo::test
