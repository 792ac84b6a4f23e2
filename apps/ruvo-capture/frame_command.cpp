// ruvo-capture frame and sheet: frames of the show rendered headless through the show's own
// pipeline.
//
//   frame MS OUT.png [--size WxH] [--plain]
//                                   the frame the show draws when the music clock reads MS ms, at
//                                   a back buffer of WxH (default 640 x 360, letterbox bars
//                                   included); the same call always gives the same bytes
//                                   (LP_NUM_THREADS, when set, overrides the one rasteriser
//                                   thread that guarantees it). --plain draws it without the
//                                   cheaper paths (FramePathOptions), which must not change a byte
//   sheet OUT.png [--size WxH] [--jobs N] [--force]
//                                   a contact sheet: twelve frames across the 30 s in a 4 x 3 grid,
//                                   each labelled with its time (default 480 x 270 per frame),
//                                   drawn by N worker processes (default one per processor; the
//                                   sheet is the same bytes for any N)
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "apps/ruvo-capture/commands.h"
#include "apps/ruvo-capture/frame_workers.h"
#include "apps/ruvo-capture/png_writer.h"
#include "apps/support/progress_line.h"
#include "show/headless_show.h"

namespace ruvo::capture {
namespace {

struct FrameSize {
  uint32_t width, height;
};

constexpr uint32_t kMinSide = 8;  // the smallest size still has an eighth-size blur level
constexpr uint32_t kMaxSide = 8192;

// The options frame and sheet share: --size WxH and --force (with --jobs N for sheet and --plain
// for frame).
bool readOptions(int argc, char** argv, size_t positionalCount, const char* usage,
                 tools::Arguments& arguments, FrameSize& size, int& exitCode,
                 bool takesJobs = false) {
  std::string error;
  const bool split =
      takesJobs ? tools::splitArguments(argc, argv,
                                        {{"--size", true}, {"--force", false}, {"--jobs", true}},
                                        arguments, error)
                : tools::splitArguments(argc, argv,
                                        {{"--size", true}, {"--force", false}, {"--plain", false}},
                                        arguments, error);
  if (!split) {
    exitCode = usageFailure(error + "; " + usage);
    return false;
  }
  const char* sizeText = arguments.Value("--size");
  if (sizeText && !tools::parseSize(sizeText, kMinSide, kMaxSide, size.width, size.height)) {
    exitCode = usageFailure("bad size '" + std::string(sizeText) + "': give WxH, each side " +
                            std::to_string(kMinSide) + " to " + std::to_string(kMaxSide));
    return false;
  }
  if (arguments.positional.size() != positionalCount) {
    exitCode = usageFailure(usage);
    return false;
  }
  return true;
}

// The voxelisation lets fragments that meet in one voxel overwrite each other in no set order;
// llvmpipe's rasteriser threads make that order vary from run to run, and with it a few voxels
// and the reflections they light. One rasteriser thread gives every run the same bytes.
#ifdef _WIN32
// Under Wine llvmpipe runs on the host side and reads the environment Wine was started with, so
// the caller sets LP_NUM_THREADS=1 there (scripts/wine-check does); this process cannot.
void useOneRasteriserThread() {}
#else
void useOneRasteriserThread() { setenv("LP_NUM_THREADS", "1", 0); }
#endif

bool createShow(HeadlessShow& show, const FrameSize& size, const FramePathOptions& paths = {}) {
  useOneRasteriserThread();
  if (show.Create(size.width, size.height, {}, paths)) return true;
  std::fprintf(stderr, "ruvo-capture: no headless OpenGL 4.5 context on this machine\n");
  return false;
}

constexpr const char* kFrameUsage =
    "usage: ruvo-capture frame MS OUT.png [--size WxH] [--plain] [--force]";

int runFrame(int argc, char** argv) {
  FrameSize size = {640, 360};
  tools::Arguments arguments;
  int exitCode = 0;
  if (!readOptions(argc, argv, 2, kFrameUsage, arguments, size, exitCode)) return exitCode;
  uint64_t ms = 0;
  if (!tools::parseWholeNumber(arguments.positional[0], 0, 0xFFFFFFFFu, ms))
    return usageFailure(kFrameUsage);
  tools::OutputFile file;
  if (!openOutput(file, arguments.positional[1], arguments.Has("--force"))) return 1;
  FramePathOptions paths;
  if (arguments.Has("--plain")) paths = {false, false};
  HeadlessShow show;
  if (!createShow(show, size, paths)) return 1;
  const std::vector<uint8_t> pixels = show.Render(static_cast<uint32_t>(ms));
  if (pixels.empty()) return 1;
  const auto width = static_cast<int32_t>(size.width);
  return writePng(file, pixels.data(), width, static_cast<int32_t>(size.height), width * 4,
                  PngChannels::Rgb)
             ? 0
             : 1;
}

// ---- contact sheet ----

// The sheet's times: the black first frame, the retro picture and its fade, the camera move with
// the three objects, the first title frame, the title's fade.
constexpr uint32_t kSheetTimes[] = {0,     3000,  6000,  9000,  12500, 15500,
                                    18500, 21500, 23200, 24500, 27000, 28500};
constexpr int kSheetColumns = 4;
constexpr int kLabelHeight = 22;
constexpr int kGlyphScale = 3;

// A 3 x 5 font for the labels: digits, the point and "s". Each row is three bits, left first.
const uint8_t* glyphRows(char c) {
  static const uint8_t digits[10][5] = {
      {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
      {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
  };
  static const uint8_t point[5] = {0, 0, 0, 0, 2};
  static const uint8_t letterS[5] = {0, 3, 6, 1, 6};
  static const uint8_t blank[5] = {0, 0, 0, 0, 0};
  if (c >= '0' && c <= '9') return digits[c - '0'];
  if (c == '.') return point;
  if (c == 's') return letterS;
  return blank;
}

void drawLabel(std::vector<uint8_t>& sheet, int sheetWidth, int left, int top,
               const std::string& text) {
  int x = left;
  for (char c : text) {
    const uint8_t* rows = glyphRows(c);
    for (int row = 0; row < 5; ++row) {
      for (int column = 0; column < 3; ++column) {
        if (!(rows[row] & (4 >> column))) continue;
        for (int dy = 0; dy < kGlyphScale; ++dy) {
          for (int dx = 0; dx < kGlyphScale; ++dx) {
            const size_t at = (static_cast<size_t>(top + row * kGlyphScale + dy) * sheetWidth + x +
                               column * kGlyphScale + dx) *
                              4;
            sheet[at] = sheet[at + 1] = sheet[at + 2] = 255;
          }
        }
      }
    }
    x += 4 * kGlyphScale;
  }
}

std::string timeLabel(uint32_t ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%u.%u s", ms / 1000, (ms % 1000) / 100);
  return text;
}

constexpr const char* kSheetUsage =
    "usage: ruvo-capture sheet OUT.png [--size WxH] [--jobs N] [--force]";
constexpr uint64_t kMostJobs = 64;

int runSheet(int argc, char** argv) {
  FrameSize size = {480, 270};
  tools::Arguments arguments;
  int exitCode = 0;
  if (!readOptions(argc, argv, 1, kSheetUsage, arguments, size, exitCode, true)) return exitCode;
  uint64_t jobs = static_cast<uint64_t>(defaultJobCount());
  const char* jobsText = arguments.Value("--jobs");
  if (jobsText && !tools::parseWholeNumber(jobsText, 1, kMostJobs, jobs)) {
    return usageFailure("bad job count '" + std::string(jobsText) + "': give 1 to " +
                        std::to_string(kMostJobs));
  }
  tools::OutputFile file;
  if (!openOutput(file, arguments.positional[0], arguments.Has("--force"))) return 1;
  FrameWorkers workers;
  std::string error;
  if (!workers.Start(size.width, size.height,
                     std::vector<uint32_t>(std::begin(kSheetTimes), std::end(kSheetTimes)),
                     static_cast<int>(jobs), error)) {
    std::fprintf(stderr, "ruvo-capture: %s\n", error.c_str());
    return 1;
  }
  const int count = static_cast<int>(sizeof kSheetTimes / sizeof kSheetTimes[0]);
  const int rows = (count + kSheetColumns - 1) / kSheetColumns;
  const int cellWidth = static_cast<int>(size.width);
  const int cellHeight = static_cast<int>(size.height) + kLabelHeight;
  const int sheetWidth = cellWidth * kSheetColumns;
  std::vector<uint8_t> sheet(static_cast<size_t>(sheetWidth) * cellHeight * rows * 4, 0);
  for (size_t i = 3; i < sheet.size(); i += 4) sheet[i] = 255;

  tools::ProgressLine progress = tools::ProgressLine::ForStream(stderr, "frames");
  progress.ShowRatePerMinute();
  std::vector<uint8_t> frame(static_cast<size_t>(size.width) * size.height * 4);
  for (int i = 0; i < count; ++i) {
    if (!workers.Next(frame.data(), error)) {
      std::fprintf(stderr, "\nruvo-capture: %s\n", error.c_str());
      return 1;
    }
    const int left = (i % kSheetColumns) * cellWidth;
    const int top = (i / kSheetColumns) * cellHeight;
    for (uint32_t y = 0; y < size.height; ++y) {
      std::memcpy(&sheet[(static_cast<size_t>(top + kLabelHeight + y) * sheetWidth + left) * 4],
                  &frame[static_cast<size_t>(y) * size.width * 4], size.width * 4);
    }
    drawLabel(sheet, sheetWidth, left + 4, top + 3, timeLabel(kSheetTimes[i]));
    progress.Update(i + 1, count);
  }
  progress.Finish(count, count);
  return writePng(file, sheet.data(), sheetWidth, cellHeight * rows, sheetWidth * 4,
                  PngChannels::Rgb)
             ? 0
             : 1;
}

const CaptureCommandRegistration frameRegistration({
    "frame",
    "MS OUT.png [--size WxH] [--plain] [--force]",
    "the frame the show draws at MS ms of music, headless, as PNG (default 640x360); --plain "
    "skips the cheaper drawing paths, which give the same bytes",
    runFrame,
});

const CaptureCommandRegistration sheetRegistration({
    "sheet",
    "OUT.png [--size WxH] [--jobs N] [--force]",
    "a contact sheet of twelve labelled frames across the show (default 480x270 each, one "
    "worker per processor)",
    runSheet,
});

}  // namespace
}  // namespace ruvo::capture
