#include "shell/linux/x11_window_watch.h"

#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <atomic>

namespace ruvo {

namespace {

// The show's X window, watched for its end from outside: destroyed by the window manager or
// another client, or the whole connection lost. Process-wide, as Xlib's error handlers are.
std::atomic<::Window> gWatchedWindow{0};
std::atomic<bool> gWindowGone{false};
XErrorHandler gPreviousErrorHandler = nullptr;

// Errors about the watched window after it is gone (the last frame presented into it, its
// destruction at shutdown) are expected; any other error goes to the handler before ours.
int onXError(Display* display, XErrorEvent* error) {
  const ::Window watched = gWatchedWindow.load();
  if (watched != 0 && error->resourceid == watched) {
    gWindowGone = true;
    return 0;
  }
  return gPreviousErrorHandler ? gPreviousErrorHandler(display, error) : 0;
}

// Xlib cannot go on after its connection is gone: say so, and end as the show ends.
int onConnectionLost(Display*) {
  static const char kMessage[] = "ruvo: the connection to the display was lost; the show ends\n";
  if (write(STDERR_FILENO, kMessage, sizeof kMessage - 1) < 0) {
    // Nothing more can be said.
  }
  _exit(0);
}

}  // namespace

bool isWatchedWindowDestroyed(const SDL_Event& event) {
  if (event.type != SDL_SYSWMEVENT || event.syswm.msg->subsystem != SDL_SYSWM_X11) return false;
  const XEvent& x = event.syswm.msg->msg.x11.event;
  return x.type == DestroyNotify && x.xdestroywindow.window == gWatchedWindow.load();
}

// Under X11: hears of the window's destruction (as a quit request) and of a lost connection.
void watchX11Window(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  gWatchedWindow = info.info.x11.window;
  gWindowGone = false;
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  XErrorHandler previous = XSetErrorHandler(onXError);
  if (previous != onXError) gPreviousErrorHandler = previous;
  XSetIOErrorHandler(onConnectionLost);
}

void stopWatchingX11Window() { gWatchedWindow = 0; }

bool watchedWindowGone() { return gWindowGone; }

}  // namespace ruvo
