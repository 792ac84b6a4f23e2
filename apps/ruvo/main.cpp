// The show's executable: initialisers, then the show; the exit code is always 0.
//
// Built a second time with RUVO_SMOKE_TEST as ruvo-smoke.exe, the Windows smoke run: the same
// program with its test hooks installed, which exits with 0 only when frames were presented.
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
#include "apps/ruvo/show_options.h"

int main(int argc, char** argv) {
  if (int exitCode = 0; ruvo::handleShowOptions(argc, argv, exitCode)) return exitCode;
  const ruvo::Initialiser* first = ruvo::initialiserTable;
  return ruvo::runProcess(first, first + ruvo::initialiserCount, ruvo::RunShow);
}
#endif
