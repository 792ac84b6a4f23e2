// ruvo-song's subcommands (see apps/tool_commands.h for how one registers itself) and the file
// helpers they share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "apps/tool_commands.h"
#include "music/song.h"

namespace ruvo::song_tool {

using SongCommand = tools::ToolCommand;
using SongCommandRegistration = tools::ToolCommandRegistration;

// The largest inputs read: far above any real song or source, far below what could exhaust
// memory.
constexpr size_t kMostSongBytes = size_t{64} << 20;
constexpr size_t kMostSourceBytes = size_t{16} << 20;

// Prints "ruvo-song: <message>" on stderr (control characters escaped) and returns the failing
// exit code, 1.
int fail(const std::string& message);
// The same for a command line that is wrong; returns 2.
int usage(const std::string& message);

// Reads a whole file of at most `mostBytes` bytes, checking the size while reading (a device such
// as /dev/zero never ends); false with `error` set when it cannot.
bool readFile(const char* path, std::vector<uint8_t>& bytes, size_t mostBytes, std::string& error);

// Writes `bytes` to `path` through an OutputFile (an exclusive temporary beside it, renamed into
// place only once complete), so a failed or interrupted run leaves no half-written file. A
// read-only file at `path` is replaced only with `force`.
bool writeFileAtomically(const char* path, const std::vector<uint8_t>& bytes, bool force,
                         std::string& error);

}  // namespace ruvo::song_tool
