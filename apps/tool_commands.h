// Subcommands of the command-line tools (ruvo-capture, ruvo-song). Each subcommand lives in a file
// of its own and registers itself with a static ToolCommandRegistration, so adding one needs no
// change elsewhere; the tool's main only calls runToolCommand.
#pragma once

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "apps/support/arguments.h"
#include "apps/support/process_guard.h"

#ifndef RUVO_VERSION
#define RUVO_VERSION "unknown"  // set by the build from the project's version
#endif

namespace ruvo::tools {

struct ToolCommand {
  const char* name;
  const char* usage;                  // arguments after the name, for the help text
  const char* summary;                // one line
  int (*run)(int argc, char** argv);  // argv[0] is the subcommand's name
};

inline std::vector<ToolCommand>& toolCommands() {
  static std::vector<ToolCommand> commands;
  return commands;
}

struct ToolCommandRegistration {
  explicit ToolCommandRegistration(const ToolCommand& command) {
    toolCommands().push_back(command);
  }
};

inline void printToolHelp(const char* tool, std::FILE* out) {
  std::fprintf(out, "usage: %s COMMAND [ARGS]\n\ncommands:\n", tool);
  for (const ToolCommand& c : toolCommands()) {
    std::fprintf(out, "  %s %s\n      %s\n", c.name, c.usage, c.summary);
  }
}

// The subcommand argv[1] names, the help, or "--version" (the tool's name and version).
inline int runNamedCommand(const char* tool, int argc, char** argv) {
  if (argc == 2 && !std::strcmp(argv[1], "--version")) {
    std::printf("%s %s\n", tool, RUVO_VERSION);
    return 0;
  }
  const bool askedForHelp =
      argc >= 2 && (!std::strcmp(argv[1], "help") || !std::strcmp(argv[1], "--help") ||
                    !std::strcmp(argv[1], "-h"));
  if (argc < 2 || askedForHelp) {
    printToolHelp(tool, askedForHelp ? stdout : stderr);
    return askedForHelp ? 0 : kExitUsage;
  }
  for (const ToolCommand& c : toolCommands()) {
    if (!std::strcmp(argv[1], c.name)) return c.run(argc - 1, argv + 1);
  }
  return usageError(tool,
                    std::string("unknown command '") + argv[1] + "' (try '" + tool + " help')");
}

// Runs the subcommand argv[1] names. "help" or "--help" lists the commands on stdout; no command
// lists them on stderr and returns 2 (kExitUsage), as does an unknown one. Whatever the command
// printed on stdout must have arrived: a failed write there fails the run.
inline int runToolCommand(const char* tool, int argc, char** argv) {
  keepStandardDescriptorsOpen();
  int code = kExitFailure;
  try {
    code = runNamedCommand(tool, argc, argv);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "%s: out of memory\n", tool);
    return kExitFailure;
  }
  if (!finishOutput(tool, stdout) && code == 0) code = kExitFailure;
  return code;
}

}  // namespace ruvo::tools
