// The setup dialog's layout as an extended dialog template: the in-memory form the Win32 dialog
// manager reads, so the executable needs no resource section. Built at compile time from plain
// words; nothing here needs windows.h, so the layout is checked by the tests on any machine.
//
// Layout (all words little-endian, the header and every item start on a 4-byte boundary):
//   header: version 1, 0xFFFF, help id, extended style, style (DWORDs), item count, x, y, cx, cy,
//           menu 0, class 0, title, then point size, weight, italic byte + charset byte, typeface
//   item:   help id, extended style, style (DWORDs), x, y, cx, cy, id (DWORD),
//           0xFFFF + class atom, text, creation-data size 0
// Strings are UTF-16 with a terminating 0 word.
#pragma once

#include <cstdint>

#include "shell/setup_dialog.h"

namespace ruvo {

constexpr uint16_t kButtonAtom = 0x0080;
constexpr uint16_t kStaticAtom = 0x0082;
constexpr uint16_t kComboBoxAtom = 0x0085;

constexpr int32_t kRunButtonId = 1;     // IDOK
constexpr int32_t kCancelButtonId = 2;  // IDCANCEL
constexpr int32_t kModeListId = 1001;
constexpr int32_t kStyleListId = 1006;
constexpr int32_t kHeadingId = 1007;
constexpr int32_t kUnnamedControlId = -1;

// WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_CENTER | DS_MODALFRAME | DS_SETFONT
constexpr uint32_t kSetupDialogStyle = 0x80C808C0;
constexpr int16_t kSetupDialogWidth = 187;
constexpr int16_t kSetupDialogHeight = 68;
constexpr uint16_t kSetupFontPoints = 8;
constexpr uint16_t kSetupFontWeight = 400;
constexpr uint8_t kSetupFontCharset = 238;  // Central European
constexpr const char* kSetupFontFace = "Segoe UI";

// child | visible | tab stop, plus the control's own style
constexpr uint32_t kDefaultButtonStyle = 0x50010001;  // BS_DEFPUSHBUTTON
constexpr uint32_t kButtonStyle = 0x50010000;         // BS_PUSHBUTTON
constexpr uint32_t kRightTextStyle = 0x50020002;      // group, SS_RIGHT
constexpr uint32_t kCentredTextStyle = 0x50020001;    // group, SS_CENTER
constexpr uint32_t kDropDownListStyle = 0x50210003;   // vertical scroll, CBS_DROPDOWNLIST

struct DialogItemSpec {
  uint16_t classAtom;
  int32_t id;
  const char* text;
  uint32_t style;
  int16_t x, y, cx, cy;
};

// In template order, which is also the tab order.
constexpr DialogItemSpec kSetupDialogItems[] = {
    {kButtonAtom, kRunButtonId, kRunCaption, kDefaultButtonStyle, 60, 48, 120, 14},
    {kButtonAtom, kCancelButtonId, kCancelCaption, kButtonStyle, 6, 48, 50, 14},
    {kStaticAtom, kUnnamedControlId, kResolutionCaption, kRightTextStyle, 12, 20, 49, 10},
    {kComboBoxAtom, kModeListId, "", kDropDownListStyle, 66, 18, 108, 125},
    {kStaticAtom, kHeadingId, kSetupHeading, kCentredTextStyle, 5, 6, 175, 10},
    {kStaticAtom, kUnnamedControlId, kWindowStyleCaption, kRightTextStyle, 12, 35, 49, 10},
    {kComboBoxAtom, kStyleListId, "", kDropDownListStyle, 66, 33, 108, 125},
};
constexpr uint16_t kSetupDialogItemCount =
    static_cast<uint16_t>(sizeof(kSetupDialogItems) / sizeof(kSetupDialogItems[0]));

constexpr uint32_t kSetupTemplateCapacity = 320;  // words; the template needs about 230

struct alignas(4) DialogTemplateWords {
  uint16_t words[kSetupTemplateCapacity] = {};
  uint32_t count = 0;  // words in use
  bool overflowed = false;
};

namespace dialog_template_detail {

constexpr void word(DialogTemplateWords& t, uint16_t value) {
  if (t.count >= kSetupTemplateCapacity) {
    t.overflowed = true;
    return;
  }
  t.words[t.count++] = value;
}

constexpr void dword(DialogTemplateWords& t, uint32_t value) {
  word(t, static_cast<uint16_t>(value & 0xFFFF));
  word(t, static_cast<uint16_t>(value >> 16));
}

constexpr void text(DialogTemplateWords& t, const char* ascii) {
  for (const char* c = ascii; *c; ++c) word(t, static_cast<uint8_t>(*c));
  word(t, 0);
}

constexpr void alignToDword(DialogTemplateWords& t) {
  if (t.count % 2) word(t, 0);
}

constexpr void rectangle(DialogTemplateWords& t, int16_t x, int16_t y, int16_t cx, int16_t cy) {
  word(t, static_cast<uint16_t>(x));
  word(t, static_cast<uint16_t>(y));
  word(t, static_cast<uint16_t>(cx));
  word(t, static_cast<uint16_t>(cy));
}

constexpr void header(DialogTemplateWords& t) {
  word(t, 1);       // version
  word(t, 0xFFFF);  // marks the extended form
  dword(t, 0);      // help id
  dword(t, 0);      // extended style
  dword(t, kSetupDialogStyle);
  word(t, kSetupDialogItemCount);
  rectangle(t, 0, 0, kSetupDialogWidth, kSetupDialogHeight);
  word(t, 0);  // no menu
  word(t, 0);  // default dialog class
  text(t, kSetupDialogTitle);
  word(t, kSetupFontPoints);
  word(t, kSetupFontWeight);
  word(t, static_cast<uint16_t>(kSetupFontCharset << 8));  // italic 0 in the low byte
  text(t, kSetupFontFace);
}

constexpr void item(DialogTemplateWords& t, const DialogItemSpec& field) {
  alignToDword(t);
  dword(t, 0);  // help id
  dword(t, 0);  // extended style
  dword(t, field.style);
  rectangle(t, field.x, field.y, field.cx, field.cy);
  dword(t, static_cast<uint32_t>(field.id));
  word(t, 0xFFFF);  // class by predefined atom
  word(t, field.classAtom);
  text(t, field.text);
  word(t, 0);  // no creation data
}

}  // namespace dialog_template_detail

constexpr DialogTemplateWords buildSetupDialogTemplate() {
  DialogTemplateWords t;
  dialog_template_detail::header(t);
  for (const DialogItemSpec& field : kSetupDialogItems) dialog_template_detail::item(t, field);
  return t;
}

inline constexpr DialogTemplateWords kSetupDialogTemplate = buildSetupDialogTemplate();
static_assert(!kSetupDialogTemplate.overflowed, "raise kSetupTemplateCapacity");

}  // namespace ruvo
