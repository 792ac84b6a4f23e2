// The setup dialog's lists and results, driven by fixed mode lists instead of the system's.
#include "shell/setup_dialog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace ruvo {
namespace {

// A system that reports exactly these modes, in this order.
struct FakeModes {
  // The modes are reported in vector order, one per index.
  std::vector<DisplayModeInfo> modes;
  // Counts every call, including the final one that returns false.
  uint32_t calls = 0;
};

// Has the callback shape that collectDisplayModes takes, with the FakeModes passed through
// context. It fills *mode only for an index inside the list and returns false for the first index
// past it, which is how the walk learns the list has ended.
bool enumerateFake(uint32_t index, DisplayModeInfo* mode, void* context) {
  FakeModes* fake = static_cast<FakeModes*>(context);
  ++fake->calls;
  if (index >= fake->modes.size()) return false;
  *mode = fake->modes[index];
  return true;
}

// Reads only the first count entries of DisplayModeList, so entries left beyond count by an
// earlier collection never show up.
std::vector<std::pair<int32_t, int32_t>> listedSizes(const SetupDialog& dialog) {
  std::vector<std::pair<int32_t, int32_t>> sizes;
  for (uint32_t i = 0; i < dialog.count; ++i) {
    sizes.push_back({dialog.DisplayModeList[i].width, dialog.DisplayModeList[i].height});
  }
  return sizes;
}

std::string labelOf(int32_t width, int32_t height) {
  // The buffer has exactly the size the formatter is given, so a label that overflowed it would
  // not be caught here; LongestLabelFitsItsBuffer checks that case.
  char label[kDisplayModeLabelSize];
  formatDisplayModeLabel({width, height}, label);
  return label;
}

struct LabelCase {
  int32_t width;
  int32_t height;
  const char* label;
};

TEST(SetupDialogLabel, SizeThenAspectSuffixWhenTheRatioIsExact) {
  const LabelCase cases[] = {
      {1920, 1080, "1920 * 1080 (16:9)"},
      {1280, 720, "1280 * 720 (16:9)"},
      {1600, 900, "1600 * 900 (16:9)"},
      {3840, 2160, "3840 * 2160 (16:9)"},
      {1280, 1024, "1280 * 1024 (5:4)"},
      {1024, 768, "1024 * 768 (4:3)"},
      {1600, 1200, "1600 * 1200 (4:3)"},
      {640, 480, "640 * 480 (4:3)"},
      {1280, 800, "1280 * 800 (16:10)"},
      {1440, 900, "1440 * 900 (16:10)"},
      {1680, 1050, "1680 * 1050 (16:10)"},
      // Close to 16:9 but not equal in single precision.
      {1366, 768, "1366 * 768"},
      {1360, 768, "1360 * 768"},
      {2560, 1080, "2560 * 1080"},
      {1024, 1024, "1024 * 1024"},
      // A zero height divides to infinity or NaN and must neither crash nor match.
      {640, 0, "640 * 0"},
      {0, 0, "0 * 0"},
  };
  // Each case is formatted on its own; the streamed width and height name the failing case.
  for (const LabelCase& c : cases) {
    EXPECT_EQ(labelOf(c.width, c.height), c.label) << c.width << " x " << c.height;
  }
}

// -2147483648 / -1342177280 is exactly 1.6, so the suffix is " (16:10)". The label is 11 + 3 + 11
// + 8 = 33 characters, which with its terminator needs 34 bytes. The string check therefore needs
// kDisplayModeLabelSize of at least 34.
TEST(SetupDialogLabel, LongestLabelFitsItsBuffer) {
  // Both numbers at their widest, with the longest suffix (the ratio is exactly 1.6).
  struct {
    char label[kDisplayModeLabelSize];
    char guard[8];
  } buffer;
  // Both arrays get the same fill byte, so any byte the formatter writes past label changes guard.
  std::memset(&buffer, 0x7F, sizeof(buffer));
  formatDisplayModeLabel({INT32_MIN, -1342177280}, buffer.label);
  EXPECT_STREQ(buffer.label, "-2147483648 * -1342177280 (16:10)");
  // guard directly follows label as a char array, so an unchanged 0x7F in each byte means nothing
  // was written past the label's end.
  for (char c : buffer.guard) EXPECT_EQ(c, 0x7F);
}

struct CollectCase {
  const char* name;
  std::vector<DisplayModeInfo> system;
  std::vector<std::pair<int32_t, int32_t>> listed;
};

TEST(SetupDialogModes, KeepsDistinct32BitModesInSystemOrder) {
  const CollectCase cases[] = {
      {"nothing reported", {}, {}},
      {"no 32-bit mode", {{1920, 1080, 16}, {1280, 720, 24}}, {}},
      {"refresh rates side by side appear once",
       {{1920, 1080, 32}, {1920, 1080, 32}, {1920, 1080, 32}, {1280, 720, 32}},
       {{1920, 1080}, {1280, 720}}},
      {"not sorted",
       {{800, 600, 32}, {1920, 1080, 32}, {1024, 768, 32}},
       {{800, 600}, {1920, 1080}, {1024, 768}}},
      {"a size seen earlier but not just before comes again",
       {{1920, 1080, 32}, {1280, 720, 32}, {1920, 1080, 32}},
       {{1920, 1080}, {1280, 720}, {1920, 1080}}},
      {"other depths between two equal sizes do not separate them",
       {{1920, 1080, 32}, {1920, 1080, 16}, {1920, 1080, 32}, {1280, 720, 8}},
       {{1920, 1080}}},
      {"same width, other height is a new entry",
       {{1280, 720, 32}, {1280, 800, 32}, {1280, 1024, 32}},
       {{1280, 720}, {1280, 800}, {1280, 1024}}},
  };
  // Taken together, the cases fix the rule: only 32-bit modes are kept, and one is dropped only
  // when its size equals the last entry kept. Other depths in between do not reset that
  // comparison, while an equal size that is not adjacent is listed again.
  for (const CollectCase& c : cases) {
    // Each case gets its own call counter and a fresh dialog, so counts and lists never carry over
    // between cases.
    FakeModes fake{c.system};
    SetupDialog dialog;
    collectDisplayModes(&dialog, enumerateFake, &fake);
    EXPECT_EQ(listedSizes(dialog), c.listed) << c.name;
    // The walk stops at the first index the system refuses, not earlier.
    EXPECT_EQ(fake.calls, c.system.size() + 1) << c.name;
  }
}

// 70 distinct widths, each reported twice, make 140 reports. The list stops at kMaxDisplayModes,
// so widths run from 640 to 640 + 16 * 63 = 1648.
TEST(SetupDialogModes, OffersOnlyTheFirst64DistinctModes) {
  FakeModes fake;
  for (int32_t i = 0; i < 70; ++i) {
    fake.modes.push_back({640 + 16 * i, 480, 32});
    fake.modes.push_back({640 + 16 * i, 480, 32});  // another refresh rate
  }
  SetupDialog dialog;
  collectDisplayModes(&dialog, enumerateFake, &fake);
  ASSERT_EQ(dialog.count, kMaxDisplayModes);
  EXPECT_EQ(dialog.DisplayModeList[0].width, 640);
  EXPECT_EQ(dialog.DisplayModeList[63].width, 640 + 16 * 63);
  // Adjacent widths differing shows that each width's twin report was dropped even as the list
  // filled up.
  for (uint32_t i = 1; i < dialog.count; ++i) {
    EXPECT_NE(dialog.DisplayModeList[i].width, dialog.DisplayModeList[i - 1].width) << i;
  }
}

TEST(SetupDialogModes, ASecondCollectionStartsAfresh) {
  FakeModes fake{{{1920, 1080, 32}, {1280, 720, 32}}};
  SetupDialog dialog;
  collectDisplayModes(&dialog, enumerateFake, &fake);
  // Without a reset of count, the second walk would append and leave four entries instead of two.
  collectDisplayModes(&dialog, enumerateFake, &fake);
  EXPECT_EQ(listedSizes(dialog),
            (std::vector<std::pair<int32_t, int32_t>>{{1920, 1080}, {1280, 720}}));
}

struct PreselectCase {
  const char* name;
  std::vector<DisplayModeInfo> system;
  DisplaySize desktop;
  int32_t selection;
};

// Width and height must both match. When the desktop size is listed twice, the later index wins,
// and with no match the result is kNoSelection.
TEST(SetupDialogPreselection, SelectsTheDesktopSizeOrNothing) {
  const PreselectCase cases[] = {
      {"desktop listed", {{1280, 720, 32}, {1920, 1080, 32}, {1024, 768, 32}}, {1920, 1080}, 1},
      {"desktop listed twice keeps the later entry",
       {{1920, 1080, 32}, {1280, 720, 32}, {1920, 1080, 32}},
       {1920, 1080},
       2},
      {"desktop only in 16 bits", {{1920, 1080, 16}, {1280, 720, 32}}, {1920, 1080}, kNoSelection},
      {"width matches, height does not", {{1920, 1200, 32}}, {1920, 1080}, kNoSelection},
      {"empty list", {}, {1920, 1080}, kNoSelection},
  };
  for (const PreselectCase& c : cases) {
    FakeModes fake{c.system};
    SetupDialog dialog;
    collectDisplayModes(&dialog, enumerateFake, &fake);
    EXPECT_EQ(findDesktopMode(dialog, c.desktop), c.selection) << c.name;
  }
}

TEST(SetupDialogLists, LabelsEveryEntryAndPreselectsDesktopAndStyle) {
  // Four reports collapse to three entries because the second 1920 x 1080 is adjacent to the
  // first.
  FakeModes fake{{{1024, 768, 32}, {1366, 768, 32}, {1920, 1080, 32}, {1920, 1080, 32}}};
  ShowSettings settings;
  SetupDialog dialog;
  // The style preselection comes from settings.style through dialog.settings, so the pointer must
  // be set before prepareSetupLists.
  dialog.settings = &settings;
  SetupLists lists;
  prepareSetupLists(&dialog, enumerateFake, &fake, {1920, 1080}, &lists);
  ASSERT_EQ(dialog.count, 3u);
  EXPECT_STREQ(lists.modeLabels[0], "1024 * 768 (4:3)");
  EXPECT_STREQ(lists.modeLabels[1], "1366 * 768");
  EXPECT_STREQ(lists.modeLabels[2], "1920 * 1080 (16:9)");
  // The desktop size 1920 x 1080 is the entry at index 2.
  EXPECT_EQ(lists.modeSelection, 2);
  EXPECT_EQ(lists.styleSelection, 1);  // Fullscreen, as the show prepares it
}

// The names table is indexed by the enum value, so a list index and a WindowStyle value are the
// same number, as the style preselection relies on.
TEST(SetupDialogLists, StyleListFollowsWindowStyleValues) {
  EXPECT_STREQ(kWindowStyleNames[static_cast<int>(WindowStyle::Windowed)], "Windowed");
  EXPECT_STREQ(kWindowStyleNames[static_cast<int>(WindowStyle::Fullscreen)], "Fullscreen");
  EXPECT_STREQ(kWindowStyleNames[static_cast<int>(WindowStyle::Borderless)], "Borderless");
}

TEST(SetupDialogLists, PreselectsEachValidStyleAndNothingForOthers) {
  const struct {
    int32_t style;
    int32_t selection;
  } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, kNoSelection}, {-1, kNoSelection}};
  for (const auto& c : cases) {
    FakeModes fake;
    ShowSettings settings;
    settings.style = static_cast<WindowStyle>(c.style);
    SetupDialog dialog;
    dialog.settings = &settings;
    SetupLists lists;
    prepareSetupLists(&dialog, enumerateFake, &fake, {1920, 1080}, &lists);
    EXPECT_EQ(lists.styleSelection, c.selection) << c.style;
  }
}

struct FinishCase {
  const char* name;
  SetupAction action;
  int32_t modeSelection;
  int32_t styleSelection;
  SetupResult result;
  int32_t width;
  int32_t height;
  WindowStyle style;
};

// Run writes a selected size only when its index is inside [0, count), and a style only when its
// index is inside the names table; otherwise the prepared value stays. Cancel, the close box and
// Escape all return Cancel and leave every setting alone, even with valid selections. For example,
// index 2 on a two-entry list keeps 1920 x 1080.
TEST(SetupDialogFinish, RunWritesTheChoiceAndEveryOtherWayOutLeavesTheSettings) {
  // Listed: 0 = 1280 x 720, 1 = 1024 x 768. Prepared: 1920 x 1080 Fullscreen.
  const FinishCase cases[] = {
      {"run", SetupAction::Run, 0, 0, SetupResult::Run, 1280, 720, WindowStyle::Windowed},
      {"run borderless", SetupAction::Run, 1, 2, SetupResult::Run, 1024, 768,
       WindowStyle::Borderless},
      {"run with no resolution selected keeps the prepared size", SetupAction::Run, kNoSelection, 2,
       SetupResult::Run, 1920, 1080, WindowStyle::Borderless},
      {"run with a selection past the list keeps the prepared size", SetupAction::Run, 2, 0,
       SetupResult::Run, 1920, 1080, WindowStyle::Windowed},
      {"run with no style selected keeps the prepared style", SetupAction::Run, 1, kNoSelection,
       SetupResult::Run, 1024, 768, WindowStyle::Fullscreen},
      {"run with a style past the list keeps the prepared style", SetupAction::Run, 1, 3,
       SetupResult::Run, 1024, 768, WindowStyle::Fullscreen},
      {"cancel", SetupAction::Cancel, 0, 0, SetupResult::Cancel, 1920, 1080,
       WindowStyle::Fullscreen},
      {"close box", SetupAction::CloseBox, 0, 0, SetupResult::Cancel, 1920, 1080,
       WindowStyle::Fullscreen},
      {"escape", SetupAction::Escape, 1, 2, SetupResult::Cancel, 1920, 1080,
       WindowStyle::Fullscreen},
  };
  for (const FinishCase& c : cases) {
    FakeModes fake{{{1280, 720, 32}, {1024, 768, 32}}};
    ShowSettings settings;
    SetupDialog dialog;
    dialog.settings = &settings;
    // Only collection runs, not prepareSetupLists, so the selections come straight from the case.
    collectDisplayModes(&dialog, enumerateFake, &fake);
    EXPECT_EQ(finishSetup(&dialog, c.action, c.modeSelection, c.styleSelection), c.result)
        << c.name;
    EXPECT_EQ(settings.width, c.width) << c.name;
    EXPECT_EQ(settings.height, c.height) << c.name;
    EXPECT_EQ(settings.style, c.style) << c.name;
  }
}

TEST(SetupDialogFinish, RunWithTheEmptyListKeepsThePreparedSize) {
  FakeModes fake;
  ShowSettings settings;
  SetupDialog dialog;
  dialog.settings = &settings;
  SetupLists lists;
  prepareSetupLists(&dialog, enumerateFake, &fake, {1920, 1080}, &lists);
  // An empty list makes modeSelection kNoSelection, so Run keeps the prepared size, while style
  // index 0 still applies and gives Windowed.
  EXPECT_EQ(finishSetup(&dialog, SetupAction::Run, lists.modeSelection, 0), SetupResult::Run);
  EXPECT_EQ(settings.width, 1920);
  EXPECT_EQ(settings.height, 1080);
  EXPECT_EQ(settings.style, WindowStyle::Windowed);
}

TEST(SetupDialogFinish, RunUntouchedOnA1920x1080DesktopKeeps1920x1080Fullscreen) {
  FakeModes fake{{{2560, 1440, 32}, {1920, 1080, 32}, {1280, 720, 32}}};
  ShowSettings settings;
  // Zero here means any 1920 x 1080 found afterwards must come from entry 1, the preselected one.
  settings.width = 0;  // so the size must come from the preselected entry
  settings.height = 0;
  SetupDialog dialog;
  dialog.settings = &settings;
  SetupLists lists;
  prepareSetupLists(&dialog, enumerateFake, &fake, {1920, 1080}, &lists);
  EXPECT_EQ(finishSetup(&dialog, SetupAction::Run, lists.modeSelection, lists.styleSelection),
            SetupResult::Run);
  EXPECT_EQ(settings.width, 1920);
  EXPECT_EQ(settings.height, 1080);
  EXPECT_EQ(settings.style, WindowStyle::Fullscreen);
}

TEST(SetupDialogFinish, OnlyCancelEndsTheShow) {
  // continuesShow is false only for Cancel of the three results.
  EXPECT_TRUE(continuesShow(SetupResult::Run));
  EXPECT_FALSE(continuesShow(SetupResult::Cancel));
  // A dialog that could not be shown starts the show with the prepared settings.
  EXPECT_TRUE(continuesShow(SetupResult::Unavailable));
}

}  // namespace
}  // namespace ruvo
