// Shows the real setup dialog and presses its buttons: the dialog must appear with its texts and
// lists, and each way out must give its result. Needs a display (run under xvfb-run); without
// one only the no-display case runs.
//
//   setup_dialog_driver [--desktop=WIDTHxHEIGHT | --no-32-bit-modes] [--screenshot=FILE.png]
//                       [gtest options]
//
// --desktop names the display's size, so the untouched Run is checked against it exactly;
// --no-32-bit-modes says the display offers none (a 16-bit screen), so the list stays empty.
// --screenshot saves the dialog as it is first shown.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "shell/setup_dialog.h"

// Last: Xlib defines macros (None, Always) that other headers use as names.
#include <gdk/gdkx.h>

namespace ruvo {
namespace {

DisplaySize expectedDesktop = {0, 0};
bool expectNoModes = false;  // a display without 32-bit modes
const char* screenshotPath = nullptr;

bool haveDisplay() { return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY"); }

// What the viewer would see, read from the widgets while the dialog is up.
struct SeenDialog {
  bool shown = false;
  std::string title;
  std::vector<std::string> texts;               // captions and button labels
  std::vector<std::vector<std::string>> lists;  // top to bottom on screen
  std::vector<int> activeEntries;
};

struct SeenList {
  int top;
  std::vector<std::string> entries;
  int active;
};

std::vector<std::string> entriesOf(GtkComboBox* list) {
  std::vector<std::string> entries;
  GtkTreeModel* model = gtk_combo_box_get_model(list);
  GtkTreeIter row;
  for (gboolean ok = gtk_tree_model_get_iter_first(model, &row); ok;
       ok = gtk_tree_model_iter_next(model, &row)) {
    gchar* text = nullptr;
    gtk_tree_model_get(model, &row, 0, &text, -1);
    entries.push_back(text ? text : "");
    g_free(text);
  }
  return entries;
}

void collectWidgets(GtkWidget* widget, SeenDialog* seen, std::vector<SeenList>* lists) {
  if (GTK_IS_LABEL(widget)) seen->texts.push_back(gtk_label_get_text(GTK_LABEL(widget)));
  if (GTK_IS_COMBO_BOX(widget)) {
    GtkAllocation area;
    gtk_widget_get_allocation(widget, &area);
    GtkComboBox* list = GTK_COMBO_BOX(widget);
    lists->push_back({area.y, entriesOf(list), gtk_combo_box_get_active(list)});
    return;  // its cell view repeats the active entry
  }
  if (GTK_IS_CONTAINER(widget)) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* child = children; child; child = child->next) {
      collectWidgets(GTK_WIDGET(child->data), seen, lists);
    }
    g_list_free(children);
  }
}

void collectDialog(GtkWidget* window, SeenDialog* seen) {
  std::vector<SeenList> lists;
  collectWidgets(window, seen, &lists);
  std::sort(lists.begin(), lists.end(),
            [](const SeenList& a, const SeenList& b) { return a.top < b.top; });
  for (const SeenList& list : lists) {
    seen->lists.push_back(list.entries);
    seen->activeEntries.push_back(list.active);
  }
}

GtkWidget* visibleToplevel() {
  GList* toplevels = gtk_window_list_toplevels();
  GtkWidget* found = nullptr;
  for (GList* w = toplevels; w; w = w->next) {
    if (gtk_widget_get_visible(GTK_WIDGET(w->data)) &&
        gtk_window_get_window_type(GTK_WINDOW(w->data)) == GTK_WINDOW_TOPLEVEL) {
      found = GTK_WIDGET(w->data);
    }
  }
  g_list_free(toplevels);
  return found;
}

void saveScreenshot(GtkWidget* window, const char* path) {
  GdkWindow* surface = gtk_widget_get_window(window);
  GdkPixbuf* picture = gdk_pixbuf_get_from_window(surface, 0, 0, gdk_window_get_width(surface),
                                                  gdk_window_get_height(surface));
  GError* error = nullptr;
  if (!picture || !gdk_pixbuf_save(picture, path, "png", &error, nullptr)) {
    ADD_FAILURE() << "screenshot not saved to " << path << ": " << (error ? error->message : "");
  }
  if (error) g_error_free(error);
  if (picture) g_object_unref(picture);
}

void onShown(void* context) {
  SeenDialog* seen = static_cast<SeenDialog*>(context);
  GtkWidget* window = visibleToplevel();
  if (!window) return;
  seen->shown = gtk_widget_get_mapped(window);
  seen->title = gtk_window_get_title(GTK_WINDOW(window));
  collectDialog(window, seen);
  if (screenshotPath) {
    saveScreenshot(window, screenshotPath);
    screenshotPath = nullptr;
  }
}

struct Outcome {
  SetupResult result;
  ShowSettings settings;
  SetupDialog dialog;
  SeenDialog seen;
};

Outcome runScripted(const ShowSettings& prepared, const SetupScript& base) {
  Outcome outcome;
  outcome.settings = prepared;
  SetupScript script = base;
  script.onShown = onShown;
  script.context = &outcome.seen;
  outcome.result = outcome.dialog.Run(&outcome.settings, &script);
  return outcome;
}

ShowSettings unusualSettings(WindowStyle style) {
  ShowSettings settings;
  settings.width = 1234;
  settings.height = 567;
  settings.style = style;
  return settings;
}

bool sameSettings(const ShowSettings& a, const ShowSettings& b) {
  return a.width == b.width && a.height == b.height && a.style == b.style;
}

// Runs first, before any dialog in this process has opened the display.
TEST(SetupDialogWithoutDisplay, ReportsUnavailableAndWritesNothing) {
  const char* names[] = {"DISPLAY", "WAYLAND_DISPLAY"};
  std::string saved[2];
  bool had[2];
  for (int i = 0; i < 2; ++i) {
    const char* value = std::getenv(names[i]);
    had[i] = value != nullptr;
    if (had[i]) saved[i] = value;
    unsetenv(names[i]);
  }
  const ShowSettings prepared = unusualSettings(WindowStyle::Borderless);
  ShowSettings settings = prepared;
  SetupDialog dialog;
  const SetupResult result = dialog.Run(&settings, nullptr);
  for (int i = 0; i < 2; ++i) {
    if (had[i]) setenv(names[i], saved[i].c_str(), 1);
  }
  EXPECT_EQ(result, SetupResult::Unavailable);
  EXPECT_TRUE(continuesShow(result));
  EXPECT_TRUE(sameSettings(settings, prepared));
  EXPECT_EQ(dialog.count, 0u);
}

class SetupDialogShown : public testing::Test {
 protected:
  void SetUp() override {
    if (!haveDisplay()) GTEST_SKIP() << "no display; run under xvfb-run";
  }
};

TEST_F(SetupDialogShown, ShowsTheTextsAndListsAndRunKeepsThePreselection) {
  SetupScript script;
  script.press = SetupAction::Run;
  const Outcome o = runScripted(ShowSettings{}, script);
  ASSERT_TRUE(o.seen.shown);
  EXPECT_EQ(o.seen.title, "valtri ruvo engine");
  for (const char* text :
       {"V A L T R I   D E S I G N", "Resolution:", "Window style:", "Run", "Cancel"}) {
    EXPECT_NE(std::find(o.seen.texts.begin(), o.seen.texts.end(), text), o.seen.texts.end())
        << text;
  }
  ASSERT_EQ(o.seen.lists.size(), 2u);
  EXPECT_EQ(o.seen.lists[0].size(), o.dialog.count);
  EXPECT_EQ(o.seen.lists[1], (std::vector<std::string>{"Windowed", "Fullscreen", "Borderless"}));
  EXPECT_EQ(o.seen.activeEntries[1], 1);

  EXPECT_EQ(o.result, SetupResult::Run);
  EXPECT_EQ(o.settings.style, WindowStyle::Fullscreen);
  if (expectedDesktop.width > 0) {
    char label[kDisplayModeLabelSize];
    formatDisplayModeLabel(expectedDesktop, label);
    ASSERT_GE(o.seen.activeEntries[0], 0) << "the desktop size is not preselected";
    EXPECT_EQ(o.seen.lists[0][o.seen.activeEntries[0]], label);
    EXPECT_EQ(o.settings.width, expectedDesktop.width);
    EXPECT_EQ(o.settings.height, expectedDesktop.height);
  }
  if (expectNoModes) {
    // Nothing to select: Run keeps the prepared size.
    EXPECT_EQ(o.dialog.count, 0u);
    EXPECT_EQ(o.seen.activeEntries[0], kNoSelection);
    EXPECT_EQ(o.settings.width, 1920);
    EXPECT_EQ(o.settings.height, 1080);
  }
}

struct ShownCase {
  const char* name;
  SetupAction press;
  int32_t styleSelection;
  WindowStyle prepared;
  SetupResult result;
  bool settingsWritten;
  WindowStyle style;
};

TEST_F(SetupDialogShown, EachWayOutGivesItsResult) {
  const ShownCase cases[] = {
      {"run windowed", SetupAction::Run, 0, WindowStyle::Fullscreen, SetupResult::Run, true,
       WindowStyle::Windowed},
      {"run borderless", SetupAction::Run, 2, WindowStyle::Fullscreen, SetupResult::Run, true,
       WindowStyle::Borderless},
      {"run keeps a prepared style", SetupAction::Run, kNoSelection, WindowStyle::Windowed,
       SetupResult::Run, true, WindowStyle::Windowed},
      {"cancel", SetupAction::Cancel, 0, WindowStyle::Borderless, SetupResult::Cancel, false,
       WindowStyle::Borderless},
      {"close box", SetupAction::CloseBox, 0, WindowStyle::Borderless, SetupResult::Cancel, false,
       WindowStyle::Borderless},
      {"escape", SetupAction::Escape, 0, WindowStyle::Borderless, SetupResult::Cancel, false,
       WindowStyle::Borderless},
  };
  for (const ShownCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetupScript script;
    script.press = c.press;
    script.modeSelection = 0;
    script.styleSelection = c.styleSelection;
    const ShowSettings prepared = unusualSettings(c.prepared);
    const Outcome o = runScripted(prepared, script);
    EXPECT_TRUE(o.seen.shown);
    EXPECT_EQ(o.result, c.result);
    EXPECT_EQ(o.settings.style, c.style);
    if (c.settingsWritten && o.dialog.count > 0) {
      EXPECT_EQ(o.settings.width, o.dialog.DisplayModeList[0].width);
      EXPECT_EQ(o.settings.height, o.dialog.DisplayModeList[0].height);
    } else {
      EXPECT_EQ(o.settings.width, prepared.width);
      EXPECT_EQ(o.settings.height, prepared.height);
    }
  }
}

gboolean closeWindow(gpointer window) {
  gtk_window_close(GTK_WINDOW(window));
  return G_SOURCE_REMOVE;
}

// Closes the dialog right after it reaches the screen (its own map handlers, which arm the
// script, have run by then), as a viewer would before the script's delay has passed.
gboolean closeAfterFirstMap(GSignalInvocationHint*, guint, const GValue* params, gpointer) {
  GObject* widget = static_cast<GObject*>(g_value_get_object(&params[0]));
  if (!GTK_IS_WINDOW(widget)) return TRUE;  // keep watching
  g_idle_add(closeWindow, widget);
  return FALSE;  // one dialog only
}

gboolean stopLoop(gpointer loop) {
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
  return G_SOURCE_REMOVE;
}

void countCall(void* calls) { ++*static_cast<int*>(calls); }

TEST_F(SetupDialogShown, AScriptStillWaitingWhenTheViewerClosesNeverRuns) {
  int scriptCalls = 0;
  SetupScript script;
  script.press = SetupAction::Run;
  script.delayMs = 400;
  script.onShown = countCall;
  script.context = &scriptCalls;
  g_type_class_unref(g_type_class_ref(GTK_TYPE_WIDGET));  // so the signal can be looked up
  g_signal_add_emission_hook(g_signal_lookup("map-event", GTK_TYPE_WIDGET), 0, closeAfterFirstMap,
                             nullptr, nullptr);
  ShowSettings settings = unusualSettings(WindowStyle::Borderless);
  SetupDialog dialog;
  const SetupResult result = dialog.Run(&settings, &script);
  // Keep the main loop turning past the script's delay: its dialog is gone by now.
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_timeout_add(script.delayMs + 200, stopLoop, loop);
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  EXPECT_EQ(result, SetupResult::Cancel);
  EXPECT_EQ(scriptCalls, 0);
  EXPECT_EQ(settings.width, 1234);
}

// Destroys the dialog's X window from a second connection, as a window manager or another client
// can: the dialog receives only the destruction, no close request.
gboolean destroyFromOutside(gpointer window) {
  const ::Window id = GDK_WINDOW_XID(gtk_widget_get_window(GTK_WIDGET(window)));
  Display* other = XOpenDisplay(nullptr);
  if (other == nullptr) return G_SOURCE_REMOVE;
  XDestroyWindow(other, id);
  XSync(other, False);
  XCloseDisplay(other);
  return G_SOURCE_REMOVE;
}

gboolean destroyAfterFirstMap(GSignalInvocationHint*, guint, const GValue* params, gpointer) {
  GObject* widget = static_cast<GObject*>(g_value_get_object(&params[0]));
  if (!GTK_IS_WINDOW(widget)) return TRUE;  // keep watching
  g_idle_add(destroyFromOutside, widget);
  return FALSE;  // one dialog only
}

// A dialog whose window is gone ends as cancelled, at once; it never waits for a viewer who can
// no longer see it. (The alarm ends the driver if the dialog hangs.)
TEST_F(SetupDialogShown, ItsWindowDestroyedFromOutsideEndsItAsCancelled) {
  SetupScript script;
  script.press = SetupAction::Run;
  script.delayMs = 60000;  // far beyond the alarm: only the destruction can end the dialog
  g_type_class_unref(g_type_class_ref(GTK_TYPE_WIDGET));
  g_signal_add_emission_hook(g_signal_lookup("map-event", GTK_TYPE_WIDGET), 0, destroyAfterFirstMap,
                             nullptr, nullptr);
  ShowSettings settings = unusualSettings(WindowStyle::Borderless);
  SetupDialog dialog;
  alarm(20);
  const SetupResult result = dialog.Run(&settings, &script);
  alarm(0);
  EXPECT_EQ(result, SetupResult::Cancel);
  EXPECT_EQ(settings.width, 1234);
  EXPECT_EQ(settings.style, WindowStyle::Borderless);
}

bool parseDesktop(const char* text, DisplaySize* size) {
  return std::sscanf(text, "%dx%d", &size->width, &size->height) == 2;
}

}  // namespace
}  // namespace ruvo

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--no-32-bit-modes") == 0) ruvo::expectNoModes = true;
    if (std::strncmp(argv[i], "--desktop=", 10) == 0 &&
        !ruvo::parseDesktop(argv[i] + 10, &ruvo::expectedDesktop)) {
      std::fprintf(stderr, "bad --desktop, want WIDTHxHEIGHT: %s\n", argv[i]);
      return 2;
    }
    if (std::strncmp(argv[i], "--screenshot=", 13) == 0) ruvo::screenshotPath = argv[i] + 13;
  }
  return RUN_ALL_TESTS();
}
