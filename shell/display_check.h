// Linux: whether the display the environment names can be reached, asked before the show opens
// any window. Without the check SDL would fall back to an off-screen driver when DISPLAY names no
// X server, and the show would play unseen.
#pragma once

#include <string>

namespace ruvo {

// True when no display is named (the show then says what to use instead), when a Wayland display
// is named, or when the X server DISPLAY names answers. Otherwise false with `problem`, one line
// naming the display.
bool displayReachable(std::string& problem);

}  // namespace ruvo
