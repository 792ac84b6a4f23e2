/*
 * This reports saves of one file by watching its folder with inotify. open splits the path into
 * folder and file name and registers close-after-write and moved-in events. waitForSave polls the
 * descriptor, and readEvents drains it, matching names. Further events that keep arriving within
 * kSettleMilliseconds are swallowed, so one save is reported once.
 */
#include "apps/ruvo-song/watch/source_watch.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ruvo::song_tool {

SourceWatch::~SourceWatch() {
  if (descriptor_ >= 0) close(descriptor_);
}

bool SourceWatch::open(const std::string& path, std::string& error) {
  const size_t slash = path.rfind('/');
  // The folder keeps its trailing slash; a bare "a.song" watches ".".
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  name_ = slash == std::string::npos ? path : path.substr(slash + 1);
  descriptor_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (descriptor_ < 0 ||
      inotify_add_watch(descriptor_, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO) < 0) {
    error = "cannot watch " + folder + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

bool SourceWatch::readEvents() {
  alignas(inotify_event) char buffer[4096];
  bool saved = false;
  for (;;) {
    const ssize_t got = read(descriptor_, buffer, sizeof buffer);
    // The descriptor is non-blocking, so a drained queue ends the loop instead of waiting.
    if (got <= 0) return saved;
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      if (event->len > 0 && name_ == event->name) saved = true;
      // Each record is the fixed header plus len bytes of padded name.
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
}

bool SourceWatch::waitForSave(int timeoutMilliseconds) {
  pollfd watched{descriptor_, POLLIN, 0};
  // A timeout, or events only for other files, returns false.
  if (poll(&watched, 1, timeoutMilliseconds) <= 0 || !readEvents()) return false;
  while (poll(&watched, 1, kSettleMilliseconds) > 0) readEvents();
  return true;
}

}  // namespace ruvo::song_tool
