/*
 * Decides from the environment alone when a Wayland display is set or DISPLAY is unset; otherwise
 * it opens a connection to the named X server and closes it again.
 */
#include "shell/display_check.h"

#include <X11/Xlib.h>

#include <cstdlib>

#include "runtime/printable_text.h"

namespace ruvo {

bool displayReachable(std::string& problem) {
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (wayland != nullptr && *wayland != '\0') return true;
  const char* name = std::getenv("DISPLAY");
  // Only an unset DISPLAY counts as no display; an empty one goes to XOpenDisplay.
  if (name == nullptr) return true;
  if (Display* display = XOpenDisplay(name)) {
    XCloseDisplay(display);
    return true;
  }
  problem = "cannot open the display \"" + printableText(name, 200) +
            "\" that DISPLAY names: no X server answers there (unset DISPLAY to render the show "
            "headless with ruvo-capture)";
  return false;
}

}  // namespace ruvo
