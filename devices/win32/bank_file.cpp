// The sound bank on Windows: gm.dls under the system directory.
#include "devices/bank_file.h"

#include <windows.h>

#include "runtime/heap.h"

namespace ruvo {

namespace {

HANDLE openBank() {
  // The two locations are tried in order, and the first file that opens is used.
  const char* suffixes[] = {"\\drivers\\gm.dls", "\\drivers\\etc\\gm.dls"};
  for (const char* suffix : suffixes) {
    // The extra 32 bytes leave room for the longer suffix after a directory of up to 259
    // characters.
    char path[260 + 32] = {};
    const UINT length = GetSystemDirectoryA(path, 260);
    // A result of 260 or more means the directory did not fit the buffer, so neither location is
    // tried.
    if (length == 0 || length >= 260) return INVALID_HANDLE_VALUE;
    appendString(path, suffix);
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) return file;
  }
  return INVALID_HANDLE_VALUE;
}

// Seeks to the absolute offset and then reads; `read` receives the number of bytes actually read.
bool readAt(HANDLE file, uint32_t offset, void* out, uint32_t bytes, DWORD& read) {
  LARGE_INTEGER at;
  at.QuadPart = offset;
  return SetFilePointerEx(file, at, nullptr, FILE_BEGIN) &&
         ReadFile(file, out, bytes, &read, nullptr);
}

}  // namespace

BankWave readBankWave(uint32_t offset) {
  BankWave wave;
  HANDLE file = openBank();
  if (file == INVALID_HANDLE_VALUE) return wave;
  LARGE_INTEGER size = {};
  uint8_t count[4] = {};
  DWORD read = 0;
  uint32_t bytes = 0;
  // The wave starts with a 4-byte little-endian count; its samples follow straight after, where
  // the file pointer now stands.
  if (GetFileSizeEx(file, &size) && readAt(file, offset, count, 4, read) && read == 4) {
    const uint32_t z =
        count[0] | (count[1] << 8) | (count[2] << 16) | (static_cast<uint32_t>(count[3]) << 24);
    if (bankWaveFits(static_cast<uint64_t>(size.QuadPart), offset, z, bytes)) {
      auto* samples = static_cast<int16_t*>(allocZeroed(bytes));
      if (samples != nullptr) {
        // A short read leaves the rest of the wave zero.
        ReadFile(file, samples, bytes, &read, nullptr);
        wave.samples = samples;
        // The length counts 16-bit samples.
        wave.length = bytes / 2;
      }
    }
  }
  // Every failure after opening falls through to here and returns the empty default wave.
  CloseHandle(file);
  return wave;
}

}  // namespace ruvo
