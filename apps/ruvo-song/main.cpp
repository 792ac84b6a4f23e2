// ruvo-song: inspects songs and renders them to WAV through the show's own music engine.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "apps/support/output_file.h"
#include "commands.h"
#include "runtime/printable_text.h"

namespace ruvo::song_tool {

int fail(const std::string& message) {
  std::fprintf(stderr, "ruvo-song: %s\n", printableText(message).c_str());
  return tools::kExitFailure;
}

int usage(const std::string& message) { return tools::usageError("ruvo-song", message); }

namespace {

std::string tooLarge(const char* path, size_t mostBytes) {
  return std::string(path) + " is larger than " + std::to_string(mostBytes >> 20) +
         " MB: too large for a song or a song source";
}

}  // namespace

bool readFile(const char* path, std::vector<uint8_t>& bytes, size_t mostBytes, std::string& error) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) {
    error = std::string("cannot open ") + path + ": " + std::strerror(errno);
    return false;
  }
  bytes.clear();
  // A regular file says its size: refuse a huge one before reading it, and read a fitting one
  // into one allocation. Anything else (a pipe, a device) is read in pieces up to the limit.
  struct stat info {};
  if (fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode)) {
    if (static_cast<uint64_t>(info.st_size) > mostBytes) {
      std::fclose(file);
      error = tooLarge(path, mostBytes);
      return false;
    }
    bytes.reserve(static_cast<size_t>(info.st_size));
  }
  uint8_t chunk[65536];
  size_t got = 0;
  while (bytes.size() <= mostBytes && (got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  const int readError = std::ferror(file) ? errno : 0;
  std::fclose(file);
  if (readError != 0) {
    error = std::string("cannot read ") + path + ": " + std::strerror(readError);
    return false;
  }
  if (bytes.size() > mostBytes) {
    bytes = {};
    error = tooLarge(path, mostBytes);
    return false;
  }
  return true;
}

bool writeFileAtomically(const char* path, const std::vector<uint8_t>& bytes, bool force,
                         std::string& error) {
  tools::OutputOptions options;
  options.replaceReadOnly = force;
  return tools::writeWholeFile(path, bytes.data(), bytes.size(), error, options);
}

}  // namespace ruvo::song_tool

int main(int argc, char** argv) { return ruvo::tools::runToolCommand("ruvo-song", argc, argv); }
