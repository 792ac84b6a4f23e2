// ruvo-song's subcommands. Each lives in a file of its own and registers itself with a static
// SongCommandRegistration, so adding one (a song compiler, say) needs no change elsewhere.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "music/song.h"

namespace ruvo::song_tool {

struct SongCommand {
  const char* name;
  const char* usage;                  // arguments after the name, for the help text
  const char* summary;                // one line
  int (*run)(int argc, char** argv);  // argv[0] is the subcommand's name
};

struct SongCommandRegistration {
  explicit SongCommandRegistration(const SongCommand& command);
};

// Prints "ruvo-song: <message>" on stderr and returns the failing exit code.
int fail(const std::string& message);

// Reads a whole file; false with `error` set when it cannot.
bool readFile(const char* path, std::vector<uint8_t>& bytes, std::string& error);

// Writes `bytes` to `path` through a temporary file beside it, renamed into place only once
// complete, so a failed run leaves no half-written file (for commands that write songs).
bool writeFileAtomically(const char* path, const std::vector<uint8_t>& bytes, std::string& error);

}  // namespace ruvo::song_tool
