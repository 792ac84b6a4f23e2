// The setup dialog on Windows: a modal dialog from the in-memory template, so the executable
// needs no resource section.
#include <windows.h>

#include "runtime/heap.h"
#include "shell/setup_dialog.h"
#include "shell/setup_dialog_template.h"

namespace ruvo {

namespace {

// One dialog exists at a time. The slot is filled on WM_INITDIALOG and emptied when the dialog
// has returned, so a later dialog never sees the state of an earlier one.
SetupDialog* activeDialog = nullptr;
const SetupScript* activeScript = nullptr;

constexpr UINT_PTR kScriptTimer = 1;

bool enumerateSystemMode(uint32_t index, DisplayModeInfo* mode, void*) {
  DEVMODEA record;
  fillMemory(&record, 0, sizeof(record));
  // The documented contract asks for the record's size; a zero size may get nothing back.
  record.dmSize = sizeof(record);
  if (!EnumDisplaySettingsA(nullptr, index, &record)) return false;
  *mode = {static_cast<int32_t>(record.dmPelsWidth), static_cast<int32_t>(record.dmPelsHeight),
           static_cast<int32_t>(record.dmBitsPerPel)};
  return true;
}

LRESULT sendToList(HWND window, int listId, UINT message, WPARAM wParam, LPARAM lParam) {
  return SendDlgItemMessageA(window, listId, message, wParam, lParam);
}

void addEntries(HWND window, int listId, const char* const* texts, uint32_t count,
                int32_t selection) {
  for (uint32_t i = 0; i < count; ++i) {
    sendToList(window, listId, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(texts[i]));
  }
  if (selection >= 0) sendToList(window, listId, CB_SETCURSEL, static_cast<WPARAM>(selection), 0);
}

void fillLists(HWND window, SetupDialog* dialog) {
  SetupLists lists;
  const DisplaySize desktop = {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  prepareSetupLists(dialog, enumerateSystemMode, nullptr, desktop, &lists);
  const char* labels[kMaxDisplayModes];
  for (uint32_t i = 0; i < dialog->count; ++i) labels[i] = lists.modeLabels[i];
  addEntries(window, kModeListId, labels, dialog->count, lists.modeSelection);
  addEntries(window, kStyleListId, kWindowStyleNames, kWindowStyleCount, lists.styleSelection);
}

int32_t selectionOf(HWND window, int listId) {
  return static_cast<int32_t>(sendToList(window, listId, CB_GETCURSEL, 0, 0));  // CB_ERR is -1
}

void endDialog(HWND window, SetupDialog* dialog, SetupAction action) {
  const SetupResult result = finishSetup(dialog, action, selectionOf(window, kModeListId),
                                         selectionOf(window, kStyleListId));
  EndDialog(window, result == SetupResult::Run ? 1 : 0);
}

// Presses as the viewer would: a button click, the system menu's Close, or the Escape key.
void pressScripted(HWND window, SetupAction press) {
  switch (press) {
    case SetupAction::Run:
      PostMessageA(GetDlgItem(window, kRunButtonId), BM_CLICK, 0, 0);
      break;
    case SetupAction::Cancel:
      PostMessageA(GetDlgItem(window, kCancelButtonId), BM_CLICK, 0, 0);
      break;
    case SetupAction::CloseBox:
      PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
      break;
    case SetupAction::Escape:
      PostMessageA(GetFocus(), WM_KEYDOWN, VK_ESCAPE, 0);
      break;
  }
}

void playScript(HWND window, const SetupScript& script) {
  KillTimer(window, kScriptTimer);
  if (script.modeSelection >= 0) {
    sendToList(window, kModeListId, CB_SETCURSEL, static_cast<WPARAM>(script.modeSelection), 0);
  }
  if (script.styleSelection >= 0) {
    sendToList(window, kStyleListId, CB_SETCURSEL, static_cast<WPARAM>(script.styleSelection), 0);
  }
  UpdateWindow(window);
  if (script.onShown) script.onShown(script.context);
  pressScripted(window, script.press);
}

bool handleMessage(HWND window, UINT message, WPARAM wParam, SetupDialog* dialog) {
  switch (message) {
    case WM_INITDIALOG:
      fillLists(window, dialog);
      if (activeScript) SetTimer(window, kScriptTimer, activeScript->delayMs, nullptr);
      return true;  // the dialog manager sets the focus
    case WM_COMMAND:
      // The Cancel button, Escape and the close box all arrive as IDCANCEL.
      if (LOWORD(wParam) == kRunButtonId) endDialog(window, dialog, SetupAction::Run);
      if (LOWORD(wParam) == kCancelButtonId) endDialog(window, dialog, SetupAction::Cancel);
      return false;
    case WM_TIMER:
      if (wParam == kScriptTimer && activeScript) playScript(window, *activeScript);
      return false;
    default:
      return false;
  }
}

INT_PTR CALLBACK dialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) activeDialog = reinterpret_cast<SetupDialog*>(lParam);
  if (!activeDialog) return DefWindowProcA(window, message, wParam, lParam);
  return static_cast<BYTE>(handleMessage(window, message, wParam, activeDialog));
}

}  // namespace

SetupResult SetupDialog::Run(ShowSettings* showSettings, const SetupScript* script) {
  settings = showSettings;
  count = 0;
  activeScript = script;
  const INT_PTR result = DialogBoxIndirectParamA(
      nullptr, reinterpret_cast<LPCDLGTEMPLATEA>(kSetupDialogTemplate.words), nullptr,
      dialogProcedure, reinterpret_cast<LPARAM>(this));
  activeDialog = nullptr;
  activeScript = nullptr;
  if (result == -1) return SetupResult::Unavailable;
  return result ? SetupResult::Run : SetupResult::Cancel;
}

}  // namespace ruvo
