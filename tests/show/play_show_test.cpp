// The show's run from the assets to the shutdown, on the call recorder with a scripted clock and
// quit request: when the loop ends, and that every way out runs the whole shutdown in order.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "gpu/recorder_context.h"
#include "shell/graphics_device.h"
#include "shell/show_settings.h"
#include "show/run_show.h"

namespace ruvo {
namespace {

const std::vector<std::string> kAllPhases = {
    "assets",        "music started",    "frame loop",       "frame states released",
    "music stopped", "assets destroyed", "device destroyed",
};

struct ScriptedRun {
  uint32_t msPerRead = 1000;  // how far the clock moves between two reads
  int quitAfterFrames = -1;   // -1: never
  std::optional<ShowShader> brokenShader;

  int clockReads = 0;
  int quitChecks = 0;
  int musicStarts = 0, musicStops = 0;
  std::vector<std::string> phases;
  bool deviceGoneAfterRun = false;

  int Play() {
    runInitialisers(initialiserTable, initialiserTable + initialiserCount);
    RecorderContext recorder;
    GraphicsDevice device;
    EXPECT_TRUE(device.CreateForContext(&recorder, 64, 36));
    ShowSettings settings;
    settings.width = 64;
    settings.height = 36;
    ShowHooks hooks;
    hooks.startMusic = [this] { ++musicStarts; };
    hooks.stopMusic = [this] { ++musicStops; };
    hooks.clock = [this] { return MusicTime{msPerRead * static_cast<uint32_t>(clockReads++), 0}; };
    // Checked at the start of every frame: the request arrives after `quitAfterFrames` frames.
    hooks.quitRequested = [this] {
      return quitAfterFrames >= 0 && quitChecks++ >= quitAfterFrames;
    };
    hooks.phaseDone = [this](const char* phase) { phases.push_back(phase); };
    if (brokenShader) {
      hooks.sources = [broken = *brokenShader](ShowShader shader) {
        if (shader == broken) return ShaderSourceText{"float4 broken(", -1};
        return embeddedShaderSource(shader);
      };
    }
    const int frames = PlayShow(device, settings, hooks);
    deviceGoneAfterRun = device.GetContext() == nullptr;
    return frames;
  }
};

TEST(PlayShow, RunsUntilThirtySecondsOfMusicAndDrawsNothingAtTheEnd) {
  ScriptedRun run;
  // Reads 0, 1000, ..., 29000 draw; the read of 30000 ends the loop.
  EXPECT_EQ(run.Play(), 30);
  EXPECT_EQ(run.clockReads, 31);
  EXPECT_EQ(run.phases, kAllPhases);
  EXPECT_EQ(run.musicStarts, 1);
  EXPECT_EQ(run.musicStops, 1);
  EXPECT_TRUE(run.deviceGoneAfterRun);
}

// A quit request is honoured at the start of the next frame, at any point of the show, and the
// shutdown runs in full every time.
TEST(PlayShow, QuitAtAnyFrameRunsTheWholeShutdown) {
  for (int frames : {0, 1, 7, 25, 29}) {
    ScriptedRun run;
    run.quitAfterFrames = frames;
    EXPECT_EQ(run.Play(), frames) << frames;
    EXPECT_EQ(run.clockReads, frames) << "no clock read after the request";
    EXPECT_EQ(run.phases, kAllPhases) << frames;
    EXPECT_EQ(run.musicStops, 1) << frames;
    EXPECT_TRUE(run.deviceGoneAfterRun) << frames;
  }
}

// Without audio time the clock stays at 0: the first frame repeats until the viewer quits.
TEST(PlayShow, ClockStuckAtZeroRepeatsTheFirstFrameUntilQuit) {
  ScriptedRun run;
  run.msPerRead = 0;
  run.quitAfterFrames = 12;
  EXPECT_EQ(run.Play(), 12);
  EXPECT_EQ(run.phases, kAllPhases);
}

TEST(PlayShow, AShaderThatDoesNotCompileDoesNotStopTheShow) {
  for (ShowShader broken : {ShowShader::LitProgram, ShowShader::BlitProgram, ShowShader::FxaaShader,
                            ShowShader::TitleProgram}) {
    const char* name = showShaderSource(broken).name;
    ScriptedRun run;
    run.brokenShader = broken;
    EXPECT_EQ(run.Play(), 30) << name;
    EXPECT_EQ(run.phases, kAllPhases) << name;
  }
}

}  // namespace
}  // namespace ruvo
