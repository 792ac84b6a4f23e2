// ruvo-capture's subcommands: see apps/tool_commands.h for how one registers itself.
#pragma once

#include <string>

#include "apps/support/output_file.h"
#include "apps/tool_commands.h"

namespace ruvo::capture {

using CaptureCommand = tools::ToolCommand;
using CaptureCommandRegistration = tools::ToolCommandRegistration;

// Prints "ruvo-capture: MESSAGE" (control characters escaped) and returns 1.
int failWith(const std::string& message);
// The same for a wrong command line; returns 2.
int usageFailure(const std::string& message);

// Opens an output before the work starts, so that a path that cannot be written fails at once;
// prints why not. `force` replaces a read-only file.
bool openOutput(tools::OutputFile& file, const char* path, bool force);
// Commits an output; prints why not (with the path and the system's reason).
bool commitOutput(tools::OutputFile& file);

}  // namespace ruvo::capture
