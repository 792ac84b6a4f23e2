// ruvo-capture wav OUT.wav: the soundtrack exactly as the show plays it, 30 s of 44100 Hz stereo.
// The start-up's random draws are made first, in the show's order, so the devices draw from the
// generator where they do in the show.
#include <cstdio>
#include <string>

#include "apps/ruvo-capture/commands.h"
#include "apps/support/progress_line.h"
#include "apps/support/wav_file.h"
#include "devices/standard_devices.h"
#include "music/stepped_playback.h"
#include "show/run_show.h"
#include "show/show_assets.h"
#include "show/show_music.h"

namespace ruvo::capture {
namespace {

constexpr uint32_t kShowMs = 30000;
constexpr uint32_t kStepMs = 1000;
constexpr uint32_t kShowFrames = kShowMs / 1000 * 44100;

// Writes the part of what the engine wrote that falls within the show.
bool appendWithinShow(tools::WavFile& wav, const WrittenSound& written, std::string& error) {
  if (written.firstFrame >= kShowFrames) return true;
  uint64_t frames = written.frames;
  if (written.firstFrame + frames > kShowFrames) frames = kShowFrames - written.firstFrame;
  return wav.Append(written.samples, static_cast<uint32_t>(frames), error);
}

int runWav(int argc, char** argv) {
  constexpr const char* kUsage = "usage: ruvo-capture wav OUT.wav [--force]";
  tools::Arguments arguments;
  std::string error;
  if (!tools::splitArguments(argc, argv, {{"--force", false}}, arguments, error))
    return usageFailure(error + "; " + kUsage);
  if (arguments.positional.size() != 1) return usageFailure(kUsage);
  tools::OutputOptions options;
  options.replaceReadOnly = arguments.Has("--force");
  tools::WavFile wav;
  if (!wav.Open(arguments.positional[0], kShowFrames, error, options)) return failWith(error);

  runInitialisers(initialiserTable, initialiserTable + initialiserCount);
  StartupContent content;
  RetroScreen screen;
  RunStartupDraws(content, screen);

  const SongBytes song = embeddedSong();
  SteppedPlayback music;
  SongError songError;
  if (!music.load(song.data, song.size, standardDeviceFactory(), songError)) {
    return failWith(std::string("the song cannot start: ") + songError.message);
  }
  tools::ProgressLine progress = tools::ProgressLine::ForStream(stderr, "s of sound");
  for (uint32_t ms = 0; music.framesWritten() < kShowFrames; ms += kStepMs) {
    music.advanceTo(ms);
    if (!appendWithinShow(wav, music.lastWritten(), error)) return failWith(error);
    const double done = static_cast<double>(music.framesWritten()) / 44100.0;
    progress.Update(done < kShowMs / 1000.0 ? done : kShowMs / 1000.0, kShowMs / 1000.0);
  }
  progress.Finish(kShowMs / 1000.0, kShowMs / 1000.0);
  screen.FreeBuffers();
  return wav.Commit(error) ? 0 : failWith(error);
}

const CaptureCommandRegistration registration({
    "wav",
    "OUT.wav [--force]",
    "the soundtrack as the show plays it (after the start-up's random draws), 30 s of 44100 Hz "
    "stereo",
    runWav,
});

}  // namespace
}  // namespace ruvo::capture
