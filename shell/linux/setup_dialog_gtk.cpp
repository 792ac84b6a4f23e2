// The setup dialog on Linux: a GTK 3 modal dialog with the same lists, texts and results as the
// Win32 one. Display modes come from SDL2, which asks the X server (XRandR) or the compositor.
#include <SDL.h>
#include <gtk/gtk.h>

#include "shell/setup_dialog.h"

namespace ruvo {

namespace {

// Where the modes come from: SDL2 when its video layer starts, else the primary monitor alone.
struct ModeSource {
  bool fromSdl = false;
  DisplaySize monitor = {0, 0};
};

bool enumerateSystemMode(uint32_t index, DisplayModeInfo* mode, void* context) {
  const ModeSource* source = static_cast<const ModeSource*>(context);
  if (!source->fromSdl) {
    if (index > 0 || source->monitor.width <= 0) return false;
    *mode = {source->monitor.width, source->monitor.height, 32};
    return true;
  }
  SDL_DisplayMode sdlMode;
  if (static_cast<int>(index) >= SDL_GetNumDisplayModes(0) ||
      SDL_GetDisplayMode(0, static_cast<int>(index), &sdlMode) != 0) {
    return false;
  }
  // X8R8G8B8 counts as 32 bits, as on Windows; SDL calls it 24 bits in 4 bytes.
  *mode = {sdlMode.w, sdlMode.h, static_cast<int32_t>(SDL_BYTESPERPIXEL(sdlMode.format) * 8)};
  return true;
}

DisplaySize primaryMonitorSize() {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return {0, 0};
  GdkRectangle area;
  gdk_monitor_get_geometry(monitor, &area);
  const int scale = gdk_monitor_get_scale_factor(monitor);
  return {area.width * scale, area.height * scale};
}

// Fills the lists while SDL's video layer is up, and shuts it down again: the dialog runs
// before the show's window exists.
void prepareFromSystem(SetupDialog* dialog, SetupLists* lists) {
  ModeSource source;
  source.monitor = primaryMonitorSize();
  DisplaySize desktop = source.monitor;
  source.fromSdl = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  SDL_DisplayMode current;
  if (source.fromSdl && SDL_GetDesktopDisplayMode(0, &current) == 0) {
    desktop = {current.w, current.h};
  }
  prepareSetupLists(dialog, enumerateSystemMode, &source, desktop, lists);
  if (source.fromSdl) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

struct DialogWidgets {
  GtkWidget* window;
  GtkWidget* modeList;
  GtkWidget* styleList;
  GtkWidget* runButton;
  GtkWidget* cancelButton;
};

// One showing of the dialog: its widgets, its modal loop and how it ended.
struct DialogRun {
  DialogWidgets widgets = {};
  GMainLoop* loop = nullptr;
  bool ended = false;
  bool windowDestroyed = false;  // destroyed from outside (the window manager, a lost window)
  SetupAction action = SetupAction::Cancel;
  int32_t modeSelection = kNoSelection;
  int32_t styleSelection = kNoSelection;
  const SetupScript* script = nullptr;
  bool scriptStarted = false;
  guint scriptSource = 0;  // the pending script timeout; removed if the dialog ends first
};

// Reads the selections while the lists still exist; later events (a second click) are ignored.
void endDialog(DialogRun* run, SetupAction action) {
  if (run->ended) return;
  run->ended = true;
  run->action = action;
  run->modeSelection = gtk_combo_box_get_active(GTK_COMBO_BOX(run->widgets.modeList));
  run->styleSelection = gtk_combo_box_get_active(GTK_COMBO_BOX(run->widgets.styleList));
  g_main_loop_quit(run->loop);
}

void onRunClicked(GtkButton*, gpointer data) {
  endDialog(static_cast<DialogRun*>(data), SetupAction::Run);
}

void onCancelClicked(GtkButton*, gpointer data) {
  endDialog(static_cast<DialogRun*>(data), SetupAction::Cancel);
}

gboolean onCloseBox(GtkWidget*, GdkEvent*, gpointer data) {
  endDialog(static_cast<DialogRun*>(data), SetupAction::CloseBox);
  return TRUE;  // the window is destroyed once the loop has ended
}

// The window destroyed from outside (not by the dialog's own end) ends the dialog as the close
// box does: cancelled. Without this the loop would wait for a window that no longer exists.
void onWindowDestroyed(GtkWidget*, gpointer data) {
  DialogRun* run = static_cast<DialogRun*>(data);
  run->windowDestroyed = true;
  endDialog(run, SetupAction::CloseBox);
}

// Escape cancels; Enter presses Run unless a button has the focus (that button takes it),
// as a default push button behaves.
gboolean onKeyPress(GtkWidget* window, GdkEventKey* key, gpointer data) {
  DialogRun* run = static_cast<DialogRun*>(data);
  if (key->keyval == GDK_KEY_Escape) {
    endDialog(run, SetupAction::Escape);
    return TRUE;
  }
  const bool enter = key->keyval == GDK_KEY_Return || key->keyval == GDK_KEY_KP_Enter;
  GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window));
  if (enter && !(focus && GTK_IS_BUTTON(focus))) {
    endDialog(run, SetupAction::Run);
    return TRUE;
  }
  return FALSE;
}

GtkWidget* newCaption(const char* text, float xalign) {
  GtkWidget* label = gtk_label_new(text);
  gtk_label_set_xalign(GTK_LABEL(label), xalign);
  return label;
}

GtkWidget* newList(const char* const* texts, uint32_t count, int32_t selection) {
  GtkWidget* list = gtk_combo_box_text_new();
  for (uint32_t i = 0; i < count; ++i) {
    gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(list), texts[i]);
  }
  if (selection >= 0) gtk_combo_box_set_active(GTK_COMBO_BOX(list), selection);
  gtk_widget_set_hexpand(list, TRUE);
  return list;
}

GtkWidget* newModeList(const SetupDialog& dialog, const SetupLists& lists) {
  const char* labels[kMaxDisplayModes];
  for (uint32_t i = 0; i < dialog.count; ++i) labels[i] = lists.modeLabels[i];
  return newList(labels, dialog.count, lists.modeSelection);
}

GtkWidget* newWindow() {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), kSetupDialogTitle);
  gtk_window_set_modal(GTK_WINDOW(window), TRUE);
  gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
  gtk_window_set_type_hint(GTK_WINDOW(window), GDK_WINDOW_TYPE_HINT_DIALOG);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  return window;
}

// Heading across the top, the two captioned lists, then Cancel (narrow) and Run (wide).
DialogWidgets buildDialog(const SetupDialog& dialog, const SetupLists& lists) {
  DialogWidgets w;
  w.window = newWindow();
  w.modeList = newModeList(dialog, lists);
  w.styleList = newList(kWindowStyleNames, kWindowStyleCount, lists.styleSelection);
  w.runButton = gtk_button_new_with_label(kRunCaption);
  w.cancelButton = gtk_button_new_with_label(kCancelCaption);

  GtkWidget* grid = gtk_grid_new();
  gtk_grid_set_row_spacing(GTK_GRID(grid), 6);
  gtk_grid_set_column_spacing(GTK_GRID(grid), 8);
  gtk_container_set_border_width(GTK_CONTAINER(grid), 10);
  gtk_grid_attach(GTK_GRID(grid), newCaption(kSetupHeading, 0.5f), 0, 0, 2, 1);
  gtk_grid_attach(GTK_GRID(grid), newCaption(kResolutionCaption, 1.0f), 0, 1, 1, 1);
  gtk_grid_attach(GTK_GRID(grid), w.modeList, 1, 1, 1, 1);
  gtk_grid_attach(GTK_GRID(grid), newCaption(kWindowStyleCaption, 1.0f), 0, 2, 1, 1);
  gtk_grid_attach(GTK_GRID(grid), w.styleList, 1, 2, 1, 1);
  gtk_grid_attach(GTK_GRID(grid), w.cancelButton, 0, 3, 1, 1);
  gtk_grid_attach(GTK_GRID(grid), w.runButton, 1, 3, 1, 1);
  gtk_container_add(GTK_CONTAINER(w.window), grid);

  gtk_widget_set_can_default(w.runButton, TRUE);
  gtk_window_set_default(GTK_WINDOW(w.window), w.runButton);
  gtk_window_set_focus(GTK_WINDOW(w.window), w.runButton);
  return w;
}

void connectSignals(DialogRun* run) {
  const DialogWidgets& w = run->widgets;
  g_signal_connect(w.runButton, "clicked", G_CALLBACK(onRunClicked), run);
  g_signal_connect(w.cancelButton, "clicked", G_CALLBACK(onCancelClicked), run);
  g_signal_connect(w.window, "delete-event", G_CALLBACK(onCloseBox), run);
  g_signal_connect(w.window, "key-press-event", G_CALLBACK(onKeyPress), run);
  g_signal_connect(w.window, "destroy", G_CALLBACK(onWindowDestroyed), run);
}

// A key press as the keyboard would deliver it to the dialog.
void sendKey(GtkWidget* window, guint keyval) {
  GdkDisplay* display = gtk_widget_get_display(window);
  GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
  event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
  event->key.send_event = TRUE;
  event->key.time = GDK_CURRENT_TIME;
  event->key.keyval = keyval;
  GdkKeymapKey* keys = nullptr;
  gint keyCount = 0;
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys,
                                        &keyCount)) {
    event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
    g_free(keys);
  }
  gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
  gtk_main_do_event(event);
  gdk_event_free(event);
}

// A window-manager close request, as the close box sends it.
void sendCloseRequest(GtkWidget* window) {
  GdkEvent* event = gdk_event_new(GDK_DELETE);
  event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
  event->any.send_event = TRUE;
  gtk_main_do_event(event);
  gdk_event_free(event);
}

void pressScripted(const DialogWidgets& w, SetupAction press) {
  switch (press) {
    case SetupAction::Run:
      gtk_button_clicked(GTK_BUTTON(w.runButton));
      break;
    case SetupAction::Cancel:
      gtk_button_clicked(GTK_BUTTON(w.cancelButton));
      break;
    case SetupAction::CloseBox:
      sendCloseRequest(w.window);
      break;
    case SetupAction::Escape:
      sendKey(w.window, GDK_KEY_Escape);
      break;
  }
}

gboolean playScript(gpointer data) {
  DialogRun* run = static_cast<DialogRun*>(data);
  run->scriptSource = 0;
  const SetupScript& script = *run->script;
  const DialogWidgets& w = run->widgets;
  if (script.modeSelection >= 0) {
    gtk_combo_box_set_active(GTK_COMBO_BOX(w.modeList), script.modeSelection);
  }
  if (script.styleSelection >= 0) {
    gtk_combo_box_set_active(GTK_COMBO_BOX(w.styleList), script.styleSelection);
  }
  while (gtk_events_pending()) gtk_main_iteration();
  gdk_display_sync(gtk_widget_get_display(w.window));
  if (script.onShown) script.onShown(script.context);
  // What the script showed may already have ended the dialog (its window destroyed).
  if (!run->ended) pressScripted(w, script.press);
  return G_SOURCE_REMOVE;
}

// The script starts once the window is on screen, so what it shows has been drawn.
gboolean startScriptWhenMapped(GtkWidget*, GdkEvent*, gpointer data) {
  DialogRun* run = static_cast<DialogRun*>(data);
  if (!run->scriptStarted) {
    run->scriptStarted = true;
    run->scriptSource = g_timeout_add(run->script->delayMs, playScript, run);
  }
  return FALSE;
}

void runModal(DialogRun* run) {
  run->loop = g_main_loop_new(nullptr, FALSE);
  connectSignals(run);
  if (run->script) {
    g_signal_connect(run->widgets.window, "map-event", G_CALLBACK(startScriptWhenMapped), run);
  }
  gtk_widget_show_all(run->widgets.window);
  g_main_loop_run(run->loop);
  g_main_loop_unref(run->loop);
  // The run lives on the caller's stack: a script still waiting must not fire after it is gone.
  if (run->scriptSource) g_source_remove(run->scriptSource);
  if (!run->windowDestroyed) {
    g_signal_handlers_disconnect_by_func(run->widgets.window,
                                         reinterpret_cast<gpointer>(onWindowDestroyed), run);
    gtk_widget_destroy(run->widgets.window);
  }
  while (gtk_events_pending()) gtk_main_iteration();
}

}  // namespace

SetupResult SetupDialog::Run(ShowSettings* showSettings, const SetupScript* script) {
  settings = showSettings;
  count = 0;
  if (!gtk_init_check(nullptr, nullptr)) return SetupResult::Unavailable;

  SetupLists lists;
  prepareFromSystem(this, &lists);
  DialogRun run;
  run.script = script;
  run.widgets = buildDialog(*this, lists);
  runModal(&run);
  return finishSetup(this, run.action, run.modeSelection, run.styleSelection);
}

}  // namespace ruvo
