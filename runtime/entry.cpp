/*
 * Runs the static initialisers from a table, then the show; on Windows the show gets the process's
 * own module handle, elsewhere a null one.
 */
#include "runtime/entry.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace ruvo {

void runInitialisers(const Initialiser* first, const Initialiser* last) {
  for (const Initialiser* slot = first; slot < last; ++slot) {
    if (*slot) (*slot)();
  }
}

static void* moduleHandle() {
#ifdef _WIN32
  return GetModuleHandleA(nullptr);
#else
  return nullptr;
#endif
}

int runProcess(const Initialiser* first, const Initialiser* last, ShowMain showMain) {
  runInitialisers(first, last);
  showMain(moduleHandle(), nullptr, nullptr, 0);
  return 0;
}

}  // namespace ruvo
