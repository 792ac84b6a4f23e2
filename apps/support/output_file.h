// Files the tools write: written under a unique temporary name beside the target and renamed
// into place only when complete, so a reader never sees half a file and an interrupted run leaves
// nothing behind.
//
// The temporary is created exclusively (it never follows or replaces an existing name, so a
// symbolic link planted beside the target cannot redirect the write), and the rename replaces the
// target's directory entry itself, never a file a link there points to. While a temporary is open
// its name is registered with the interrupt handler: SIGINT, SIGTERM and SIGHUP remove it before
// the process ends with the signal's usual status.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace ruvo::tools {

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();  // removes the temporary unless committed
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates the temporary beside `target`. False, with a one-line reason in `error`, when the
  // folder cannot be written.
  bool Open(const std::string& target, std::string& error);
  std::FILE* Stream() const { return stream_; }
  bool Write(const void* bytes, size_t size, std::string& error);
  // Flushes, closes and renames the temporary onto the target.
  bool Commit(std::string& error);
  // Closes and removes the temporary (the target is left as it was).
  void Abandon();

  const std::string& Target() const { return target_; }
  const std::string& TemporaryPath() const { return temporary_; }

 private:
  std::FILE* stream_ = nullptr;
  std::string target_;
  std::string temporary_;
  int slot_ = -1;
};

// Writes a whole file through an OutputFile.
bool writeWholeFile(const std::string& target, const void* bytes, size_t size, std::string& error);

// Installs the handlers that remove registered temporaries on SIGINT, SIGTERM and SIGHUP. Called
// by OutputFile::Open; safe to call more than once. Returns true once a signal has been caught
// (long loops poll it to stop early; the handler then only records it while a stop is pending).
void installInterruptCleanup();
bool interruptRequested();

}  // namespace ruvo::tools
