// ruvo-capture's subcommands: see apps/tool_commands.h for how one registers itself.
#pragma once

#include "apps/tool_commands.h"

namespace ruvo::capture {

using CaptureCommand = tools::ToolCommand;
using CaptureCommandRegistration = tools::ToolCommandRegistration;

}  // namespace ruvo::capture
