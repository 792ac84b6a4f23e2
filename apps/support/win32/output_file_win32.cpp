// OutputFile on Windows: the temporary is created with CREATE_NEW (never an existing name) beside
// the target and moved onto it with MoveFileEx once complete. A console interrupt (Ctrl-C, Ctrl-
// Break, closing the console) removes the registered temporaries before the process ends.
#include <windows.h>
// After windows.h.
#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "apps/support/output_file.h"

namespace ruvo::tools {
namespace {

// At most 16 temporaries can be registered at once. When registerTemporary finds no free slot it
// returns -1, and that temporary is not removed on an interrupt.
constexpr int kSlots = 16;
constexpr size_t kPathBytes = MAX_PATH * 4;
// These are fixed static arrays, so the console handler, which Windows runs on its own thread,
// reads them without allocating. A claimed slot is taken; a ready slot has its whole path copied.
char gTemporaryPaths[kSlots][kPathBytes];
std::atomic<bool> gSlotClaimed[kSlots];
std::atomic<bool> gSlotReady[kSlots];
std::atomic<bool> gHandlerInstalled{false};
std::atomic<bool> gInterrupted{false};

// Only ready slots are deleted, so a path still being copied is never used.
BOOL WINAPI onConsoleEvent(DWORD) {
  gInterrupted = true;
  for (int i = 0; i < kSlots; ++i) {
    if (gSlotReady[i].load()) DeleteFileA(gTemporaryPaths[i]);
  }
  // Returning FALSE passes the event on to the next handler.
  return FALSE;  // the default handler then ends the process
}

int registerTemporary(const std::string& path) {
  if (path.size() >= kPathBytes) return -1;
  for (int i = 0; i < kSlots; ++i) {
    bool expected = false;
    // The atomic claim stops two threads from taking the same slot.
    if (!gSlotClaimed[i].compare_exchange_strong(expected, true)) continue;
    std::memcpy(gTemporaryPaths[i], path.c_str(), path.size() + 1);
    // Ready is set only after the copy, so the handler always sees a complete string.
    gSlotReady[i].store(true);
    return i;
  }
  return -1;
}

void unregisterTemporary(int slot) {
  if (slot < 0) return;
  // Ready is cleared before the claim is released, so the handler stops reading the slot before it
  // can be reused.
  gSlotReady[slot].store(false);
  gSlotClaimed[slot].store(false);
}

// Must be called right after the failing call, because it reads GetLastError. System messages end
// with CR/LF, which are stripped here.
std::string reason(const char* what, const std::string& path) {
  char text[256] = {};
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                 GetLastError(), 0, text, sizeof text, nullptr);
  std::string message = text;
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
  return std::string(what) + " " + path + ": " + message;
}

}  // namespace

void installInterruptCleanup() {
  // The exchange makes sure the handler is installed only once per process.
  if (!gHandlerInstalled.exchange(true)) SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

bool interruptRequested() { return gInterrupted.load(); }

OutputFile::~OutputFile() { Abandon(); }

bool OutputFile::Open(const std::string& target, std::string& error, const OutputOptions& options) {
  // Any earlier temporary is dropped first, so reopening the same object does not leave it behind.
  Abandon();
  installInterruptCleanup();
  target_ = target;
  const DWORD attributes = GetFileAttributesA(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    error = "cannot write " + target + ": it is a folder";
    return false;
  }
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) &&
      !options.replaceReadOnly) {
    error = "cannot write " + target + ": the file is read-only (--force replaces it)";
    return false;
  }
  HANDLE handle = INVALID_HANDLE_VALUE;
  std::string candidate;
  // Candidate names look like target.PID-N.partial, for example out.wav.1234-0.partial. Only an
  // existing name leads to another attempt, up to 100 in all.
  for (unsigned attempt = 0; attempt < 100 && handle == INVALID_HANDLE_VALUE; ++attempt) {
    candidate = target + "." + std::to_string(GetCurrentProcessId()) + "-" +
                std::to_string(attempt) + ".partial";
    handle = CreateFileA(candidate.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
    // Breaking here keeps the failure's error code for reason() below.
    if (handle == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (handle == INVALID_HANDLE_VALUE) {
    error = reason("cannot write", target);
    return false;
  }
  temporary_ = candidate;
  slot_ = registerTemporary(temporary_);
  // Ownership passes from the handle to the descriptor and then to the stream. Which of them gets
  // closed on failure depends on how far this got.
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY | _O_WRONLY);
  stream_ = fd >= 0 ? _fdopen(fd, "wb") : nullptr;
  if (stream_ == nullptr) {
    error = "cannot write " + target + ": no stream for the temporary";
    if (fd >= 0)
      _close(fd);
    else
      CloseHandle(handle);
    // stream_ is null at this point, so Abandon only unregisters and deletes the temporary.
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
  // A zero size writes nothing and succeeds.
  if (size != 0 && std::fwrite(bytes, 1, size, stream_) != size) {
    error = "cannot write " + target_ + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

// Only regular files are written on Windows, and they can always seek.
bool OutputFile::Seekable() const { return stream_ != nullptr; }

std::string OutputFile::WriteError() const {
  return "cannot write " + target_ + ": " + std::strerror(writeErrno_);
}

bool OutputFile::Commit(std::string& error) {
  if (stream_ == nullptr) {
    error = "cannot write " + target_ + ": not open";
    return false;
  }
  // _commit pushes the data to disk before the rename. The stream is closed even when the flush
  // fails, so it is never leaked.
  const bool flushed = std::fflush(stream_) == 0 && _commit(_fileno(stream_)) == 0;
  const bool closed = std::fclose(stream_) == 0;
  stream_ = nullptr;
  // On failure the temporary is deleted and the target is left untouched.
  if (!flushed || !closed) {
    error = "cannot write " + target_;
    Abandon();
    return false;
  }
  // A read-only target refuses MoveFileEx; it got here only with --force.
  SetFileAttributesA(target_.c_str(), FILE_ATTRIBUTE_NORMAL);
  // MOVEFILE_REPLACE_EXISTING lets the rename replace the target. MOVEFILE_WRITE_THROUGH makes the
  // call return only once the move is flushed.
  if (!MoveFileExA(temporary_.c_str(), target_.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    error = reason("cannot write", target_);
    Abandon();
    return false;
  }
  // The temporary name no longer exists. Releasing the slot and clearing temporary_ means the
  // destructor's Abandon deletes nothing.
  unregisterTemporary(slot_);
  slot_ = -1;
  temporary_.clear();
  return true;
}

// Each step checks its own state, so repeated calls and calls on a closed file do nothing more.
void OutputFile::Abandon() {
  if (stream_ != nullptr) {
    std::fclose(stream_);
    stream_ = nullptr;
  }
  if (!temporary_.empty()) {
    unregisterTemporary(slot_);
    DeleteFileA(temporary_.c_str());
    temporary_.clear();
  }
  slot_ = -1;
}

namespace {

// The volume and file index of an existing file: the same pair is the same file, by any name.
bool fileIdentity(const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
  // Access 0 together with FILE_FLAG_BACKUP_SEMANTICS opens only for attributes, and it also opens
  // folders. Full sharing keeps other open handles from blocking the query.
  HANDLE handle =
      CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool known = GetFileInformationByHandle(handle, &info) != 0;
  CloseHandle(handle);
  return known;
}

}  // namespace

bool differsFromInput(const std::string& input, const std::string& output, std::string& error) {
  BY_HANDLE_FILE_INFORMATION in{}, out{};
  // A path that cannot be identified, such as an output that does not exist yet, counts as
  // different.
  if (!fileIdentity(input, in) || !fileIdentity(output, out)) return true;
  // The same volume serial and 64-bit file index mean the same file, even through another path or
  // a hard link.
  if (in.dwVolumeSerialNumber != out.dwVolumeSerialNumber ||
      in.nFileIndexHigh != out.nFileIndexHigh || in.nFileIndexLow != out.nFileIndexLow) {
    return true;
  }
  error = "cannot write " + output + ": it is the input " + input;
  return false;
}

}  // namespace ruvo::tools
