/*
 * Drives a smoke run of the show on Windows. beginSmokeRun opens ruvo-smoke.log, routes every
 * probe event into it through writeLine, and installs test hooks that script the setup dialog,
 * watch device creation and bound the run by frame count and show clock. onDialogShown logs what
 * the dialog's lists hold, then selects the smallest resolution at least 320 wide and the first
 * window style. endSmokeRun must follow beginSmokeRun: it removes the hooks, detaches the sink,
 * closes the log and turns deviceCreated and framesPresented into the exit code.
 */
#include "apps/ruvo/smoke_win32.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "runtime/probe.h"
#include "shell/setup_dialog.h"
#include "shell/setup_dialog_template.h"
#include "shell/win32/graphics_device_win32.h"
#include "show/run_show.h"

namespace ruvo {

namespace {

constexpr uint32_t kFrameLimit = 20000;
// The run ends once the clock is past the two seconds of silence the ring starts with, so the
// log shows it moving; the frame limit bounds it should the clock never move.
constexpr uint32_t kStopAtClockMs = 6000;
// The smallest mode at least this wide is chosen, in a window.
constexpr int kSmallestWidth = 320;

// State shared by the probe sink, the device hook and endSmokeRun; writeLine holds the mutex for
// each line, so lines do not interleave and framesPresented changes under it.
struct SmokeLog {
  std::mutex mutex;
  FILE* file = nullptr;
  bool deviceCreated = false;
  unsigned long framesPresented = 0;
};

SmokeLog smokeLog;

// Probe sink; the unused pointer is the context given to installProbeSink (null here). The frame
// count is parsed before the file check, so the pass test works even when the log could not be
// opened; each line is flushed at once so the log keeps everything written before a crash.
void writeLine(const char* line, void*) {
  std::lock_guard<std::mutex> lock(smokeLog.mutex);
  constexpr char kFramesPrefix[] = "frames presented: ";
  // sizeof counts the terminating NUL, so the prefix length is 18; "frames presented: 1800" sets
  // framesPresented to 1800.
  if (std::strncmp(line, kFramesPrefix, sizeof kFramesPrefix - 1) == 0)
    smokeLog.framesPresented = std::strtoul(line + sizeof kFramesPrefix - 1, nullptr, 10);
  if (!smokeLog.file) return;
  std::fputs(line, smokeLog.file);
  std::fputc('\n', smokeLog.file);
  std::fflush(smokeLog.file);
}

// CB_GETLBTEXTLEN yields CB_ERR (-1) for an index past the list, so a negative index, a missing
// entry or text that would not fit 128 bytes with its NUL all come back as "(none)".
std::string listEntry(HWND dialog, int listId, LRESULT index) {
  char text[128] = {};
  const LRESULT length = SendDlgItemMessageA(dialog, listId, CB_GETLBTEXTLEN, index, 0);
  if (index < 0 || length < 0 || length >= static_cast<LRESULT>(sizeof text)) return "(none)";
  SendDlgItemMessageA(dialog, listId, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text));
  return text;
}

// The smallest usable entry of the resolution list, by area; -1 when none parses.
LRESULT smallestMode(HWND dialog, LRESULT count) {
  LRESULT best = -1;
  long bestArea = 0;
  for (LRESULT i = 0; i < count; ++i) {
    int width = 0, height = 0;
    // Whitespace in the sscanf format matches any amount, none included, so "640 * 480" and
    // "640*480" both parse; an entry without two numbers is skipped.
    if (std::sscanf(listEntry(dialog, kModeListId, i).c_str(), "%d * %d", &width, &height) != 2)
      continue;
    const long area = static_cast<long>(width) * height;
    // Area decides, width only filters: 300 * 200 is skipped although smallest, 320 * 240 (76800)
    // beats 640 * 480; on equal areas the earlier entry stays, since the comparison is strict.
    if (width >= kSmallestWidth && (best < 0 || area < bestArea)) {
      best = i;
      bestArea = area;
    }
  }
  return best;
}

// Runs while the dialog is on screen: records what its lists hold, then picks a small window.
void onDialogShown(void*) {
  HWND dialog = FindWindowA(nullptr, kSetupDialogTitle);
  if (!dialog) {
    probeEvent("setup dialog shown but its window was not found");
    return;
  }
  const LRESULT modes = SendDlgItemMessageA(dialog, kModeListId, CB_GETCOUNT, 0, 0);
  const LRESULT styles = SendDlgItemMessageA(dialog, kStyleListId, CB_GETCOUNT, 0, 0);
  const LRESULT modeSelection = SendDlgItemMessageA(dialog, kModeListId, CB_GETCURSEL, 0, 0);
  const LRESULT styleSelection = SendDlgItemMessageA(dialog, kStyleListId, CB_GETCURSEL, 0, 0);
  // With an empty list modes - 1 is -1, and the entry reads "(none)" instead of failing.
  probeEvent("setup dialog shown: %d resolutions, first \"%s\", last \"%s\", preselected \"%s\"",
             static_cast<int>(modes), listEntry(dialog, kModeListId, 0).c_str(),
             listEntry(dialog, kModeListId, modes - 1).c_str(),
             listEntry(dialog, kModeListId, modeSelection).c_str());
  // Exactly three style entries are logged; any the list lacks show as "(none)".
  probeEvent("setup dialog shown: %d window styles \"%s\", \"%s\", \"%s\", preselected \"%s\"",
             static_cast<int>(styles), listEntry(dialog, kStyleListId, 0).c_str(),
             listEntry(dialog, kStyleListId, 1).c_str(), listEntry(dialog, kStyleListId, 2).c_str(),
             listEntry(dialog, kStyleListId, styleSelection).c_str());
  const LRESULT chosen = smallestMode(dialog, modes);
  // When no entry parses, the preselected resolution is left as it was, while style index 0 is
  // selected in every case.
  if (chosen >= 0) SendDlgItemMessageA(dialog, kModeListId, CB_SETCURSEL, chosen, 0);
  SendDlgItemMessageA(dialog, kStyleListId, CB_SETCURSEL, 0, 0);
  probeEvent("setup dialog: choosing \"%s\", \"%s\", pressing Run",
             listEntry(dialog, kModeListId, chosen).c_str(),
             listEntry(dialog, kStyleListId, 0).c_str());
}

// deviceCreated is true only for a nonzero feature level. The level's high nibble is the major and
// the next the minor: 0xb000 logs as 11_0, 0xa100 as 10_1.
void onDeviceCreated(const GraphicsDevice& device) {
  const uint32_t level = graphicsFeatureLevel(device);
  smokeLog.deviceCreated = level != 0;
  probeEvent("device created: %u x %u back buffer, Direct3D feature level %u_%u", device.GetWidth(),
             device.GetHeight(), level >> 12, (level >> 8) & 0xF);
}

SetupScript smokeScript() {
  SetupScript script;
  script.press = SetupAction::Run;
  script.onShown = onDialogShown;
  return script;
}

// Built once at namespace scope because smokeHooks keeps its address for the whole run.
const SetupScript kSmokeScript = smokeScript();
ShowTestHooks smokeHooks;

}  // namespace

// "wb" truncates an earlier log; if fopen fails, writeLine still counts frames. The sink is
// installed before the first event so the start line reaches the log, and the hooks are filled in
// before being installed.
void beginSmokeRun() {
  smokeLog.file = std::fopen("ruvo-smoke.log", "wb");
  installProbeSink(writeLine, nullptr);
  probeEvent("ruvo smoke run started");
  smokeHooks.setupScript = &kSmokeScript;
  smokeHooks.deviceCreated = onDeviceCreated;
  smokeHooks.frameLimit = kFrameLimit;
  smokeHooks.stopAtClockMs = kStopAtClockMs;
  installShowTestHooks(&smokeHooks);
}

// Hooks go first so the show stops calling them; the sink is detached before fclose so no line is
// written to a closed file.
int endSmokeRun() {
  installShowTestHooks(nullptr);
  const bool passed = smokeLog.deviceCreated && smokeLog.framesPresented > 0;
  probeEvent("shutdown complete");
  installProbeSink(nullptr, nullptr);
  if (smokeLog.file) std::fclose(smokeLog.file);
  smokeLog.file = nullptr;
  return passed ? 0 : 1;
}

}  // namespace ruvo
