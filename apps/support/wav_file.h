// A 44100 Hz stereo 16-bit WAV file written in pieces through an OutputFile: the header first,
// for the number of frames announced, then the samples; renamed into place only when complete.
#pragma once

#include <cstdint>
#include <string>

#include "apps/support/output_file.h"

namespace ruvo::tools {

class WavFile {
 public:
  // Creates the temporary file and writes the header for `frames` frames.
  bool Open(const std::string& target, uint32_t frames, std::string& error,
            const OutputOptions& options = {});
  bool Append(const int16_t* samples, uint32_t frames, std::string& error);
  // Renames into place; the file must have received exactly the frames announced.
  bool Commit(std::string& error);
  // Removes the temporary file (also done on destruction unless committed).
  void Abandon() { file_.Abandon(); }

 private:
  OutputFile file_;
  uint32_t frames_ = 0;
  uint32_t written_ = 0;
};

}  // namespace ruvo::tools
