// A 44100 Hz stereo 16-bit WAV file written in pieces through an OutputFile: an exclusive
// temporary beside the target, renamed into place only when complete and removed when the tool
// is interrupted.
#pragma once

#include <cstdint>
#include <string>

#include "apps/support/output_file.h"

namespace ruvo::song_tool {

class WavFile {
 public:
  // Creates the temporary file and writes the header for `frames` frames.
  bool open(const char* path, uint32_t frames, std::string& error);
  bool append(const int16_t* samples, uint32_t frames, std::string& error);
  // Closes and renames into place; the file must have received exactly `frames` frames.
  bool commit(std::string& error);
  // Removes the temporary file (also done when the WavFile ends uncommitted).
  void abandon();

 private:
  tools::OutputFile file_;
  uint32_t frames_ = 0;
  uint32_t written_ = 0;
};

}  // namespace ruvo::song_tool
