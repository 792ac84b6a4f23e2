#include "apps/ruvo-capture/video/capture_pipeline.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace ruvo::capture {

namespace {

// Pictures in flight: one being encoded while the next is drawn and read.
constexpr int kPictureBuffers = 2;
// Every so many frames the picture is read twice; the second read, of a finished picture, is
// pure copying and tells readback from waiting for the GPU.
constexpr uint32_t kReadbackSampleInterval = 16;

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The encoding thread: takes pictures and sound in the order they were handed over, so that
// every picture keeps its place, and gives picture buffers back once they are encoded.
class EncoderThread {
 public:
  EncoderThread(VideoWriter& writer, size_t pictureBytes, int32_t rowBytes)
      : writer_(writer), rowBytes_(rowBytes) {
    for (int i = 0; i < kPictureBuffers; ++i) {
      buffers_.emplace_back(pictureBytes);
      free_.push_back(buffers_.back().data());
    }
    thread_ = std::thread([this] { Run(); });
  }
  ~EncoderThread() {
    std::string ignored;
    Close(ignored);
  }

  // A buffer to read the next picture into; waits while both are taken. Null once encoding failed.
  uint8_t* AcquirePicture() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return failed_ || !free_.empty(); });
    if (failed_) return nullptr;
    uint8_t* buffer = free_.front();
    free_.pop_front();
    return buffer;
  }
  void SubmitPicture(uint8_t* buffer) { Push({buffer, {}}); }
  void SubmitSound(const int16_t* samples, uint32_t frames) {
    if (frames > 0) Push({nullptr, std::vector<int16_t>(samples, samples + frames * 2)});
  }
  // Encodes what is queued, ends the thread and finishes the file.
  bool Close(std::string& error) {
    if (thread_.joinable()) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
      }
      changed_.notify_all();
      thread_.join();
      if (!failed_ && !writer_.Finish(error_)) failed_ = true;
    }
    if (failed_) error = error_;
    return !failed_;
  }
  bool Failed() {
    std::lock_guard<std::mutex> lock(mutex_);
    return failed_;
  }

 private:
  struct Job {
    uint8_t* picture;
    std::vector<int16_t> sound;
  };

  void Push(Job job) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      jobs_.push_back(std::move(job));
    }
    changed_.notify_all();
  }

  void Run() {
    for (;;) {
      Job job;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return closing_ || !jobs_.empty(); });
        if (jobs_.empty() || failed_) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      std::string error;
      const bool ok = job.picture
                          ? writer_.AddPicture(job.picture, rowBytes_, error)
                          : writer_.AddSound(job.sound.data(),
                                             static_cast<uint32_t>(job.sound.size() / 2), error);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (job.picture) free_.push_back(job.picture);
        if (!ok) {
          failed_ = true;
          error_ = error;
        }
      }
      changed_.notify_all();
      if (!ok) return;
    }
  }

  VideoWriter& writer_;
  int32_t rowBytes_;
  std::vector<std::vector<uint8_t>> buffers_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<uint8_t*> free_;
  std::deque<Job> jobs_;
  bool closing_ = false;
  bool failed_ = false;
  std::string error_;
  std::thread thread_;
};

// Hands over the part of what the engine just wrote that belongs to the span.
void submitSound(EncoderThread& encoder, const WrittenSound& written, const CaptureSpan& span) {
  const uint64_t first = std::max(written.firstFrame, span.FirstSoundFrame());
  const uint64_t end = std::min(written.firstFrame + written.frames, span.EndSoundFrame());
  if (end <= first) return;
  encoder.SubmitSound(written.samples + (first - written.firstFrame) * 2,
                      static_cast<uint32_t>(end - first));
}

}  // namespace

uint32_t CaptureSpan::FrameCount() const {
  if (toMs <= fromMs || fps == 0) return 0;
  // The first n with n * 1000 / fps >= toMs - fromMs, i.e. ceil((to - from) * fps / 1000).
  return static_cast<uint32_t>((uint64_t{toMs - fromMs} * fps + 999) / 1000);
}

uint32_t CaptureSpan::FrameTime(uint32_t frame) const {
  return fromMs + static_cast<uint32_t>(uint64_t{frame} * 1000 / fps);
}

bool captureShow(FrameSource& source, SteppedPlayback& music, VideoWriter& writer,
                 const CaptureSpan& span, const CaptureProgress& progress, CaptureTimings& timings,
                 std::string& error) {
  const auto captureStart = Clock::now();
  const int32_t rowBytes = source.Width() * 4;
  const size_t pictureBytes = static_cast<size_t>(rowBytes) * source.Height();
  EncoderThread encoder(writer, pictureBytes, rowBytes);
  std::vector<uint8_t> spare(pictureBytes);
  double copySeconds = 0.0;
  uint32_t copies = 0;
  const uint32_t frameCount = span.FrameCount();
  for (uint32_t frame = 0; frame < frameCount; ++frame) {
    const uint32_t ms = span.FrameTime(frame);
    auto start = Clock::now();
    const MusicTime time = music.advanceTo(ms);
    submitSound(encoder, music.lastWritten(), span);
    timings.music += secondsSince(start);
    if (time.milliseconds != ms) {
      error = "internal error: the music clock read " + std::to_string(time.milliseconds) +
              " ms for the frame at " + std::to_string(ms) + " ms";
      return false;
    }

    start = Clock::now();
    source.Draw(time.milliseconds);
    timings.drawing += secondsSince(start);
    start = Clock::now();
    uint8_t* picture = encoder.AcquirePicture();
    timings.encoderWait += secondsSince(start);
    if (!picture) break;  // the encoder's error is reported by Close
    start = Clock::now();
    if (!source.Read(picture)) {
      error = "cannot read the frame at " + std::to_string(ms) + " ms back from the GPU";
      return false;
    }
    timings.drawing += secondsSince(start);
    if (frame % kReadbackSampleInterval == 0) {
      start = Clock::now();
      source.Read(spare.data());
      copySeconds += secondsSince(start);
      ++copies;
    }
    encoder.SubmitPicture(picture);
    ++timings.frames;
    if (progress) progress(frame + 1);
  }
  if (!encoder.Failed()) {
    // The engine writes two seconds ahead of the clock, so the sound up to the span's end is
    // normally there already; this makes sure of it for any span.
    const auto start = Clock::now();
    uint32_t ms = span.toMs;
    while (music.framesWritten() < span.EndSoundFrame()) {
      music.advanceTo(ms);
      submitSound(encoder, music.lastWritten(), span);
      ms += 1000;
    }
    timings.music += secondsSince(start);
  }
  const bool finished = encoder.Close(error);
  timings.encode = writer.Timings();
  timings.wall = secondsSince(captureStart);
  // Every read waited for the GPU and then copied; the spare reads tell the two apart.
  if (copies > 0) {
    timings.readback = std::min(timings.drawing, copySeconds / copies * timings.frames);
    timings.drawing -= timings.readback;
  }
  return finished;
}

}  // namespace ruvo::capture
