// The show's executable: initialisers, then the show; the exit code is always 0.
#include "show/run_show.h"

#ifdef _WIN32
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  const ruvo::Initialiser* first = ruvo::initialiserTable;
  ExitProcess(static_cast<UINT>(
      ruvo::runProcess(first, first + ruvo::initialiserCount, ruvo::RunShow)));
}
#else
int main() {
  const ruvo::Initialiser* first = ruvo::initialiserTable;
  return ruvo::runProcess(first, first + ruvo::initialiserCount, ruvo::RunShow);
}
#endif
