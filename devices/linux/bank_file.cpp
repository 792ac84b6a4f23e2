// The sound bank on Linux: a short list of places, read with stdio. Only a regular file counts
// as a bank: a FIFO, device or folder of that name is passed over.
#include "devices/bank_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/heap.h"

namespace ruvo {

namespace {

constexpr int32_t kPathSize = 4096;

bool joinPath(char* out, const char* directory, const char* suffix) {
  if (directory == nullptr || directory[0] == '\0') return false;
  return std::snprintf(out, kPathSize, "%s%s", directory, suffix) < kPathSize;
}

// Opens `path` only when it is a regular file. The open itself must not wait: opening a FIFO
// for reading blocks until a writer comes, and song loading would hang on it.
FILE* openRegularFile(const char* path) {
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    close(fd);
    return nullptr;
  }
  FILE* file = fdopen(fd, "rb");
  if (file == nullptr) close(fd);
  return file;
}

FILE* openBank() {
  char path[kPathSize];
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  bool named = dataHome != nullptr && dataHome[0] != '\0'
                   ? joinPath(path, dataHome, "/ruvo/gm.dls")
                   : joinPath(path, std::getenv("HOME"), "/.local/share/ruvo/gm.dls");
  if (named) {
    if (FILE* file = openRegularFile(path)) return file;
  }
  return openRegularFile("/usr/share/ruvo/gm.dls");
}

uint64_t fileSize(FILE* file) {
  if (std::fseek(file, 0, SEEK_END) != 0) return 0;
  const long size = std::ftell(file);
  return size > 0 ? static_cast<uint64_t>(size) : 0;
}

}  // namespace

BankWave readBankWave(uint32_t offset) {
  BankWave wave;
  FILE* file = openBank();
  if (file == nullptr) return wave;
  const uint64_t size = fileSize(file);
  uint8_t count[4] = {};
  uint32_t bytes = 0;
  if (static_cast<uint64_t>(offset) + 4 <= size && std::fseek(file, offset, SEEK_SET) == 0 &&
      std::fread(count, 1, 4, file) == 4) {
    const uint32_t z =
        count[0] | (count[1] << 8) | (count[2] << 16) | (static_cast<uint32_t>(count[3]) << 24);
    if (bankWaveFits(size, offset, z, bytes)) {
      auto* samples = static_cast<int16_t*>(allocZeroed(bytes));
      if (samples != nullptr) {
        // A short read leaves the rest of the wave zero.
        std::fread(samples, 1, bytes, file);
        wave.samples = samples;
        wave.length = bytes / 2;
      }
    }
  }
  std::fclose(file);
  return wave;
}

}  // namespace ruvo
