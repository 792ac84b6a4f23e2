// Subcommands of the command-line tools (ruvo-capture, ruvo-song). Each subcommand lives in a file
// of its own and registers itself with a static ToolCommandRegistration, so adding one needs no
// change elsewhere; the tool's main only calls runToolCommand.
#pragma once

#include <cstdio>
#include <cstring>
#include <vector>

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

// Runs the subcommand argv[1] names. "help" or "--help" lists the commands on stdout; no command
// lists them on stderr and returns 2, as does an unknown one. "--version" prints the tool's name
// and version.
inline int runToolCommand(const char* tool, int argc, char** argv) {
  if (argc == 2 && !std::strcmp(argv[1], "--version")) {
    std::printf("%s %s\n", tool, RUVO_VERSION);
    return 0;
  }
  const bool askedForHelp =
      argc >= 2 && (!std::strcmp(argv[1], "help") || !std::strcmp(argv[1], "--help") ||
                    !std::strcmp(argv[1], "-h"));
  if (argc < 2 || askedForHelp) {
    printToolHelp(tool, askedForHelp ? stdout : stderr);
    return askedForHelp ? 0 : 2;
  }
  for (const ToolCommand& c : toolCommands()) {
    if (!std::strcmp(argv[1], c.name)) return c.run(argc - 1, argv + 1);
  }
  std::fprintf(stderr, "%s: unknown command '%s' (try '%s help')\n", tool, argv[1], tool);
  return 2;
}

}  // namespace ruvo::tools
