// ruvo-capture video on Windows: the video files are encoded with FFmpeg's libraries, which the
// Windows build does not have, so the command only says where it exists.
#include <cstdio>

#include "apps/ruvo-capture/commands.h"

namespace ruvo::capture {
namespace {

int runVideo(int, char**) {
  std::fprintf(stderr,
               "ruvo-capture: video is made by the Linux build only (it needs FFmpeg); here, "
               "'frame' draws any single frame of the show\n");
  return 2;
}

const CaptureCommandRegistration registration({
    "video",
    "OUT.mp4 [...]",
    "Linux only: the show as H.264 and AAC in MP4 (this build has no FFmpeg)",
    runVideo,
});

}  // namespace
}  // namespace ruvo::capture
