// The show's X11 window watched for ends that come from outside: the window destroyed by the
// window manager or another client (a quit request, so the show shuts down in full), and the
// connection to the X server lost (Xlib cannot go on: a message, and the show ends with 0).
// Kept apart because Xlib's macros (None, Always) collide with the GPU layer's names.
#pragma once

#include <SDL2/SDL.h>

namespace ruvo {

// Does nothing unless `window` lives on X11.
void watchX11Window(SDL_Window* window);
// After SDL has closed its display: errors about the window no longer concern the show.
void stopWatchingX11Window();
bool isWatchedWindowDestroyed(const SDL_Event& event);
// Set once an X request about the watched window failed because it no longer exists.
bool watchedWindowGone();

}  // namespace ruvo
