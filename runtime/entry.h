// Process entry: static initialisers in table order, then the show, then exit code 0.
#pragma once

namespace ruvo {

using Initialiser = void (*)();
using ShowMain = int (*)(void* instance, void* previous, char* commandLine, int showCommand);

// Calls every non-null slot from `first` up to, not including, `last`, in order.
void runInitialisers(const Initialiser* first, const Initialiser* last);

// Runs the initialisers, then `showMain` with (module handle, null, null, 0). Always returns 0,
// whatever the show returned: that is the process's exit code.
int runProcess(const Initialiser* first, const Initialiser* last, ShowMain showMain);

}  // namespace ruvo
