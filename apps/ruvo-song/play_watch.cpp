// The watch mode of `ruvo-song play`: one thread polls the source's folder, recompiles on a save
// and keeps the audio ring filled a short lead ahead of the device, so an edit is heard within
// about a fifth of a second. A status line shows the row being heard.
#include "apps/ruvo-song/play_watch.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "apps/ruvo-song/watch/source_watch.h"
#include "apps/ruvo-song/watch/watch_session.h"
#include "apps/support/progress_line.h"
#include "commands.h"
#include "devices/standard_devices.h"
#include "music/engine.h"
#include "music/live_playback.h"

namespace ruvo::song_tool {

namespace {

// This is the timeout of each wait for a save, so the loop wakes at least every 5 ms to top up the
// ring with fill(). That keeps the lead over the device short.
constexpr int kPollMilliseconds = 5;
// On a terminal the status is rewritten at most every 0.1 s. Elsewhere each update is a new line,
// so it is limited to one every 5 s to keep logs short.
constexpr double kPlainStatusSeconds = 5.0;
constexpr double kTerminalStatusSeconds = 0.1;
constexpr const char* kUsage =
    "usage: ruvo-song play --watch SOURCE [--from-row N] [--loop A-B] [--seconds S]";

// This stop flag is separate from the plain mode's; each lives in its own anonymous namespace.
volatile sig_atomic_t gStopRequested = 0;

void onStopSignal(int) { gStopRequested = 1; }

// SIGINT and SIGTERM only set the flag; the main loop notices it within one poll interval.
void catchStopSignals() {
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

struct WatchArguments {
  WatchOptions options;
  double seconds = -1.0;  // until stopped
};

// Every flag needs a following value. --watch is taken only once, so "--watch a --watch b" falls
// through to the usage error. Rows run 0..65535, and --seconds may reach 86400 here, against 3600
// in the plain mode.
bool parseWatchArguments(int argc, char** argv, WatchArguments& arguments, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    char* end = nullptr;
    if (flag == "--watch" && value && arguments.options.source.empty()) {
      arguments.options.source = argv[++i];
    } else if (flag == "--from-row" && value) {
      const long row = std::strtol(argv[++i], &end, 10);
      // The *end test rejects trailing text; for example, "12x" stops at 'x'.
      if (*end != '\0' || row < 0 || row > 65535) {
        error = "--from-row must be a row from 0 to 65535";
        return false;
      }
      arguments.options.fromRow = static_cast<int32_t>(row);
    } else if (flag == "--loop" && value) {
      if (!parseRowRange(argv[++i], arguments.options.loopFirst, arguments.options.loopLast)) {
        error = "--loop must be A-B, rows with A at most B";
        return false;
      }
    } else if (flag == "--seconds" && value) {
      arguments.seconds = std::strtod(argv[++i], &end);
      // The condition is written as a negated conjunction, so "nan" fails too.
      if (*end != '\0' || !(arguments.seconds > 0.0 && arguments.seconds <= 86400.0)) {
        error = "--seconds must be more than 0 and at most 86400";
        return false;
      }
    } else {
      error = kUsage;
      return false;
    }
  }
  // Flags without --watch SOURCE are a usage error; for example, "--from-row 3" alone.
  if (arguments.options.source.empty()) error = kUsage;
  return !arguments.options.source.empty();
}

// One line on stderr: rewritten in place on a terminal, a plain line every few seconds elsewhere.
// Messages go on lines of their own above it.
class StatusLine {
 public:
  // Whether stderr is a terminal is decided once, when the line is created.
  StatusLine() : terminal_(isatty(fileno(stderr)) != 0) {}

  void show(const LivePlayback::Position& heard, uint32_t rows) {
    const double now = tools::monotonicSeconds();
    // lastShown_ starts at -1e9, so the first call always draws.
    if (now - lastShown_ < (terminal_ ? kTerminalStatusSeconds : kPlainStatusSeconds)) return;
    lastShown_ = now;
    char text[96];
    // A negative row is reported while no song is being heard.
    if (heard.row < 0) {
      std::snprintf(text, sizeof text, "waiting for a song that compiles");
    } else {
      std::snprintf(text, sizeof text, "row %d of %u, version %u", heard.row, rows, heard.song);
    }
    if (terminal_) {
      // The \r returns to the line start, and %-48s pads with spaces so a shorter text fully
      // covers a longer one.
      std::fprintf(stderr, "\r%-48s", text);
    } else {
      std::fprintf(stderr, "%s\n", text);
    }
    // Only a terminal line is left open; in plain mode the newline already ended it.
    shown_ = terminal_;
  }

  void message(const std::string& text) {
    // The pending status text is blanked first, so the message does not share its line.
    if (shown_) std::fprintf(stderr, "\r%-48s\r", "");
    std::fprintf(stderr, "ruvo-song: %s\n", text.c_str());
    shown_ = false;
    // The throttle is reset, so the status is redrawn on the very next show after a message.
    lastShown_ = -1e9;
  }

  void finish() {
    // The open status line is ended, so later output starts on a fresh line.
    if (shown_) std::fprintf(stderr, "\n");
  }

 private:
  bool terminal_;
  bool shown_ = false;
  double lastShown_ = -1e9;
};

}  // namespace

// Every argument is scanned, so --watch is found in any position, including after a flag's value.
bool wantsWatch(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--watch") == 0) return true;
  }
  return false;
}

int runWatchPlay(int argc, char** argv) {
  WatchArguments arguments;
  std::string error;
  if (!parseWatchArguments(argc, argv, arguments, error)) return fail(error);
  SourceWatch watch;
  if (!watch.open(arguments.options.source, error)) return fail(error);
  std::unique_ptr<AudioRing> ring(openDeviceRing());
  if (!ring) return fail("no audio device to play on (ruvo-song render writes a WAV instead)");

  LivePlayback playback(*ring, standardDeviceFactory());
  WatchSession session(playback, arguments.options);
  StatusLine status;
  std::string message;
  // The first compile runs before the device starts. If it fails, its message is shown and the
  // command continues, waiting for a save.
  session.reload(message);
  status.message(message);
  catchStopSignals();
  if (!playback.start()) return fail("the audio device cannot start");

  // With seconds at -1 the end time lies in the past, but the seconds < 0 test keeps the loop
  // running until a signal.
  const double end = tools::monotonicSeconds() + arguments.seconds;
  while (!gStopRequested && (arguments.seconds < 0.0 || tools::monotonicSeconds() < end)) {
    // waitForSave both waits and drains the events; true means at least one save since the last
    // pass.
    if (watch.waitForSave(kPollMilliseconds)) {
      session.reload(message);
      status.message(message);
    }
    // fill runs on every pass, saved or not, so the ring stays topped up from this one thread.
    playback.fill();
    status.show(playback.heard(), playback.rowCount());
  }
  // Playback stops before the status line is closed, so no update follows the final newline.
  playback.stop();
  status.finish();
  if (gStopRequested) std::fprintf(stderr, "ruvo-song: stopped\n");
  return 0;
}

}  // namespace ruvo::song_tool
