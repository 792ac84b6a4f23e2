/*
 * Writes a 44100 Hz stereo 16-bit PCM WAV through an OutputFile in three steps that must come in
 * order: Open checks the length, builds a 44-byte header sized for the announced frame count and
 * writes it; each Append turns interleaved samples into little-endian bytes and refuses anything
 * past that count; Commit renames the file into place only when exactly the announced frames
 * arrived, and otherwise abandons the temporary. frames_ and written_ carry the count between
 * these calls.
 */
#include "apps/support/wav_file.h"

#include <vector>

namespace ruvo::tools {

namespace {

constexpr uint32_t kRate = 44100;
constexpr uint32_t kFrameBytes = 4;
// RIFF sizes are 32-bit: the data must leave room for the 36 header bytes counted with it.
constexpr uint32_t kMostFrames = (0xFFFFFFFFu - 36) / kFrameBytes;

// Writes the low byte first and drops everything above bit 15 of `v`.
void put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}
void putTag(std::vector<uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

// The header is 44 bytes long. Because Open caps `frames` at kMostFrames, the multiplication
// cannot wrap. For example, 44100 frames give 176400 data bytes and a RIFF size of 176436.
std::vector<uint8_t> header(uint32_t frames) {
  const uint32_t dataBytes = frames * kFrameBytes;
  std::vector<uint8_t> out;
  putTag(out, "RIFF");
  // The RIFF size counts everything after its own eight bytes: the 36 header bytes that remain
  // plus the data.
  put32(out, 36 + dataBytes);
  putTag(out, "WAVE");
  putTag(out, "fmt ");
  put32(out, 16);
  put16(out, 1);  // PCM
  put16(out, 2);
  put32(out, kRate);
  // The byte rate is 44100 × 4 = 176400 per second.
  put32(out, kRate * kFrameBytes);
  put16(out, kFrameBytes);
  put16(out, 16);
  putTag(out, "data");
  put32(out, dataBytes);
  return out;
}

}  // namespace

bool WavFile::Open(const std::string& target, uint32_t frames, std::string& error,
                   const OutputOptions& options) {
  if (frames > kMostFrames) {
    error = "cannot write " + target + ": too long for a WAV file";
    return false;
  }
  frames_ = frames;
  written_ = 0;
  const std::vector<uint8_t> bytes = header(frames);
  return file_.Open(target, error, options) && file_.Write(bytes.data(), bytes.size(), error);
}

bool WavFile::Append(const int16_t* samples, uint32_t frames, std::string& error) {
  // written_ never exceeds frames_, so this subtraction cannot wrap.
  if (frames > frames_ - written_) {
    error = "internal error: more WAV frames than announced";
    return false;
  }
  // The file is little-endian, whatever the machine.
  std::vector<uint8_t> bytes(static_cast<size_t>(frames) * kFrameBytes);
  // Each frame holds two int16 samples. For example, -2 becomes 0xFFFE and is stored as FE FF.
  for (size_t i = 0; i < static_cast<size_t>(frames) * 2; ++i) {
    const auto v = static_cast<uint16_t>(samples[i]);
    bytes[2 * i] = static_cast<uint8_t>(v);
    bytes[2 * i + 1] = static_cast<uint8_t>(v >> 8);
  }
  if (!file_.Write(bytes.data(), bytes.size(), error)) return false;
  // The count advances only after a successful write, so a failed Append leaves it unchanged.
  written_ += frames;
  return true;
}

bool WavFile::Commit(std::string& error) {
  if (written_ != frames_) {
    error = "internal error: WAV frame count mismatch";
    file_.Abandon();
    return false;
  }
  return file_.Commit(error);
}

}  // namespace ruvo::tools
