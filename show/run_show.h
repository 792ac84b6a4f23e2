// The show's main function and the table of static initialisers that run before it.
#pragma once

#include "runtime/entry.h"

namespace ruvo {

int RunShow(void* instance, void* previous, char* commandLine, int showCommand);

// The static initialisers in the order they must run; empty slots are skipped.
extern const Initialiser initialiserTable[];
extern const int initialiserCount;

}  // namespace ruvo
