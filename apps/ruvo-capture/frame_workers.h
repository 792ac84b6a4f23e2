// The show's frames drawn in parallel by worker processes and handed back in order.
//
// Each worker is a child process with a headless show of its own and one rasteriser thread: the
// voxelisation's writes race between rasteriser threads, so one thread per show is what makes a
// frame the same bytes in every run, and processes (not threads in one process) are how each
// show gets its own rasteriser setting. Frame i of the list is drawn by worker i % jobs, in
// list order, and sent back through a pipe; a worker blocks while its pipe is full, so it is at
// most one or two frames ahead of the reader and memory stays bounded. Every frame is drawn by
// a freshly started show after the same earlier frames of its worker, and a frame does not
// depend on the frames drawn before it, so the bytes are the same for any number of jobs.
//
// Workers end with the reader: when it stops reading (the pipe closes), when it dies (they get
// SIGTERM), or on Stop. Where processes cannot be forked (Windows) the frames are drawn in this
// process, one at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ruvo::capture {

// The number of processors online: the default for --jobs.
int defaultJobCount();

class FrameWorkers {
 public:
  FrameWorkers();
  ~FrameWorkers();  // Stop
  FrameWorkers(const FrameWorkers&) = delete;
  FrameWorkers& operator=(const FrameWorkers&) = delete;

  // Starts the workers for frames of `width` x `height` at the clock times `times`. Call before
  // this process makes any GPU context or thread. False with a reason when none can start.
  bool Start(uint32_t width, uint32_t height, const std::vector<uint32_t>& times, int jobs,
             std::string& error);
  // The next frame in list order as RGBA rows, top first (width * height * 4 bytes). False with
  // a reason when its worker stopped or could not draw.
  bool Next(uint8_t* rgba, std::string& error);
  // Ends every worker that still runs and waits for all of them.
  void Stop();

  int Jobs() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace ruvo::capture
