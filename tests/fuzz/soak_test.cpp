// The soak: the embedded song rendered five times in one process, each time from a fresh load as
// a tool would make it. Every render must give the same samples, and once the first render has
// set up what a render needs, the process's resident memory must not grow with the next ones.
#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "devices/standard_devices.h"
#include "music/offline.h"
#include "music/song.h"
#include "runtime/heap.h"
#include "runtime/random.h"
#include "song/song_data.h"

#if defined(__SANITIZE_ADDRESS__)
#define RUVO_SOAK_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RUVO_SOAK_UNDER_ASAN 1
#endif
#endif

namespace ruvo {
namespace {

#ifdef RUVO_SOAK_UNDER_ASAN
// AddressSanitizer keeps freed memory in quarantine, so resident memory says nothing there, and
// its debug build renders too slowly for the whole song: it checks the first seconds for sameness.
constexpr bool kMeasureMemory = false;
constexpr uint32_t kMostFrames = 3 * kSampleRate;
#else
constexpr bool kMeasureMemory = true;
constexpr uint32_t kMostFrames = 0xFFFFFFFFu;
#endif

long residentKilobytes() {
  long pages = 0, resident = 0;
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return -1;
  const bool read = std::fscanf(statm, "%ld %ld", &pages, &resident) == 2;
  std::fclose(statm);
  return read ? resident * (sysconf(_SC_PAGESIZE) / 1024) : -1;
}

uint32_t songFrames() {
  Song song;
  SongError error;
  EXPECT_TRUE(parseSong(kSongBytes, kSongSize, standardDeviceFactory(), song, error))
      << error.message;
  const uint64_t frames = static_cast<uint64_t>(song.rowTotal) * song.samplesPerRow;
  releaseSong(song);
  return static_cast<uint32_t>(frames < kMostFrames ? frames : kMostFrames);
}

// FNV-1a over the samples: a render is compared by this and its first second in full.
struct Render {
  uint64_t hash = 1469598103934665603ull;
  std::vector<int16_t> firstSecond;
  long residentAtEnd = 0;  // with the song still loaded
};

Render renderOnce(uint32_t frames) {
  setRandomSeed(1);  // as in a fresh process
  HeapArena songLifetime;
  OfflineRenderer renderer;
  SongError error;
  Render result;
  if (!renderer.load(kSongBytes, kSongSize, standardDeviceFactory(), error)) {
    ADD_FAILURE() << error.message;
    return result;
  }
  std::vector<int16_t> chunk(2 * static_cast<size_t>(kSampleRate));
  for (uint32_t done = 0; done < frames;) {
    const uint32_t count =
        frames - done < static_cast<uint32_t>(kSampleRate) ? frames - done : kSampleRate;
    renderer.render(chunk.data(), count);
    if (done == 0) result.firstSecond.assign(chunk.begin(), chunk.begin() + 2 * count);
    for (uint32_t i = 0; i < 2 * count; ++i) {
      result.hash = (result.hash ^ static_cast<uint16_t>(chunk[i])) * 1099511628211ull;
    }
    done += count;
  }
  result.residentAtEnd = residentKilobytes();
  return result;
}

TEST(Soak, EmbeddedSongRendersTheSameFiveTimesWithoutGrowing) {
  // glibc raises its mmap threshold the first time a large block is freed, after which freed
  // blocks stay resident in its heap: the second render then shows about 9 MB more than the first
  // and stays there. A fixed threshold keeps resident memory a measure of what the program holds.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  const uint32_t frames = songFrames();
  const Render first = renderOnce(frames);
  ASSERT_GT(first.firstSecond.size(), 0u);
  for (int round = 2; round <= 5; ++round) {
    SCOPED_TRACE(round);
    const Render again = renderOnce(frames);
    EXPECT_EQ(again.firstSecond, first.firstSecond);
    EXPECT_EQ(again.hash, first.hash);
    std::printf("render %d: resident %ld KiB at its end (the first: %ld KiB)\n", round,
                again.residentAtEnd, first.residentAtEnd);
    // A little slack for the C library's own bookkeeping; one song's devices and buffers are
    // over twenty megabytes, so a render that kept the previous one's would show at once.
    if (kMeasureMemory) {
      EXPECT_LE(again.residentAtEnd, first.residentAtEnd + 1024);
    }
  }
}

}  // namespace
}  // namespace ruvo
