// ruvo-song render FILE OUT.wav [--seconds S] [--mute N]...: the song through the engine's own
// output path, offline, into a 44100 Hz stereo 16-bit WAV.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "apps/support/progress_line.h"
#include "apps/support/wav_file.h"
#include "commands.h"
#include "devices/standard_devices.h"
#include "music/offline.h"
#include "runtime/printable_text.h"

namespace ruvo::song_tool {

namespace {

// This cap applies both to --seconds and to the length taken from the song's rows.
constexpr double kMostSeconds = 3600.0;
// Each chunk is one second of frames. The buffer holds two int16 samples per frame.
constexpr uint32_t kChunkFrames = 44100;

// muted keeps the --mute indices in the order given; a repeated index simply mutes the same device
// again.
struct RenderArguments {
  const char* songPath = nullptr;
  const char* outputPath = nullptr;
  double seconds = -1.0;  // negative: the song's rowTotal at its header tempo
  std::vector<int32_t> muted;
  bool force = false;
};

constexpr const char* kUsage =
    "usage: ruvo-song render FILE OUT.wav [--seconds S] [--mute N]... [--force]";

// Two checks: the range 0..3600 excluding 0, then at least one whole frame. For example, 0.00001 s
// × 44100 is 0.441 frames, so it is rejected.
bool parseSeconds(const char* text, double& seconds, std::string& error) {
  if (!tools::parseDecimal(text, 0.0, kMostSeconds, seconds) || seconds <= 0.0) {
    error = "--seconds must be a number more than 0 and at most 3600";
    return false;
  }
  if (seconds * kSampleRate < 1.0) {
    error = std::string("--seconds ") + text + " is shorter than one frame (1/44100 s)";
    return false;
  }
  return true;
}

// Each --seconds overwrites the previous one. --mute indices are checked only against 0..254 here;
// the song's real device count is checked after loading.
bool parseArguments(int argc, char** argv, RenderArguments& out, std::string& error) {
  tools::Arguments arguments;
  if (!tools::splitArguments(argc, argv,
                             {{"--seconds", true}, {"--mute", true}, {"--force", false}}, arguments,
                             error)) {
    error += std::string("; ") + kUsage;
    return false;
  }
  for (const auto& [name, value] : arguments.options) {
    if (name == "--seconds" && !parseSeconds(value, out.seconds, error)) return false;
    if (name == "--mute") {
      uint64_t device = 0;
      if (!tools::parseWholeNumber(value, 0, 254, device)) {
        error = "--mute needs a device index";
        return false;
      }
      out.muted.push_back(static_cast<int32_t>(device));
    }
  }
  // Exactly the song and the output path are required, wherever they appear among the flags.
  if (arguments.positional.size() != 2) {
    error = kUsage;
    return false;
  }
  out.songPath = arguments.positional[0];
  out.outputPath = arguments.positional[1];
  out.force = arguments.Has("--force");
  return true;
}

uint32_t framesToRender(const RenderArguments& arguments, const Song& song) {
  // The product is truncated: 1.5 s gives 66150 frames and 0.0001 s gives 4.
  if (arguments.seconds > 0.0) return static_cast<uint32_t>(arguments.seconds * kSampleRate);
  // The product is taken in 64 bits so rowTotal × samplesPerRow cannot wrap before the clamp. The
  // cap of 3600 s is 158760000 frames, which fits in uint32_t.
  uint64_t frames =
      static_cast<uint64_t>(song.rowTotal) * static_cast<uint64_t>(song.samplesPerRow);
  uint64_t most = static_cast<uint64_t>(kMostSeconds * kSampleRate);
  return static_cast<uint32_t>(frames < most ? frames : most);
}

bool renderInto(OfflineRenderer& renderer, tools::WavFile& wav, uint32_t frames,
                std::string& error) {
  // One buffer is reused for every chunk.
  std::vector<int16_t> chunk(static_cast<size_t>(kChunkFrames) * 2);
  tools::ProgressLine progress = tools::ProgressLine::ForStream(stderr, "s of audio");
  const double totalSeconds = frames / double(kSampleRate);
  uint32_t done = 0;
  while (done < frames) {
    // The last chunk is shorter. For example, 100000 frames go as 44100, 44100 and 11800.
    uint32_t count = frames - done < kChunkFrames ? frames - done : kChunkFrames;
    renderer.render(chunk.data(), count);
    // On failure this returns at once; the WavFile is never committed.
    if (!wav.Append(chunk.data(), count, error)) return false;
    done += count;
    progress.Update(done / double(kSampleRate), totalSeconds);
  }
  progress.Finish(done / double(kSampleRate), totalSeconds);
  return true;
}

int runRender(int argc, char** argv) {
  RenderArguments arguments;
  std::string error;
  if (!parseArguments(argc, argv, arguments, error)) return usage(error);
  // This path check happens before any reading or rendering.
  if (!tools::differsFromInput(arguments.songPath, arguments.outputPath, error)) return fail(error);
  std::vector<uint8_t> bytes;
  if (!readFile(arguments.songPath, bytes, kMostSongBytes, error)) return fail(error);
  OfflineRenderer renderer;
  SongError songError;
  if (!renderer.load(bytes.data(), static_cast<uint32_t>(bytes.size()), standardDeviceFactory(),
                     songError)) {
    return fail(std::string(arguments.songPath) + ": " + songError.message);
  }
  const Song& song = renderer.engine().song();
  for (int32_t device : arguments.muted) {
    // Indices can be checked only now, since deviceCount comes from the loaded song. For example,
    // with 4 devices, "--mute 4" is refused and 0 to 3 are allowed.
    if (device >= song.deviceCount) {
      return fail("--mute " + std::to_string(device) + ": the song has devices 0 to " +
                  std::to_string(song.deviceCount - 1));
    }
    // Muting is set on the sequencer before the first frame, so it holds for the whole render.
    renderer.engine().sequencer().setMuted(device, true);
  }
  uint32_t frames = framesToRender(arguments, song);
  // Zero frames can arise only from the song's own length, since parseSeconds guarantees at least
  // one frame.
  if (frames == 0) return fail("nothing to render: the song has no rows; give --seconds");
  tools::WavFile wav;
  tools::OutputOptions options;
  options.replaceReadOnly = arguments.force;
  // The header is sized for all frames up front, so renderInto must deliver exactly that many.
  if (!wav.Open(arguments.outputPath, frames, error, options)) return fail(error);
  std::fprintf(stderr, "rendering %.1f s of audio from %s into %s\n", frames / double(kSampleRate),
               printableText(arguments.songPath).c_str(),
               printableText(arguments.outputPath).c_str());
  // Commit runs only when every chunk was appended. Otherwise fail returns and the uncommitted
  // WavFile goes out of scope.
  if (!renderInto(renderer, wav, frames, error) || !wav.Commit(error)) return fail(error);
  return 0;
}

const SongCommandRegistration registration(
    {"render", "FILE OUT.wav [--seconds S] [--mute N]... [--force]",
     "render to 44100 Hz stereo 16-bit WAV (default length: the song's rows); --mute silences a "
     "device's output",
     runRender});

}  // namespace

}  // namespace ruvo::song_tool
