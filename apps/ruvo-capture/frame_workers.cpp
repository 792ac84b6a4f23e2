/*
 * Hands the show's frames back in list order, drawn either by forked worker processes or, on
 * Windows, by one headless show in this process. State holds the frame size, the time list, the
 * index `next` of the frame Next returns, and, on POSIX, one pid and one pipe reading end per
 * worker, paired by worker index. Start forks the workers; worker `index` renders times index,
 * index + jobs, … and writes each frame whole to its pipe. Next reads frame i from worker i %
 * jobs, so frames come out in list order. Stop closes the pipes, sends SIGTERM and reaps every
 * child.
 */
#include "apps/ruvo-capture/frame_workers.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "show/headless_show.h"

#ifndef _WIN32
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif
#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace ruvo::capture {

// hardware_concurrency may report 0 when unknown; the max keeps the result at least 1.
int defaultJobCount() { return std::max(1, static_cast<int>(std::thread::hardware_concurrency())); }

struct FrameWorkers::State {
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> times;
  size_t next = 0;
  int jobs = 1;
#ifdef _WIN32
  std::unique_ptr<HeadlessShow> show;
#else
  std::vector<pid_t> pids;
  std::vector<int> pipes;  // the reading ends, one per worker
#endif

  size_t FrameBytes() const { return static_cast<size_t>(width) * height * 4; }
};

FrameWorkers::FrameWorkers() : state_(std::make_unique<State>()) {}
FrameWorkers::~FrameWorkers() { Stop(); }
int FrameWorkers::Jobs() const { return state_->jobs; }

#ifdef _WIN32

bool FrameWorkers::Start(uint32_t width, uint32_t height, const std::vector<uint32_t>& times, int,
                         std::string& error) {
  *state_ = State{width, height, times, 0, 1, std::make_unique<HeadlessShow>()};
  if (state_->show->Create(width, height)) return true;
  error = "no headless Direct3D 11 device on this machine";
  return false;
}

bool FrameWorkers::Next(uint8_t* rgba, std::string& error) {
  State& s = *state_;
  if (!s.show || s.next >= s.times.size()) {
    error = "no frame left to draw";
    return false;
  }
  const std::vector<uint8_t> pixels = s.show->Render(s.times[s.next++]);
  if (pixels.size() != s.FrameBytes()) {
    error = "cannot read a frame back from the GPU";
    return false;
  }
  std::copy(pixels.begin(), pixels.end(), rgba);
  return true;
}

// After this, Next fails because `show` is null.
void FrameWorkers::Stop() { state_->show.reset(); }

#else

namespace {

bool writeAll(int fd, const uint8_t* bytes, size_t size) {
  while (size > 0) {
    const ssize_t written = write(fd, bytes, size);
    // A write of 0 bytes is treated as failure so the loop cannot spin forever.
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

// 1 when everything arrived, 0 at the end of the stream, -1 on an error.
int readAll(int fd, uint8_t* bytes, size_t size) {
  size_t got = 0;
  while (got < size) {
    const ssize_t read_ = read(fd, bytes + got, size - got);
    if (read_ < 0 && errno == EINTR) continue;
    if (read_ < 0) return -1;
    // End of stream before the frame is complete means the worker exited early.
    if (read_ == 0) return 0;
    got += static_cast<size_t>(read_);
  }
  return 1;
}

// The worker's whole life; never returns.
[[noreturn]] void runWorker(int fd, int index, int jobs, uint32_t width, uint32_t height,
                            const std::vector<uint32_t>& times) {
  // The reader's interrupt handling removes its own files; a worker just ends.
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) signal(signalNumber, SIG_DFL);
#ifdef __linux__
  // The worker receives SIGTERM if the reader dies after this point.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
#endif
  // Covers a reader that died before prctl took effect.
  if (getppid() == 1) _exit(1);  // the reader is already gone
  // Overwrites any inherited value, so every worker runs one rasteriser thread.
  setenv("LP_NUM_THREADS", "1", 1);
  HeadlessShow show;
  if (!show.Create(width, height)) {
    std::fprintf(stderr, "ruvo-capture: no headless OpenGL 4.5 context on this machine\n");
    _exit(1);
  }
  const size_t bytes = static_cast<size_t>(width) * height * 4;
  // With jobs 3 and index 1, this worker draws frames 1, 4, 7 and 10.
  for (size_t i = static_cast<size_t>(index); i < times.size(); i += static_cast<size_t>(jobs)) {
    const std::vector<uint8_t> pixels = show.Render(times[i]);
    // _exit skips destructors and atexit handlers copied from the reader.
    if (pixels.size() != bytes || !writeAll(fd, pixels.data(), bytes)) _exit(1);
  }
  close(fd);
  _exit(0);
}

}  // namespace

bool FrameWorkers::Start(uint32_t width, uint32_t height, const std::vector<uint32_t>& times,
                         int jobs, std::string& error) {
  // Ends any workers from an earlier Start before new ones replace them.
  Stop();
  State& s = *state_;
  s.width = width;
  s.height = height;
  s.times = times;
  s.next = 0;
  // No more workers than frames: 64 jobs for 12 times gives 12; an empty list gives 1.
  s.jobs = std::clamp(jobs, 1, std::max(1, static_cast<int>(times.size())));
  std::fflush(nullptr);  // nothing buffered is written twice
  for (int index = 0; index < s.jobs; ++index) {
    int ends[2];
    if (pipe(ends) != 0) {
      error = "cannot make a pipe for a frame worker";
      Stop();
      return false;
    }
    const pid_t pid = fork();
    if (pid == 0) {
      close(ends[0]);
      // A child must not hold earlier workers' reading ends open; otherwise those workers' writes
      // would not fail when the reader closes its ends.
      for (int other : s.pipes) close(other);
      runWorker(ends[1], index, s.jobs, width, height, times);
    }
    // Only the worker holds the writing end, so the reader sees end of stream when that worker
    // exits.
    close(ends[1]);
    if (pid < 0) {
      close(ends[0]);
      error = "cannot start a frame worker";
      Stop();
      return false;
    }
    // Keeps programs started later with exec from inheriting the reading end.
    fcntl(ends[0], F_SETFD, FD_CLOEXEC);
    s.pids.push_back(pid);
    s.pipes.push_back(ends[0]);
  }
  return true;
}

bool FrameWorkers::Next(uint8_t* rgba, std::string& error) {
  State& s = *state_;
  if (s.next >= s.times.size() || s.pipes.empty()) {
    error = "no frame left to draw";
    return false;
  }
  const size_t frame = s.next++;
  // Matches the worker loop's stride: frame 5 with 4 jobs comes from worker 1, reported as worker
  // 2.
  const int worker = static_cast<int>(frame % static_cast<size_t>(s.jobs));
  if (readAll(s.pipes[worker], rgba, s.FrameBytes()) == 1) return true;
  error = "frame worker " + std::to_string(worker + 1) + " stopped before the frame at " +
          std::to_string(s.times[frame]) + " ms";
  return false;
}

void FrameWorkers::Stop() {
  State& s = *state_;
  // A worker still drawing or writing ends at its next write (the pipe is closed) or at once.
  for (int fd : s.pipes) close(fd);
  for (pid_t pid : s.pids) kill(pid, SIGTERM);
  for (pid_t pid : s.pids) {
    // Retries only when a signal interrupts the wait; any other error moves on to the next pid.
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  s.pipes.clear();
  s.pids.clear();
}

#endif

}  // namespace ruvo::capture
