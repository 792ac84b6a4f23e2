// ruvo-song compile SOURCE OUT [--force]: the song source language into song bytes. A bad source
// is rejected with its file name, line number and what is wrong, and no output is written.
#include <string>
#include <vector>

#include "apps/support/output_file.h"
#include "commands.h"
#include "devices/standard_devices.h"
#include "music/song_compiler.h"

namespace ruvo::song_tool {

namespace {

constexpr const char* kUsage = "usage: ruvo-song compile SOURCE OUT [--force]";

int runCompile(int argc, char** argv) {
  tools::Arguments arguments;
  std::string error;
  if (!tools::splitArguments(argc, argv, {{"--force", false}}, arguments, error))
    return usage(error + "; " + kUsage);
  if (arguments.positional.size() != 2) return usage(kUsage);
  const char* sourcePath = arguments.positional[0];
  const char* outputPath = arguments.positional[1];
  if (!tools::differsFromInput(sourcePath, outputPath, error)) return fail(error);
  std::vector<uint8_t> text;
  if (!readFile(sourcePath, text, kMostSourceBytes, error)) return fail(error);
  std::vector<uint8_t> bytes;
  SongCompileError compileError;
  std::string_view source(reinterpret_cast<const char*>(text.data()), text.size());
  if (!compileSongSource(source, standardDeviceFactory(), bytes, compileError)) {
    std::string where = std::string(sourcePath) + ":";
    if (compileError.line > 0) where += std::to_string(compileError.line) + ":";
    return fail(where + " " + compileError.message);
  }
  // The compiled song must be one the engine's loader accepts as it stands.
  Song song;
  SongError songError;
  if (!parseSong(bytes.data(), static_cast<uint32_t>(bytes.size()), standardDeviceFactory(), song, songError)) {
    return fail(std::string(sourcePath) +
                ": the compiled song does not load: " + songError.message);
  }
  releaseSong(song);
  if (!writeFileAtomically(outputPath, bytes, arguments.Has("--force"), error)) return fail(error);
  return 0;
}

const SongCommandRegistration registration({"compile", "SOURCE OUT [--force]",
                                            "compiles a song source into song bytes", runCompile});

}  // namespace

}  // namespace ruvo::song_tool
