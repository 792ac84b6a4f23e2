// What every program of the project does first and last, whatever state it was started in.
#pragma once

#include <cstdio>

namespace ruvo::tools {

// Opens /dev/null on whichever of descriptors 0, 1 and 2 is closed. Called before any file is
// opened: otherwise the first file opened would receive the number, and messages meant for
// stderr (or input read from stdin) would land in it.
void keepStandardDescriptorsOpen();

// Installs `handler` for `signalNumber` unless the signal is ignored: a program started under
// nohup, or in a background job of a shell without job control, was asked to keep running
// through it. Returns whether the handler is installed.
bool catchSignalUnlessIgnored(int signalNumber, void (*handler)(int));

// Flushes `out`; when it or an earlier write to it failed (a full disk, /dev/full, a closed
// pipe), prints "TOOL: cannot write the standard output: REASON" on stderr and returns false.
bool finishOutput(const char* tool, std::FILE* out);

}  // namespace ruvo::tools
