// ruvo-capture: headless renders of the show's parts (pictures, meshes, frames, soundtrack).
#include "apps/tool_commands.h"

int main(int argc, char** argv) { return ruvo::tools::runToolCommand("ruvo-capture", argc, argv); }
