#include "apps/support/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "apps/support/process_guard.h"

namespace ruvo::tools {
namespace {

// Temporaries the signal handler removes. Fixed storage: the handler may only touch memory that
// needs no allocation and no lock.
constexpr int kSlots = 16;
constexpr size_t kPathBytes = 4096;
constexpr const char* kPartialSuffix = ".partial";
constexpr size_t kNameMax = 255;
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

std::string reason(const std::string& path, int code) {
  return "cannot write " + path + ": " + std::strerror(code);
}

std::string reason(const std::string& path) { return reason(path, errno); }

struct TargetName {
  std::string folder;  // "." when the target names none
  std::string base;
};

TargetName splitTarget(const std::string& target) {
  const size_t slash = target.rfind('/');
  if (slash == std::string::npos) return {".", target};
  return {slash == 0 ? "/" : target.substr(0, slash), target.substr(slash + 1)};
}

// The start of the temporary's name: the target's name cut (at a character boundary) so that
// ".PID.XXXXXX.partial" still fits within the longest name the folder allows.
std::string temporaryPrefix(const TargetName& name) {
  const long folderLimit = pathconf(name.folder.c_str(), _PC_NAME_MAX);
  const size_t nameMax =
      folderLimit > 0 && static_cast<size_t>(folderLimit) < kNameMax ? folderLimit : kNameMax;
  const size_t suffix = 1 + std::to_string(getpid()).size() + 7 + std::strlen(kPartialSuffix);
  size_t keep = name.base.size();
  if (keep + suffix > nameMax) {
    keep = nameMax > suffix ? nameMax - suffix : 0;
    while (keep > 0 && (static_cast<unsigned char>(name.base[keep]) & 0xC0) == 0x80) --keep;
  }
  return name.base.substr(0, keep) + ".";
}

bool endsWith(const std::string& text, const char* tail) {
  const size_t n = std::strlen(tail);
  return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

// The pid in "PREFIXPID.XXXXXX.partial", or 0 when `entry` is not such a name.
pid_t temporaryOwner(const std::string& entry, const std::string& prefix) {
  if (entry.compare(0, prefix.size(), prefix) != 0 || !endsWith(entry, kPartialSuffix)) return 0;
  const size_t digitsEnd = entry.size() - std::strlen(kPartialSuffix) - 7;
  if (digitsEnd <= prefix.size() || entry[digitsEnd] != '.') return 0;
  pid_t pid = 0;
  for (size_t i = prefix.size(); i < digitsEnd; ++i) {
    if (entry[i] < '0' || entry[i] > '9' || pid > 100000000) return 0;
    pid = pid * 10 + (entry[i] - '0');
  }
  return pid;
}

// Removes temporaries of this target left by runs that were killed outright: those whose process
// no longer exists, that are regular files and that belong to this user.
void removeStaleTemporaries(const TargetName& name, const std::string& prefix) {
  DIR* folder = opendir(name.folder.c_str());
  if (folder == nullptr) return;
  while (const dirent* entry = readdir(folder)) {
    const pid_t owner = temporaryOwner(entry->d_name, prefix);
    if (owner <= 0 || owner == getpid()) continue;
    if (kill(owner, 0) == 0 || errno != ESRCH) continue;
    const std::string path = name.folder + "/" + entry->d_name;
    struct stat info {};
    if (lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid()) {
      unlink(path.c_str());
    }
  }
  closedir(folder);
}

bool isSpecialFile(const struct stat& info) {
  return !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
}

bool isReadOnly(const std::string& target, const struct stat& info) {
  return (info.st_mode & 0222) == 0 || access(target.c_str(), W_OK) != 0;
}

// The new file takes over what the replaced one had: its permission bits and, when root
// replaces another user's file, its owner.
void keepModeAndOwner(int fd, const struct stat* replaced) {
  if (replaced == nullptr) {
    // mkstemps makes the file private; give it the permissions a plain create would.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    return;
  }
  if (geteuid() == 0 && fchown(fd, replaced->st_uid, replaced->st_gid) != 0) {
    // Best effort: the permissions below still apply.
  }
  fchmod(fd, replaced->st_mode & 0777);
}

}  // namespace

void installInterruptCleanup() {
  if (gHandlersInstalled.exchange(true)) return;
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
    catchSignalUnlessIgnored(signalNumber, onInterrupt);
  }
}

bool interruptRequested() { return gInterrupted != 0; }

OutputFile::~OutputFile() { Abandon(); }

ssize_t OutputFile::CookieWrite(void* cookie, const char* bytes, size_t size) {
  auto* self = static_cast<OutputFile*>(cookie);
  size_t done = 0;
  while (done < size) {
    const ssize_t wrote = write(self->fd_, bytes + done, size - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      self->writeErrno_ = wrote < 0 ? errno : ENOSPC;
      break;
    }
    done += static_cast<size_t>(wrote);
  }
  return static_cast<ssize_t>(done);
}

int OutputFile::CookieSeek(void* cookie, off64_t* offset, int whence) {
  auto* self = static_cast<OutputFile*>(cookie);
  const off64_t at = lseek64(self->fd_, *offset, whence);
  if (at < 0) return -1;
  *offset = at;
  return 0;
}

int OutputFile::CookieClose(void* cookie) {
  auto* self = static_cast<OutputFile*>(cookie);
  const int result = close(self->fd_);
  self->fd_ = -1;
  return result;
}

bool OutputFile::OpenStream(int fd, std::string& error) {
  fd_ = fd;
  writeErrno_ = 0;
  // Through a stream of our own, so that the system's reason for a failed write is kept for the
  // message, whichever library wrote.
  const cookie_io_functions_t functions = {nullptr, CookieWrite, CookieSeek, CookieClose};
  stream_ = fopencookie(this, "wb", functions);
  if (stream_ == nullptr) {
    error = reason(target_);
    close(fd);
    fd_ = -1;
    return false;
  }
  return true;
}

bool OutputFile::Open(const std::string& target, std::string& error, const OutputOptions& options) {
  Abandon();
  installInterruptCleanup();
  target_ = target;
  inPlace_ = false;
  const TargetName name = splitTarget(target);
  struct stat existing {};
  const bool exists = stat(target.c_str(), &existing) == 0;
  // The rename at the end could never replace a folder: say so now, not after all the work.
  if (name.base.empty() || (exists && S_ISDIR(existing.st_mode))) {
    error = reason(target, EISDIR);
    return false;
  }
  if (exists && isSpecialFile(existing)) {
    const int fd = open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
      error = reason(target);
      return false;
    }
    inPlace_ = true;
    return OpenStream(fd, error);
  }
  struct stat entry {};
  const bool replacesFile = lstat(target.c_str(), &entry) == 0 && S_ISREG(entry.st_mode);
  if (replacesFile && !options.replaceReadOnly && isReadOnly(target, entry)) {
    error = "cannot write " + target + ": the file is read-only (--force replaces it)";
    return false;
  }
  const std::string prefix = temporaryPrefix(name);
  removeStaleTemporaries(name, prefix);
  std::string pattern =
      name.folder + "/" + prefix + std::to_string(getpid()) + ".XXXXXX" + kPartialSuffix;
  // mkstemps creates the name with O_CREAT | O_EXCL: an existing file or link is never reused.
  const int fd = mkstemps(pattern.data(), static_cast<int>(std::strlen(kPartialSuffix)));
  if (fd < 0) {
    error = reason(target);
    return false;
  }
  keepModeAndOwner(fd, replacesFile ? &entry : nullptr);
  temporary_ = pattern;
  slot_ = registerTemporary(temporary_);
  if (!OpenStream(fd, error)) {
    Abandon();
    return false;
  }
  return true;
}

bool OutputFile::Seekable() const { return fd_ >= 0 && lseek(fd_, 0, SEEK_CUR) >= 0; }

std::string OutputFile::WriteError() const { return reason(target_, writeErrno_); }

bool OutputFile::Write(const void* bytes, size_t size, std::string& error) {
  if (stream_ == nullptr) {
    error = "cannot write " + target_ + ": not open";
    return false;
  }
  if (size != 0 && std::fwrite(bytes, 1, size, stream_) != size) {
    error = WriteFailed() ? WriteError() : reason(target_);
    return false;
  }
  return true;
}

bool OutputFile::Commit(std::string& error) {
  if (stream_ == nullptr) {
    error = "cannot write " + target_ + ": not open";
    return false;
  }
  errno = 0;
  bool flushed = std::fflush(stream_) == 0 && !std::ferror(stream_);
  // A special file has nothing to make durable (and fsync on a pipe or /dev/null fails).
  if (flushed && !inPlace_) flushed = fsync(fd_) == 0;
  int failure = WriteFailed() ? writeErrno_ : errno;
  const bool closed = std::fclose(stream_) == 0;
  if (flushed && !closed) failure = errno;
  stream_ = nullptr;
  if (!flushed || !closed) {
    error = reason(target_, failure != 0 ? failure : EIO);
    Abandon();
    return false;
  }
  if (!inPlace_ && std::rename(temporary_.c_str(), target_.c_str()) != 0) {
    error = reason(target_);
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

bool differsFromInput(const std::string& input, const std::string& output, std::string& error) {
  struct stat in {
  }, out{};
  if (stat(input.c_str(), &in) != 0 || stat(output.c_str(), &out) != 0) return true;
  if (in.st_dev != out.st_dev || in.st_ino != out.st_ino) return true;
  // A special file (/dev/null twice) is no input to destroy.
  if (!S_ISREG(in.st_mode)) return true;
  error = "cannot write " + output + ": it is the input " + input;
  return false;
}

}  // namespace ruvo::tools
