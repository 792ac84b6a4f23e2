// ruvo-capture: headless renders of the show's parts (pictures, meshes, frames, soundtrack).
#include <cstdio>
#include <cstring>
#include <vector>

#include "apps/ruvo-capture/commands.h"

namespace ruvo::capture {

static std::vector<CaptureCommand>& registry() {
  static std::vector<CaptureCommand> commands;
  return commands;
}

CaptureCommandRegistration::CaptureCommandRegistration(const CaptureCommand& command) {
  registry().push_back(command);
}

static void printHelp(FILE* out) {
  std::fprintf(out, "usage: ruvo-capture COMMAND [ARGS]\n\ncommands:\n");
  for (const CaptureCommand& c : registry()) {
    std::fprintf(out, "  %s %s\n      %s\n", c.name, c.usage, c.summary);
  }
}

}  // namespace ruvo::capture

int main(int argc, char** argv) {
  using namespace ruvo::capture;
  if (argc < 2 || !std::strcmp(argv[1], "help") || !std::strcmp(argv[1], "--help")) {
    printHelp(argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  for (const CaptureCommand& c : registry()) {
    if (!std::strcmp(argv[1], c.name)) return c.run(argc - 1, argv + 1);
  }
  std::fprintf(stderr, "ruvo-capture: unknown command '%s' (try 'ruvo-capture help')\n", argv[1]);
  return 2;
}
