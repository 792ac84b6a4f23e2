// The show's executable: initialisers, then the show; the exit code is 0 whatever the show does.
//
// Built a second time with RUVO_SMOKE_TEST as ruvo-smoke.exe, the Windows smoke run: the same
// program with its test hooks installed, which exits with 0 only when frames were presented.
//
// On Linux two checks come first: descriptors 0-2 are kept open (a closed one would be given to
// the first file opened), and a DISPLAY that names no reachable X server ends the program at once
// with a message and exit code 1, before anything is created.
#include "show/run_show.h"

#ifdef _WIN32
#include <windows.h>

#ifdef RUVO_SMOKE_TEST
#include "apps/ruvo/smoke_win32.h"
#endif

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
#ifdef RUVO_SMOKE_TEST
  ruvo::beginSmokeRun();
#endif
  const ruvo::Initialiser* first = ruvo::initialiserTable;
  int exitCode = ruvo::runProcess(first, first + ruvo::initialiserCount, ruvo::RunShow);
#ifdef RUVO_SMOKE_TEST
  exitCode = ruvo::endSmokeRun();
#endif
  ExitProcess(static_cast<UINT>(exitCode));
}
#else
#include <cstdio>
#include <string>

#include "apps/ruvo/show_options.h"
#include "apps/support/process_guard.h"
#include "shell/display_check.h"

int main(int argc, char** argv) {
  ruvo::tools::keepStandardDescriptorsOpen();
  if (int exitCode = 0; ruvo::handleShowOptions(argc, argv, exitCode)) return exitCode;
  std::string problem;
  if (!ruvo::displayReachable(problem)) {
    std::fprintf(stderr, "ruvo: %s\n", problem.c_str());
    return 1;
  }
  const ruvo::Initialiser* first = ruvo::initialiserTable;
  return ruvo::runProcess(first, first + ruvo::initialiserCount, ruvo::RunShow);
}
#endif
