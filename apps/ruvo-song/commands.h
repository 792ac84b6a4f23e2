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

// Prints "ruvo-song: <message>" on stderr and returns the failing exit code.
int fail(const std::string& message);

// Reads a whole file; false with `error` set when it cannot.
bool readFile(const char* path, std::vector<uint8_t>& bytes, std::string& error);

// Writes `bytes` to `path` through an OutputFile (an exclusive temporary beside it, renamed into
// place only once complete), so a failed or interrupted run leaves no half-written file.
bool writeFileAtomically(const char* path, const std::vector<uint8_t>& bytes, std::string& error);

}  // namespace ruvo::song_tool
