// Tells when a file was saved, however the editor saves it: written in place and closed, or
// written elsewhere and renamed over it (the folder is watched, not the file, so a file replaced
// by a new one is still followed). Linux inotify.
#pragma once

#include <string>

namespace ruvo::song_tool {

class SourceWatch {
 public:
  // Events this close together are one save (an editor that writes in several steps).
  static constexpr int kSettleMilliseconds = 10;

  SourceWatch() = default;
  ~SourceWatch();
  SourceWatch(const SourceWatch&) = delete;
  SourceWatch& operator=(const SourceWatch&) = delete;

  // Starts watching; false with `error` set when the folder cannot be watched.
  bool open(const std::string& path, std::string& error);
  // Waits up to `timeoutMilliseconds` (0: only looks); true when the file was saved since the
  // last call.
  bool waitForSave(int timeoutMilliseconds);

 private:
  bool readEvents();  // true when one of them is a save of the file

  int descriptor_ = -1;
  std::string name_;
};

}  // namespace ruvo::song_tool
