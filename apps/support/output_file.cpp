#include "apps/support/output_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace ruvo::tools {
namespace {

// Temporaries the signal handler removes. Fixed storage: the handler may only touch memory that
// needs no allocation and no lock.
constexpr int kSlots = 16;
constexpr size_t kPathBytes = 4096;
char gTemporaryPaths[kSlots][kPathBytes];
std::atomic<bool> gSlotClaimed[kSlots];  // owned by an OutputFile
std::atomic<bool> gSlotReady[kSlots];    // its path is complete and may be removed
std::atomic<bool> gHandlersInstalled{false};
volatile sig_atomic_t gInterrupted = 0;

void removeRegisteredTemporaries() {
  for (int i = 0; i < kSlots; ++i) {
    if (gSlotReady[i].load()) unlink(gTemporaryPaths[i]);
  }
}

void onInterrupt(int signalNumber) {
  gInterrupted = 1;
  removeRegisteredTemporaries();
  // End with the signal's own status, as the default action would.
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);
}

int registerTemporary(const std::string& path) {
  if (path.size() >= kPathBytes) return -1;
  for (int i = 0; i < kSlots; ++i) {
    bool expected = false;
    if (!gSlotClaimed[i].compare_exchange_strong(expected, true)) continue;
    std::memcpy(gTemporaryPaths[i], path.c_str(), path.size() + 1);
    gSlotReady[i].store(true);
    return i;
  }
  return -1;
}

void unregisterTemporary(int slot) {
  if (slot < 0) return;
  gSlotReady[slot].store(false);
  gSlotClaimed[slot].store(false);
}

std::string reason(const char* what, const std::string& path) {
  return std::string(what) + " " + path + ": " + std::strerror(errno);
}

}  // namespace

void installInterruptCleanup() {
  if (gHandlersInstalled.exchange(true)) return;
  struct sigaction action {};
  action.sa_handler = onInterrupt;
  sigemptyset(&action.sa_mask);
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) sigaction(signalNumber, &action, nullptr);
}

bool interruptRequested() { return gInterrupted != 0; }

OutputFile::~OutputFile() { Abandon(); }

bool OutputFile::Open(const std::string& target, std::string& error) {
  Abandon();
  installInterruptCleanup();
  target_ = target;
  // The rename at the end could never replace a folder: say so now, not after all the work.
  struct stat existing {};
  if (stat(target.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) {
    errno = EISDIR;
    error = reason("cannot write", target);
    return false;
  }
  std::string pattern = target + ".XXXXXX.partial";
  // mkstemps creates the name with O_CREAT | O_EXCL: an existing file or link is never reused.
  const int fd = mkstemps(pattern.data(), static_cast<int>(std::strlen(".partial")));
  if (fd < 0) {
    error = reason("cannot write", target);
    return false;
  }
  // mkstemps makes the file private; give it the permissions a plain create would.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  temporary_ = pattern;
  slot_ = registerTemporary(temporary_);
  stream_ = fdopen(fd, "wb");
  if (stream_ == nullptr) {
    error = reason("cannot write", target);
    close(fd);
    Abandon();
    return false;
  }
  return true;
}

bool OutputFile::Write(const void* bytes, size_t size, std::string& error) {
  if (stream_ == nullptr) {
    error = "cannot write " + target_ + ": not open";
    return false;
  }
  if (size != 0 && std::fwrite(bytes, 1, size, stream_) != size) {
    error = reason("cannot write", target_);
    return false;
  }
  return true;
}

bool OutputFile::Commit(std::string& error) {
  if (stream_ == nullptr) {
    error = "cannot write " + target_ + ": not open";
    return false;
  }
  const bool flushed = std::fflush(stream_) == 0 && fsync(fileno(stream_)) == 0;
  const bool closed = std::fclose(stream_) == 0;
  stream_ = nullptr;
  if (!flushed || !closed) {
    error = reason("cannot write", target_);
    Abandon();
    return false;
  }
  if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
    error = reason("cannot write", target_);
    Abandon();
    return false;
  }
  unregisterTemporary(slot_);
  slot_ = -1;
  temporary_.clear();
  return true;
}

void OutputFile::Abandon() {
  if (stream_ != nullptr) {
    std::fclose(stream_);
    stream_ = nullptr;
  }
  if (!temporary_.empty()) {
    unregisterTemporary(slot_);
    unlink(temporary_.c_str());
    temporary_.clear();
  }
  slot_ = -1;
}

bool writeWholeFile(const std::string& target, const void* bytes, size_t size, std::string& error) {
  OutputFile file;
  return file.Open(target, error) && file.Write(bytes, size, error) && file.Commit(error);
}

}  // namespace ruvo::tools
