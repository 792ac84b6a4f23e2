#include "wav_file.h"

#include <cerrno>
#include <cstring>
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
  put16(out, 4);
  put16(out, 16);
  putTag(out, "data");
  put32(out, dataBytes);
  return out;
}

std::string systemError(const char* what, const std::string& path) {
  return std::string(what) + " " + path + ": " + std::strerror(errno);
}

}  // namespace

WavFile::~WavFile() { abandon(); }

bool WavFile::open(const char* path, uint32_t frames, std::string& error) {
  path_ = path;
  temporary_ = path_ + ".partial";
  frames_ = frames;
  written_ = 0;
  file_ = std::fopen(temporary_.c_str(), "wb");
  if (file_ == nullptr) {
    error = systemError("cannot write", path_);
    return false;
  }
  std::vector<uint8_t> bytes = header(frames);
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
    error = systemError("cannot write", path_);
    return false;
  }
  return true;
}

bool WavFile::append(const int16_t* samples, uint32_t frames, std::string& error) {
  // The file is little-endian; so is every machine this builds for.
  std::vector<uint8_t> bytes(static_cast<size_t>(frames) * 4);
  for (size_t i = 0; i < static_cast<size_t>(frames) * 2; ++i) {
    uint16_t v = static_cast<uint16_t>(samples[i]);
    bytes[2 * i] = static_cast<uint8_t>(v);
    bytes[2 * i + 1] = static_cast<uint8_t>(v >> 8);
  }
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
    error = systemError("cannot write", path_);
    return false;
  }
  written_ += frames;
  return true;
}

bool WavFile::commit(std::string& error) {
  if (written_ != frames_) {
    error = "internal error: WAV frame count mismatch";
    return false;
  }
  bool ok = std::fclose(file_) == 0;
  file_ = nullptr;
  if (!ok || std::rename(temporary_.c_str(), path_.c_str()) != 0) {
    error = systemError("cannot write", path_);
    abandon();
    return false;
  }
  temporary_.clear();
  return true;
}

void WavFile::abandon() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  if (!temporary_.empty()) std::remove(temporary_.c_str());
  temporary_.clear();
}

}  // namespace ruvo::song_tool
