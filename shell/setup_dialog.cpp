/*
 * Builds the platform-independent part of the setup dialog. prepareSetupLists collects modes
 * through the platform's callback, formats each label with an aspect suffix and preselects the
 * desktop size and the current style. After the dialog closes, finishSetup turns the action and
 * the selections back into settings. It reads count and DisplayModeList, so prepareSetupLists must
 * have run on the same dialog first.
 */
#include "shell/setup_dialog.h"

#include "runtime/format.h"
#include "runtime/heap.h"

namespace ruvo {

// The order must match WindowStyle's values, since indices and the enum are cast into each other
// both ways.
const char* const kWindowStyleNames[kWindowStyleCount] = {"Windowed", "Fullscreen", "Borderless"};

namespace {

struct AspectSuffix {
  float ratio;
  const char* text;
};

// Checked in this order; the ratios are the single-precision values, compared exactly, so
// 1366 * 768 and 1360 * 768 (close to 16:9, but not equal) get no suffix.
constexpr AspectSuffix kAspectSuffixes[] = {
    {4.0f / 3.0f, " (4:3)"},
    {1.25f, " (5:4)"},
    {16.0f / 9.0f, " (16:9)"},
    {1.6f, " (16:10)"},
};

bool sameSize(DisplaySize a, DisplaySize b) { return a.width == b.width && a.height == b.height; }

// Only adjacent duplicates are dropped: 1920*1080, 1920*1080, 1280*720 keeps two entries, while
// 1920*1080, 1280*720, 1920*1080 keeps three.
void keepDisplayMode(SetupDialog* dialog, const DisplayModeInfo& mode) {
  if (mode.bitsPerPixel != 32 || dialog->count >= kMaxDisplayModes) return;
  const DisplaySize size = {mode.width, mode.height};
  if (dialog->count > 0 && sameSize(dialog->DisplayModeList[dialog->count - 1], size)) return;
  dialog->DisplayModeList[dialog->count++] = size;
}

// Negative values, kNoSelection among them, are rejected before the unsigned comparison.
bool isValidSelection(int32_t selection, uint32_t count) {
  return selection >= 0 && static_cast<uint32_t>(selection) < count;
}

}  // namespace

// Unavailable continues the show as Run does.
bool continuesShow(SetupResult result) { return result != SetupResult::Cancel; }

void collectDisplayModes(SetupDialog* dialog, EnumerateDisplayMode enumerate, void* context) {
  dialog->count = 0;
  // The index has no upper bound; the loop ends only when enumerate returns false, and modes past
  // kMaxDisplayModes are still enumerated but dropped.
  for (uint32_t index = 0;; ++index) {
    DisplayModeInfo mode = {};
    if (!enumerate(index, &mode, context)) break;
    keepDisplayMode(dialog, mode);
  }
}

void formatDisplayModeLabel(DisplaySize size, char* label) {
  formatString(label, "%d * %d", size.width, size.height);
  // Division in double, then rounded once to single precision. A zero height gives an infinity
  // or NaN, which matches no suffix.
  const float ratio = static_cast<float>(static_cast<double>(size.width) / size.height);
  for (const AspectSuffix& suffix : kAspectSuffixes) {
    if (ratio == suffix.ratio) {
      appendString(label, suffix.text);
      return;
    }
  }
}

int32_t findDesktopMode(const SetupDialog& dialog, DisplaySize desktop) {
  int32_t selection = kNoSelection;
  for (uint32_t i = 0; i < dialog.count; ++i) {
    // No break: the last match wins, which matters when a size repeats non-adjacently.
    if (sameSize(dialog.DisplayModeList[i], desktop)) selection = static_cast<int32_t>(i);
  }
  return selection;
}

void prepareSetupLists(SetupDialog* dialog, EnumerateDisplayMode enumerate, void* context,
                       DisplaySize desktop, SetupLists* lists) {
  collectDisplayModes(dialog, enumerate, context);
  for (uint32_t i = 0; i < dialog->count; ++i) {
    formatDisplayModeLabel(dialog->DisplayModeList[i], lists->modeLabels[i]);
  }
  lists->modeSelection = findDesktopMode(*dialog, desktop);
  // Without settings, -1 fails the check below and no style is preselected.
  const int32_t style = dialog->settings ? static_cast<int32_t>(dialog->settings->style) : -1;
  lists->styleSelection = isValidSelection(style, kWindowStyleCount) ? style : kNoSelection;
}

SetupResult finishSetup(SetupDialog* dialog, SetupAction action, int32_t modeSelection,
                        int32_t styleSelection) {
  // CloseBox and Escape also land here, with the settings untouched.
  if (action != SetupAction::Run) return SetupResult::Cancel;
  ShowSettings* settings = dialog->settings;
  if (!settings) return SetupResult::Run;
  // With count 5, selection 2 copies entry 2, while -1 or 5 keeps the prior width and height.
  if (isValidSelection(modeSelection, dialog->count)) {
    settings->width = dialog->DisplayModeList[modeSelection].width;
    settings->height = dialog->DisplayModeList[modeSelection].height;
  }
  if (isValidSelection(styleSelection, kWindowStyleCount)) {
    settings->style = static_cast<WindowStyle>(styleSelection);
  }
  return SetupResult::Run;
}

}  // namespace ruvo
