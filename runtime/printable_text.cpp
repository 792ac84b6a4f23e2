/*
 * Makes outside text printable by walking its bytes. ASCII printables and well-formed multi-byte
 * characters, as judged by utf8SequenceLength, are copied whole. Control bytes and stray bytes go
 * to appendEscape one at a time. The limit counts bytes of the input, not of the output, and a
 * size note marks any cut.
 */
#include "runtime/printable_text.h"

#include <cstdint>
#include <cstdio>

namespace ruvo {
namespace {

// Length of the well-formed UTF-8 sequence starting at `at`, or 0 when it is not one (overlong
// forms, surrogates and code points above U+10FFFF included).
size_t utf8SequenceLength(std::string_view text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t lead = byte(at);
  size_t length = 0;
  uint32_t low = 0, high = 0;  // the range the second byte may take
  // Leads 0x80 to 0xC1 fall to the final branch: they are continuation bytes, or leads that could
  // only start overlong two-byte forms.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, low = 0x80, high = 0xBF;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // After E0 the second byte must be A0 or more, or the form is overlong; after ED it must stop
    // at 9F, which keeps out the surrogates U+D800..U+DFFF.
    low = lead == 0xE0 ? 0xA0 : 0x80;
    high = lead == 0xED ? 0x9F : 0xBF;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    // After F0 the second byte must be 90 or more, which excludes overlong forms; after F4 it must
    // stop at 8F, which keeps the code point at or below U+10FFFF.
    low = lead == 0xF0 ? 0x90 : 0x80;
    high = lead == 0xF4 ? 0x8F : 0xBF;
  } else {
    return 0;
  }
  // A sequence cut short by the end of the text counts as malformed, so its bytes are escaped one
  // by one.
  if (at + length > text.size()) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (size_t i = 2; i < length; ++i) {
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  }
  return length;
}

void appendEscape(std::string& out, uint8_t byte) {
  switch (byte) {
    case '\n':
      out += "\\n";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\r':
      out += "\\r";
      return;
    case 0x1B:
      out += "\\e";
      return;
    default:
      break;
  }
  char escape[8];
  std::snprintf(escape, sizeof escape, "\\x%02X", byte);
  out += escape;
}

}  // namespace

std::string printableText(std::string_view text, size_t mostBytes) {
  std::string out;
  size_t at = 0;
  while (at < text.size()) {
    const auto byte = static_cast<uint8_t>(text[at]);
    const size_t length = byte < 0x80 ? 1 : utf8SequenceLength(text, at);
    // A malformed byte counts as one byte. Example: mostBytes 3 and text "ab€", where € takes
    // three bytes from offset 2; 2 + 3 > 3, so the loop stops at 2 and the character is dropped
    // whole, never split.
    if (at + (length ? length : 1) > mostBytes) break;
    // Only one byte is consumed, so the bytes after a bad lead are examined again as possible
    // starts.
    if (length == 0 || byte < 0x20 || byte == 0x7F) {
      appendEscape(out, byte);
      at += 1;
    } else {
      out.append(text.substr(at, length));
      at += length;
    }
  }
  // The note gives the whole original size, not the point of the cut.
  if (at < text.size()) out += "... (" + std::to_string(text.size()) + " bytes)";
  return out;
}

}  // namespace ruvo
