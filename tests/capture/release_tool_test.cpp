// What the release files rely on: every tool names its version, and ruvo-capture icon draws the
// desktop icon (a square picture with transparent corners, the logo in colour in its middle).
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

// Runs a command; its exit code, with stdout in `output`.
int runCommand(const std::string& command, std::string& output) {
  output.clear();
  std::FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return -1;
  char chunk[256];
  size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) output.append(chunk, got);
  const int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ReleaseTools, EveryToolNamesItsVersion) {
  const std::pair<const char*, const char*> tools[] = {{"ruvo-capture", RUVO_CAPTURE_TOOL},
                                                       {"ruvo-song", RUVO_SONG_TOOL}};
  for (const auto& [name, path] : tools) {
    std::string output;
    EXPECT_EQ(runCommand(std::string(path) + " --version", output), 0) << name;
    EXPECT_EQ(output, std::string(name) + " " + RUVO_EXPECTED_VERSION + "\n");
  }
}

TEST(ReleaseTools, IconIsTheLogoOnASquareWithTransparentCorners) {
  const std::string file = testing::TempDir() + "ruvo_icon_" + std::to_string(getpid()) + ".png";
  std::string output;
  ASSERT_EQ(runCommand(std::string(RUVO_CAPTURE_TOOL) + " icon '" + file + "' 64", output), 0);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_NE(png_image_begin_read_from_file(&image, file.c_str()), 0);
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  ASSERT_NE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr), 0);
  std::remove(file.c_str());
  ASSERT_EQ(image.width, 64u);
  ASSERT_EQ(image.height, 64u);
  auto alpha = [&](int x, int y) { return pixels[(y * 64 + x) * 4 + 3]; };
  for (const auto& [x, y] : {std::pair{0, 0}, {63, 0}, {0, 63}, {63, 63}}) {
    EXPECT_EQ(alpha(x, y), 0) << x << "," << y;
  }
  EXPECT_EQ(alpha(32, 32), 255);
  EXPECT_EQ(alpha(32, 1), 255);  // the square reaches the edges between the corners
  std::set<uint32_t> colours;
  for (int y = 24; y < 40; ++y) {
    for (int x = 4; x < 60; ++x) {
      const uint8_t* p = &pixels[(y * 64 + x) * 4];
      colours.insert(p[0] << 16 | p[1] << 8 | p[2]);
    }
  }
  EXPECT_GT(colours.size(), 100u) << "the logo's colours across the middle";

  for (const char* size : {"8", "2000", "big"}) {
    EXPECT_NE(runCommand(std::string(RUVO_CAPTURE_TOOL) + " icon '" + file + "' " + size, output),
              0)
        << size;
  }
}

}  // namespace
