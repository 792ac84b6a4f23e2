// The setup dialog: the viewer picks a resolution and a window style before anything is created.
//
// The lists and the choice are built here, apart from any window system, so that both platform
// dialogs (Win32 in-memory template, GTK 3) show the same entries and write the same result.
#pragma once

#include <cstdint>

#include "shell/show_settings.h"

namespace ruvo {

constexpr uint32_t kMaxDisplayModes = 64;
// "-2147483648 * -2147483648 (16:10)" plus terminator, with room to spare.
constexpr uint32_t kDisplayModeLabelSize = 48;
constexpr uint32_t kWindowStyleCount = 3;
constexpr int32_t kNoSelection = -1;

// The dialog's own texts, the same on every platform.
constexpr const char* kSetupDialogTitle = "valtri ruvo engine";
constexpr const char* kSetupHeading = "V A L T R I   D E S I G N";
constexpr const char* kResolutionCaption = "Resolution:";
constexpr const char* kWindowStyleCaption = "Window style:";
constexpr const char* kRunCaption = "Run";
constexpr const char* kCancelCaption = "Cancel";

struct DisplaySize {
  int32_t width;
  int32_t height;
};

// One mode as the system reports it; only 32-bit modes are offered.
struct DisplayModeInfo {
  int32_t width;
  int32_t height;
  int32_t bitsPerPixel;
};

// Asks the system for mode `index` (0, 1, 2, ...); false once there are no more modes.
using EnumerateDisplayMode = bool (*)(uint32_t index, DisplayModeInfo* mode, void* context);

// How a platform dialog was closed. Escape and the close box count as Cancel.
enum class SetupAction : int32_t { Run, Cancel, CloseBox, Escape };

// The dialog's outcome. The values follow the modal dialog call: 1 after Run, 0 after Cancel,
// -1 when no dialog could be shown (no display, or the window system refused it).
enum class SetupResult : int32_t { Unavailable = -1, Cancel = 0, Run = 1 };

// Whether the show goes on. A dialog that could not be shown counts as Run with the prepared
// settings, so a broken dialog never blocks the show; only Cancel ends it. A caller that knows
// the show cannot run either (no display at all) may report Unavailable itself.
bool continuesShow(SetupResult result);

// Presses a button of a shown dialog without a viewer (tests, screenshots). Negative
// selections keep what the dialog preselected. `onShown` runs once the dialog is on screen,
// before the press.
struct SetupScript {
  SetupAction press = SetupAction::Run;
  int32_t modeSelection = kNoSelection;
  int32_t styleSelection = kNoSelection;
  uint32_t delayMs = 200;
  void (*onShown)(void* context) = nullptr;
  void* context = nullptr;
};

// What both list boxes show and which entries start selected.
struct SetupLists {
  char modeLabels[kMaxDisplayModes][kDisplayModeLabelSize];
  int32_t modeSelection;  // kNoSelection when the desktop size is not among the modes
  int32_t styleSelection;
};

struct SetupDialog {
  ShowSettings* settings = nullptr;
  DisplaySize DisplayModeList[kMaxDisplayModes] = {};
  uint32_t count = 0;

  // Shows the modal dialog and, on Run, writes the choice into `showSettings`; on Cancel the
  // settings keep their values. Implemented per platform.
  SetupResult Run(ShowSettings* showSettings, const SetupScript* script = nullptr);
};

extern const char* const kWindowStyleNames[kWindowStyleCount];

// Walks the system's modes from index 0 until `enumerate` reports no more. Keeps 32-bit modes,
// drops a mode of the same size as the entry just kept (another refresh rate), stops keeping
// at kMaxDisplayModes. Keeps the system's order.
void collectDisplayModes(SetupDialog* dialog, EnumerateDisplayMode enumerate, void* context);

// "1920 * 1080 (16:9)": size, then the aspect suffix when the ratio is exactly 4:3, 5:4, 16:9
// or 16:10 in single precision.
void formatDisplayModeLabel(DisplaySize size, char* label);

// The entry of the desktop size; the later one when it occurs twice; kNoSelection if absent.
int32_t findDesktopMode(const SetupDialog& dialog, DisplaySize desktop);

// Collects the modes and prepares labels and preselections for a platform dialog.
void prepareSetupLists(SetupDialog* dialog, EnumerateDisplayMode enumerate, void* context,
                       DisplaySize desktop, SetupLists* lists);

// Ends the dialog: on Run copies the selected mode and style into the settings and returns
// Run; every other action leaves the settings alone and returns Cancel. A selection outside
// the lists (no resolution selected, an empty list) keeps the prepared value.
SetupResult finishSetup(SetupDialog* dialog, SetupAction action, int32_t modeSelection,
                        int32_t styleSelection);

}  // namespace ruvo
