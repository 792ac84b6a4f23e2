// The Windows GraphicsDevice's window: its size, class and title, Escape and the close box, one
// message per frame, and a Destroy that is safe after a Create that failed half-way.
#include <windows.h>

#include <string>

#include "shell/graphics_device.h"
#include "tests/backend_check/backend_checks.h"

namespace ruvo {

namespace {

constexpr wchar_t kWindowClass[] = L"ruvo";
constexpr wchar_t kWindowTitle[] = L"valtri design - now on directx 11!";

ShowSettings smallWindow() {
  ShowSettings settings;
  settings.width = 160;
  settings.height = 90;
  settings.style = WindowStyle::Windowed;
  return settings;
}

bool pendingKey(HWND window) {
  MSG message;
  return PeekMessageW(&message, window, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE) != 0;
}

// Three posted keys take three frames: each BeginFrame handles at most one message.
std::string checkOneMessagePerFrame(HWND window, GraphicsDevice& device) {
  for (int i = 0; i < 3; ++i) PostMessageW(window, WM_KEYDOWN, 'A', 0);
  for (int frame = 0; frame < 3; ++frame) {
    if (!pendingKey(window)) return "a frame handled more than one message";
    device.BeginFrame(nullptr);
  }
  if (pendingKey(window)) return "a key was left after three frames";
  if (device.IsQuitRequested()) return "a plain key asked to quit";
  // The keys' translated characters are still queued ahead of Escape, one per frame as well.
  PostMessageW(window, WM_KEYDOWN, VK_ESCAPE, 0);
  for (int frame = 0; frame < 8 && !device.IsQuitRequested(); ++frame) device.BeginFrame(nullptr);
  if (!device.IsQuitRequested()) return "Escape did not ask to quit";
  return {};
}

std::string checkWindow() {
  GraphicsDevice device;
  if (!device.Create(smallWindow())) return "no window and device";
  HWND window = FindWindowW(kWindowClass, kWindowTitle);
  if (!window) return "the window has another class or title";
  RECT client;
  GetClientRect(window, &client);
  if (client.right != 160 || client.bottom != 90)
    return "the client area is not the settings' size";
  std::string problem = checkOneMessagePerFrame(window, device);
  device.Present();
  device.Destroy();
  if (problem.empty() && IsWindow(window)) problem = "Destroy left the window";
  return problem;
}

// The window closed by its close box: quit is asked for and the window is gone at once.
std::string checkClose() {
  GraphicsDevice device;
  if (!device.Create(smallWindow())) return "no window and device";
  HWND window = FindWindowW(kWindowClass, kWindowTitle);
  PostMessageW(window, WM_CLOSE, 0, 0);
  device.BeginFrame(nullptr);
  const bool quit = device.IsQuitRequested(), gone = !IsWindow(window);
  device.Present();  // into a window that no longer exists, without effect
  device.Destroy();
  if (!quit) return "closing did not ask to quit";
  if (!gone) return "closing left the window";
  return {};
}

// With the class name taken, registration and so Create fail; Destroy then releases nothing and
// a later Create works.
std::string checkFailedCreate() {
  WNDCLASSW blocker = {};
  blocker.lpfnWndProc = DefWindowProcW;
  blocker.hInstance = GetModuleHandleW(nullptr);
  blocker.lpszClassName = kWindowClass;
  if (!RegisterClassW(&blocker)) return "could not take the class name";
  GraphicsDevice device;
  const bool created = device.Create(smallWindow());
  device.Destroy();
  device.Destroy();
  UnregisterClassW(kWindowClass, GetModuleHandleW(nullptr));
  if (created) return "Create succeeded without its window class";
  GraphicsDevice again;
  if (!again.Create(smallWindow())) return "Create failed after a failed Create";
  again.Destroy();
  return {};
}

}  // namespace

std::vector<CheckOutcome> runWindowChecks() {
  std::vector<CheckOutcome> outcomes;
  const struct {
    const char* name;
    std::string (*check)();
  } kChecks[] = {{"window_messages", checkWindow},
                 {"window_close", checkClose},
                 {"window_failed_create", checkFailedCreate}};
  for (const auto& entry : kChecks) {
    const std::string problem = entry.check();
    outcomes.push_back(
        {entry.name, problem.empty() ? CheckResult::Pass : CheckResult::Fail, problem});
  }
  return outcomes;
}

}  // namespace ruvo
