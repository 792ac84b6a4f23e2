/*
 * Builds a whole PNG file in memory without a compression library. encodeStoredPng writes the
 * signature and the IHDR, IDAT and IEND chunks, each framed by putChunk with a big-endian length
 * and a CRC-32. The image data comes from filteredRows, which puts filter byte 0 before each row
 * and keeps three or four bytes of each four-byte pixel. storedZlib then wraps it in a zlib stream
 * of uncompressed deflate blocks that ends in an Adler-32. The CRC table is built once, on first
 * use.
 */
#include "apps/ruvo-capture/png_encoding.h"

#include <algorithm>
#include <array>

namespace ruvo::capture {
namespace {

// The largest payload of one stored deflate block.
constexpr size_t kStoredBlockBytes = 65535;

// The table is built on the first call as a function-local static, which C++ initialises exactly
// once even with concurrent callers. Each entry is the bitwise CRC of one byte value.
const std::array<uint32_t, 256>& crcTable() {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> made{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      made[n] = c;
    }
    return made;
  }();
  return table;
}

// This is the table-driven CRC-32 that PNG chunks carry: the register starts at all ones and is
// inverted at the end.
uint32_t crc32(const uint8_t* data, size_t size) {
  const std::array<uint32_t, 256>& table = crcTable();
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

// a sums the bytes starting from 1, and b sums the running values of a. Both are reduced modulo
// kModulus only after each run, which avoids a division per byte. For the bytes {1, 2}: a = 1+1+2
// = 4 and b = 2+4 = 6, giving 0x00060004.
uint32_t adler32(const std::vector<uint8_t>& data) {
  constexpr uint32_t kModulus = 65521;
  constexpr size_t kRun = 5552;  // the longest run whose sums cannot overflow 32 bits
  uint32_t a = 1, b = 0;
  for (size_t at = 0; at < data.size(); at += kRun) {
    const size_t end = std::min(data.size(), at + kRun);
    for (size_t i = at; i < end; ++i) {
      a += data[i];
      b += a;
    }
    a %= kModulus;
    b %= kModulus;
  }
  return (b << 16) | a;
}

void putBig32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

void putChunk(std::vector<uint8_t>& file, const char* type, const std::vector<uint8_t>& data) {
  putBig32(file, static_cast<uint32_t>(data.size()));
  // The CRC covers the type and the data but not the length field, so its start is taken after the
  // length has been written.
  const size_t start = file.size();
  file.insert(file.end(), type, type + 4);
  file.insert(file.end(), data.begin(), data.end());
  putBig32(file, crc32(file.data() + start, file.size() - start));
}

// The zlib stream: header, stored blocks (the last one flagged), Adler-32 of the raw bytes.
std::vector<uint8_t> storedZlib(const std::vector<uint8_t>& raw) {
  std::vector<uint8_t> out = {0x78, 0x01};
  size_t at = 0;
  // A do-while means empty input still produces one final block of length zero, which a deflate
  // stream needs. For 140000 bytes the blocks are 65535, 65535 and 8930, and only the third is
  // flagged last.
  do {
    const size_t size = std::min(kStoredBlockBytes, raw.size() - at);
    const bool last = at + size == raw.size();
    out.push_back(last ? 1 : 0);
    // Each stored block's length goes little-endian, followed by its one's complement.
    out.push_back(static_cast<uint8_t>(size));
    out.push_back(static_cast<uint8_t>(size >> 8));
    out.push_back(static_cast<uint8_t>(~size));
    out.push_back(static_cast<uint8_t>(~size >> 8));
    out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
               raw.begin() + static_cast<std::ptrdiff_t>(at + size));
    at += size;
  } while (at < raw.size());
  putBig32(out, adler32(raw));
  return out;
}

// Each row behind a filter byte of 0 (none), alpha dropped unless kept.
std::vector<uint8_t> filteredRows(const uint8_t* pixels, uint32_t width, uint32_t height,
                                  size_t rowBytes, uint32_t channels) {
  std::vector<uint8_t> raw;
  raw.reserve((static_cast<size_t>(width) * channels + 1) * height);
  for (uint32_t y = 0; y < height; ++y) {
    raw.push_back(0);
    // rows are rowBytes apart, which may exceed width * 4. Only the first `channels` bytes of each
    // pixel are copied, so RGB drops the fourth byte; at width 320, each RGB row is 1 + 960 = 961
    // bytes.
    const uint8_t* row = pixels + y * rowBytes;
    for (uint32_t x = 0; x < width; ++x) raw.insert(raw.end(), row + x * 4, row + x * 4 + channels);
  }
  return raw;
}

}  // namespace

std::vector<uint8_t> encodeStoredPng(const uint8_t* pixels, uint32_t width, uint32_t height,
                                     size_t rowBytes, bool keepAlpha) {
  const uint32_t channels = keepAlpha ? 4 : 3;
  std::vector<uint8_t> header;
  putBig32(header, width);
  putBig32(header, height);
  // 8 bits per channel; colour type 6 (RGBA) or 2 (RGB); deflate, no filter method, no interlace.
  header.insert(header.end(), {8, static_cast<uint8_t>(keepAlpha ? 6 : 2), 0, 0, 0});
  // The PNG signature comes before the chunks. IHDR must come first and IEND last, and the single
  // IDAT holds the whole zlib stream.
  std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  putChunk(file, "IHDR", header);
  putChunk(file, "IDAT", storedZlib(filteredRows(pixels, width, height, rowBytes, channels)));
  putChunk(file, "IEND", {});
  return file;
}

}  // namespace ruvo::capture
