// A 44100 Hz stereo 16-bit WAV file written in pieces to a temporary name and renamed into
// place only when complete.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace ruvo::song_tool {

class WavFile {
 public:
  ~WavFile();
  // Creates the temporary file and writes the header for `frames` frames.
  bool open(const char* path, uint32_t frames, std::string& error);
  bool append(const int16_t* samples, uint32_t frames, std::string& error);
  // Closes and renames into place; the file must have received exactly `frames` frames.
  bool commit(std::string& error);
  // Removes the temporary file (also done by the destructor unless committed).
  void abandon();

 private:
  std::FILE* file_ = nullptr;
  std::string path_;
  std::string temporary_;
  uint32_t frames_ = 0;
  uint32_t written_ = 0;
};

}  // namespace ruvo::song_tool
