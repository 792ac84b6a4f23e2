/*
 * This writes a 16-bit stereo 44100 Hz PCM WAV in pieces. open writes a 44-byte header sized for
 * the announced frame count, and append converts samples to little-endian bytes. commit hands the
 * file to OutputFile only when the frames written equal those announced; otherwise the temporary
 * file is abandoned.
 */
#include "wav_file.h"

#include <vector>

namespace ruvo::song_tool {

namespace {

void put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}
void putTag(std::vector<uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

// Each frame is 4 bytes. For example, 44100 frames give 176400 data bytes and a RIFF size of
// 176436, since 36 counts the header bytes after the RIFF size field, excluding the data.
std::vector<uint8_t> header(uint32_t frames) {
  const uint32_t dataBytes = frames * 4;
  std::vector<uint8_t> out;
  putTag(out, "RIFF");
  put32(out, 36 + dataBytes);
  putTag(out, "WAVE");
  putTag(out, "fmt ");
  put32(out, 16);
  put16(out, 1);  // PCM
  put16(out, 2);
  put32(out, 44100);
  put32(out, 44100 * 4);
  // Block align is 2 channels × 2 bytes, matching the byte rate of 176400 above.
  put16(out, 4);
  put16(out, 16);
  putTag(out, "data");
  put32(out, dataBytes);
  return out;
}

}  // namespace

bool WavFile::open(const char* path, uint32_t frames, std::string& error) {
  frames_ = frames;
  written_ = 0;
  const std::vector<uint8_t> bytes = header(frames);
  return file_.Open(path, error) && file_.Write(bytes.data(), bytes.size(), error);
}

bool WavFile::append(const int16_t* samples, uint32_t frames, std::string& error) {
  // The file is little-endian; so is every machine this builds for.
  std::vector<uint8_t> bytes(static_cast<size_t>(frames) * 4);
  for (size_t i = 0; i < static_cast<size_t>(frames) * 2; ++i) {
    // The cast to uint16_t keeps the two's-complement bits. For example, -2 becomes 0xFFFE, stored
    // as FE FF.
    uint16_t v = static_cast<uint16_t>(samples[i]);
    bytes[2 * i] = static_cast<uint8_t>(v);
    bytes[2 * i + 1] = static_cast<uint8_t>(v >> 8);
  }
  if (!file_.Write(bytes.data(), bytes.size(), error)) return false;
  written_ += frames;
  return true;
}

bool WavFile::commit(std::string& error) {
  if (written_ != frames_) {
    error = "internal error: WAV frame count mismatch";
    file_.Abandon();
    return false;
  }
  return file_.Commit(error);
}

void WavFile::abandon() { file_.Abandon(); }

}  // namespace ruvo::song_tool
