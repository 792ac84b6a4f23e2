// The process guard on Windows. A GUI-less console tool there gets its standard streams from the
// console or from the caller's redirection; a missing one reads as an invalid handle and the C
// runtime turns writes to it into harmless failures, so there is nothing to reopen. Console
// interrupts are the output files' concern (output_file_win32.cpp); POSIX signals do not reach a
// Windows process.
#include "apps/support/process_guard.h"

namespace ruvo::tools {

void keepStandardDescriptorsOpen() {}

bool catchSignalUnlessIgnored(int, void (*)(int)) { return false; }

}  // namespace ruvo::tools
