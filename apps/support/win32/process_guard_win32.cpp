// The process guard on Windows. A GUI-less console tool there gets its standard streams from the
// console or from the caller's redirection; a missing one reads as an invalid handle and the C
// runtime turns writes to it into harmless failures, so there is nothing to reopen. Console
// interrupts are the output files' concern (output_file_win32.cpp); POSIX signals do not reach a
// Windows process.
#include <cerrno>
#include <cstring>

#include "apps/support/process_guard.h"

namespace ruvo::tools {

void keepStandardDescriptorsOpen() {}

bool catchSignalUnlessIgnored(int, void (*)(int)) { return false; }

bool finishOutput(const char* tool, std::FILE* out) {
  errno = 0;
  const bool flushed = std::fflush(out) == 0;
  if (flushed && !std::ferror(out)) return true;
  const int reason = errno;
  std::fprintf(stderr, "%s: cannot write the standard output: %s\n", tool,
               reason != 0 ? std::strerror(reason) : "an earlier write failed");
  return false;
}

}  // namespace ruvo::tools
