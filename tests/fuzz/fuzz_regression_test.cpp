// Replays every input the fuzzers once failed on (saved, minimised, under regressions/song and
// regressions/source) through the same harness, in the ordinary and sanitizer builds: each must
// now be accepted or refused with a one-line reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_harness.h"

namespace ruvo::fuzz {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<fs::path> savedInputs(const char* kind) {
  std::vector<fs::path> paths;
  const fs::path folder = fs::path(RUVO_FUZZ_DIR) / "regressions" / kind;
  if (!fs::exists(folder)) return paths;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.is_regular_file() && entry.path().extension() != ".md") paths.push_back(entry.path());
  }
  return paths;
}

void expectHandled(const Outcome& outcome) {
  if (!outcome.accepted) {
    EXPECT_TRUE(isOneLineReason(outcome.reason)) << outcome.reason;
  }
}

TEST(FuzzRegressions, SavedSongsLoadAndRenderOrAreRefusedWithAReason) {
  for (const fs::path& path : savedInputs("song")) {
    SCOPED_TRACE(path.filename().string());
    const std::vector<uint8_t> bytes = readBytes(path);
    expectHandled(loadAndRenderSong(bytes.data(), bytes.size()));
  }
}

TEST(FuzzRegressions, SavedSourcesCompileOrAreRefusedWithAReason) {
  for (const fs::path& path : savedInputs("source")) {
    SCOPED_TRACE(path.filename().string());
    const std::vector<uint8_t> bytes = readBytes(path);
    const Outcome outcome = compileSource(bytes.data(), bytes.size());
    expectHandled(outcome);
    EXPECT_EQ(outcome.reason.rfind("compiled song does not load", 0), std::string::npos);
  }
}

// The seeds the fuzzers start from go through the harness as they should.
TEST(FuzzHarness, EmbeddedSongRendersAndItsSourceCompiles) {
  const std::vector<uint8_t> song = readBytes(fs::path(RUVO_SONG_DIR) / "ruvo.bin");
  const Outcome rendered = loadAndRenderSong(song.data(), song.size());
  EXPECT_TRUE(rendered.accepted) << rendered.reason;
  const std::vector<uint8_t> source = readBytes(fs::path(RUVO_SONG_DIR) / "ruvo.song");
  const Outcome compiled = compileSource(source.data(), source.size());
  EXPECT_TRUE(compiled.accepted) << compiled.reason;
}

TEST(FuzzHarness, TruncatedSongIsRefusedWithOneLine) {
  const std::vector<uint8_t> song = readBytes(fs::path(RUVO_SONG_DIR) / "ruvo.bin");
  const Outcome outcome = loadAndRenderSong(song.data(), song.size() / 2);
  EXPECT_FALSE(outcome.accepted);
  EXPECT_TRUE(isOneLineReason(outcome.reason)) << outcome.reason;
}

}  // namespace
}  // namespace ruvo::fuzz
