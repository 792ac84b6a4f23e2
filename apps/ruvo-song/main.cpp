// ruvo-song: inspects songs and renders them to WAV through the show's own music engine.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "apps/support/output_file.h"
#include "commands.h"

namespace ruvo::song_tool {

int fail(const std::string& message) {
  std::fprintf(stderr, "ruvo-song: %s\n", message.c_str());
  return 1;
}

bool readFile(const char* path, std::vector<uint8_t>& bytes, std::string& error) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) {
    error = std::string("cannot open ") + path + ": " + std::strerror(errno);
    return false;
  }
  bytes.clear();
  uint8_t chunk[65536];
  size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
    bytes.insert(bytes.end(), chunk, chunk + got);
    if (bytes.size() > 0xFFFFFFFFull) break;
  }
  bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    error = std::string("cannot read ") + path;
    return false;
  }
  if (bytes.size() > 0xFFFFFFFFull) {
    error = std::string(path) + " is too large to be a song";
    return false;
  }
  return true;
}

bool writeFileAtomically(const char* path, const std::vector<uint8_t>& bytes, std::string& error) {
  return tools::writeWholeFile(path, bytes.data(), bytes.size(), error);
}

}  // namespace ruvo::song_tool

int main(int argc, char** argv) { return ruvo::tools::runToolCommand("ruvo-song", argc, argv); }
