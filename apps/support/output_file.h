// Files the tools write: written under a unique temporary name beside the target and renamed
// into place only when complete, so a reader never sees half a file and an interrupted run leaves
// nothing behind.
//
// The temporary is created exclusively (it never follows or replaces an existing name, so a
// symbolic link planted beside the target cannot redirect the write), and the rename replaces the
// target's directory entry itself, never a file a link there points to. While a temporary is open
// its name is registered with the interrupt handler: SIGINT, SIGTERM and SIGHUP remove it before
// the process ends with the signal's usual status (a signal the process was started with ignored,
// as under nohup, stays ignored).
//
// The temporary is named "NAME.PID.XXXXXX.partial" (NAME shortened so that the whole stays within
// the 255 bytes a file name may have). A run killed outright (SIGKILL, a power cut) cannot remove
// its temporary; the next run writing the same target removes those whose process is gone.
//
// What the target is decides the rest:
// - missing, a regular file or a symbolic link: replaced as above. A regular file keeps its
//   permission bits (and, when root writes it, its owner); one that is read-only is refused
//   unless the caller allows it (the tools' --force).
// - a device, FIFO or other special file (/dev/null, a named pipe, /dev/stdout on a pipe): written
//   in place, never replaced, and not made seekable.
// - a folder: refused at once.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace ruvo::tools {

struct OutputOptions {
  bool replaceReadOnly = false;  // --force
};

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();  // removes the temporary unless committed
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Checks the target and creates the temporary beside it (or opens a special file in place).
  // False, with a one-line reason naming the path in `error`, when it cannot be written.
  bool Open(const std::string& target, std::string& error, const OutputOptions& options = {});
  std::FILE* Stream() const { return stream_; }
  bool Write(const void* bytes, size_t size, std::string& error);
  // Flushes, closes and renames the temporary onto the target.
  bool Commit(std::string& error);
  // Closes and removes the temporary (the target is left as it was).
  void Abandon();

  // Whether the stream can seek back (false on a pipe or a character device other than
  // /dev/null): formats that rewrite their start need it.
  bool Seekable() const;
  // Whether a write through Stream() failed; WriteError() then says where and why, with the
  // system's reason ("cannot write out.wav: No space left on device").
  bool WriteFailed() const { return writeErrno_ != 0; }
  std::string WriteError() const;

  const std::string& Target() const { return target_; }
  const std::string& TemporaryPath() const { return temporary_; }
  bool InPlace() const { return inPlace_; }

 private:
  bool OpenStream(int fd, std::string& error);
  static ssize_t CookieWrite(void* cookie, const char* bytes, size_t size);
  static int CookieSeek(void* cookie, off64_t* offset, int whence);
  static int CookieClose(void* cookie);

  std::FILE* stream_ = nullptr;
  int fd_ = -1;
  int writeErrno_ = 0;
  bool inPlace_ = false;
  std::string target_;
  std::string temporary_;
  int slot_ = -1;
};

// Writes a whole file through an OutputFile.
bool writeWholeFile(const std::string& target, const void* bytes, size_t size, std::string& error,
                    const OutputOptions& options = {});

// False, with `error` set, when `output` names the same file as `input` (through any link):
// replacing it would destroy the input.
bool differsFromInput(const std::string& input, const std::string& output, std::string& error);

// Installs the handlers that remove registered temporaries on SIGINT, SIGTERM and SIGHUP. Called
// by OutputFile::Open; safe to call more than once. Returns true once a signal has been caught
// (long loops poll it to stop early; the handler then only records it while a stop is pending).
void installInterruptCleanup();
bool interruptRequested();

}  // namespace ruvo::tools
