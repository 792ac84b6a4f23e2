// ruvo-song compile SOURCE OUT: the song source language into song bytes. A bad source is
// rejected with its file name, line number and what is wrong, and no output is written.
#include <string>
#include <vector>

#include "commands.h"
#include "devices/standard_devices.h"
#include "music/song_compiler.h"

namespace ruvo::song_tool {

namespace {

int runCompile(int argc, char** argv) {
  if (argc != 3) return fail("usage: ruvo-song compile SOURCE OUT");
  std::vector<uint8_t> text;
  std::string error;
  if (!readFile(argv[1], text, error)) return fail(error);
  std::vector<uint8_t> bytes;
  SongCompileError compileError;
  std::string_view source(reinterpret_cast<const char*>(text.data()), text.size());
  if (!compileSongSource(source, standardDeviceFactory(), bytes, compileError)) {
    std::string where = std::string(argv[1]) + ":";
    if (compileError.line > 0) where += std::to_string(compileError.line) + ":";
    return fail(where + " " + compileError.message);
  }
  // The compiled song must be one the engine's loader accepts as it stands.
  Song song;
  SongError songError;
  if (!parseSong(bytes.data(), static_cast<uint32_t>(bytes.size()), standardDeviceFactory(), song,
                 songError)) {
    return fail(std::string(argv[1]) + ": the compiled song does not load: " + songError.message);
  }
  releaseSong(song);
  if (!writeFileAtomically(argv[2], bytes, error)) return fail(error);
  return 0;
}

const SongCommandRegistration registration({"compile", "SOURCE OUT",
                                            "compiles a song source into song bytes", runCompile});

}  // namespace

}  // namespace ruvo::song_tool
