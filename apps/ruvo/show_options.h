// The show's command line on Linux: it has no options of its own (the setup dialog is its only
// configuration), but answers --help and --version as the tools do.
#pragma once

#include <cstdio>
#include <cstring>

#ifndef RUVO_VERSION
#define RUVO_VERSION "unknown"
#endif

namespace ruvo {

// True when the arguments were an answered question; `exitCode` is then the process's exit code.
inline bool handleShowOptions(int argc, char** argv, int& exitCode) {
  if (argc < 2) return false;
  exitCode = 0;
  if (!std::strcmp(argv[1], "--version")) {
    std::printf("ruvo %s\n", RUVO_VERSION);
  } else if (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
    std::printf(
        "usage: ruvo [--help | --version]\n\n"
        "Plays the real-time audiovisual show: a setup dialog for the resolution and window\n"
        "style, then thirty seconds of animation and music; Escape ends it early. The setup\n"
        "dialog is its only configuration. ruvo-capture renders parts of the show headless,\n"
        "ruvo-song inspects, renders, compiles and plays songs.\n");
  } else {
    return false;  // other arguments are ignored, as they always have been
  }
  return true;
}

}  // namespace ruvo
