// The Windows smoke build (ruvo-smoke.exe): the same program with test hooks installed from the
// start, writing its events to ruvo-smoke.log in the working directory.
#pragma once

namespace ruvo {

void beginSmokeRun();
// Writes the last line and returns the process's exit code: 0 when a device was created and
// frames were presented, 1 otherwise.
int endSmokeRun();

}  // namespace ruvo
