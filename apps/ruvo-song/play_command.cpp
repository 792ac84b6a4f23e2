// ruvo-song play FILE [--seconds S]: the song through the audio device, exactly as the show plays
// it (the output thread, the two-second ring and the music clock), with a progress line. Ctrl-C
// stops it.
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "apps/ruvo-song/play_watch.h"
#include "apps/support/progress_line.h"
#include "commands.h"
#include "devices/standard_devices.h"
#include "music/engine.h"

namespace ruvo::song_tool {

namespace {

// Upper bound for --seconds and for a song's own length, so a song with an enormous row count
// plays for at most an hour.
constexpr double kMostSeconds = 3600.0;
// How often the main thread wakes to read the music clock and redraw the progress line; the audio
// runs on the engine's thread, so this only sets how soon a stop or the end is noticed.
constexpr auto kPollInterval = std::chrono::milliseconds(50);

// Written by the signal handler and read by the polling loop in runPlay; volatile sig_atomic_t
// makes a write from a handler and a read in the loop well defined.
volatile sig_atomic_t gStopRequested = 0;

void onStopSignal(int) { gStopRequested = 1; }

// A signal the process was started with ignored (nohup, a background job) stays ignored.
void catchStopSignals() {
  tools::catchSignalUnlessIgnored(SIGINT, onStopSignal);
  tools::catchSignalUnlessIgnored(SIGTERM, onStopSignal);
}

constexpr const char* kUsage = "usage: ruvo-song play FILE [--seconds S]";

// Exactly one positional path is accepted. When --seconds is absent, seconds stays -1, which
// runPlay reads as the song's own length. parseDecimal bounds it to 0..3600, and the extra test
// rejects exactly 0.
bool parseArguments(int argc, char** argv, const char*& path, double& seconds, std::string& error) {
  tools::Arguments arguments;
  if (!tools::splitArguments(argc, argv, {{"--seconds", true}}, arguments, error)) {
    error += std::string("; ") + kUsage;
    return false;
  }
  if (arguments.positional.size() != 1) {
    error = kUsage;
    return false;
  }
  path = arguments.positional[0];
  seconds = -1.0;
  if (const char* text = arguments.Value("--seconds")) {
    if (!tools::parseDecimal(text, 0.0, kMostSeconds, seconds) || seconds <= 0.0) {
      error = "--seconds must be more than 0 and at most 3600";
      return false;
    }
  }
  return true;
}

// The song's length at its header tempo, as `render` takes it.
double songSeconds(const Song& song) {
  // Frames are rows times samplesPerRow, with the product taken in double. For example, 512 rows
  // of 5512 samples are 2822144 frames, which is 64 s at 44100 Hz.
  const double seconds = static_cast<double>(song.rowTotal) * song.samplesPerRow / kSampleRate;
  return seconds < kMostSeconds ? seconds : kMostSeconds;
}

int runPlay(int argc, char** argv) {
  // A --watch in any position hands the whole command line to the watch mode before this parser
  // sees flags it does not know.
  if (wantsWatch(argc, argv)) return runWatchPlay(argc, argv);
  const char* path = nullptr;
  double seconds = -1.0;
  std::string error;
  if (!parseArguments(argc, argv, path, seconds, error)) return usage(error);
  std::vector<uint8_t> bytes;
  if (!readFile(path, bytes, kMostSongBytes, error)) return fail(error);

  // The ring and the clock are declared before the engine, so the engine is destroyed first and
  // never outlives what attach gave it.
  std::unique_ptr<AudioRing> ring(openDeviceRing());
  if (!ring) return fail("no audio device to play on (ruvo-song render writes a WAV instead)");
  MonotonicClock clock;
  MusicEngine engine;
  engine.attach(ring.get(), &clock);
  SongError songError;
  // The size narrows to uint32_t; readFile has already capped it at kMostSongBytes.
  if (!engine.load(bytes.data(), static_cast<uint32_t>(bytes.size()), standardDeviceFactory(),
                   songError)) {
    return fail(std::string(path) + ": " + songError.message);
  }
  // A negative value means no --seconds was given. A song with zero rows then gives 0, and the
  // next line asks for an explicit length.
  if (seconds <= 0.0) seconds = songSeconds(engine.song());
  if (seconds <= 0.0) return fail("nothing to play: the song has no rows; give --seconds");

  // The handlers are installed only after the song loaded, so a Ctrl-C before this point ends the
  // process in the usual way.
  catchStopSignals();
  if (!engine.startThread()) return fail("the audio thread cannot start");
  tools::ProgressLine progress = tools::ProgressLine::ForStream(stderr, "s");
  double heard = 0.0;
  // The loop has three exits: the heard time reaches the target, a signal arrives, or the engine's
  // stop flag leaves kStopRun on its own.
  while (heard < seconds && !gStopRequested && engine.stopFlag() == kStopRun) {
    std::this_thread::sleep_for(kPollInterval);
    // Progress is taken from the engine's music clock, not from wall time. It is clamped to the
    // target, so the bar never passes 100%.
    heard = engine.musicClock().milliseconds / 1000.0;
    progress.Update(heard < seconds ? heard : seconds, seconds);
  }
  // The thread stops before Finish, so the last line shows where playback really ended.
  engine.stopThread();
  progress.Finish(heard < seconds ? heard : seconds, seconds);
  if (gStopRequested) std::fprintf(stderr, "ruvo-song: stopped\n");
  // A stop by signal also exits with 0.
  return 0;
}

// This object is constructed during static initialisation. Its usage text covers both modes, since
// runPlay forwards --watch to runWatchPlay.
const SongCommandRegistration registration({
    "play",
    "FILE [--seconds S] | --watch SOURCE [--from-row N] [--loop A-B] [--seconds S]",
    "play through the audio device as the show does (two seconds of ring first) with a progress "
    "line; with --watch, compile a song source and play every saved version from the row heard; "
    "Ctrl-C stops",
    runPlay,
});

}  // namespace

}  // namespace ruvo::song_tool
