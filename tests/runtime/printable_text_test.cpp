/*
 * Checks printableText, which rewrites raw text for a one-line display. Control bytes and DEL
 * become backslash escapes, well-formed UTF-8 passes through, and overlong, surrogate and
 * truncated sequences are escaped byte by byte. Text over the limit is cut at a character boundary
 * and followed by its full byte count.
 */
#include "runtime/printable_text.h"

#include <gtest/gtest.h>

#include <string>

namespace ruvo {
namespace {

struct PrintableCase {
  const char* name;
  std::string text;
  size_t mostBytes;
  std::string expected;
};

TEST(PrintableText, EscapesControlsAndBrokenUtf8AndCutsLongText) {
  const PrintableCase cases[] = {
      {"plain", "song.txt:3: unknown", 1000, "song.txt:3: unknown"},
      {"escape sequence", "a\x1b[2Jb", 1000, "a\\e[2Jb"},
      {"newline, tab, return", "a\nb\tc\rd", 1000, "a\\nb\\tc\\rd"},
      {"other controls and DEL", std::string("a\0b\x07\x7f", 5), 1000, "a\\x00b\\x07\\x7F"},
      {"well-formed UTF-8 kept", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5", 1000,
       "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5"},
      {"8-bit CSI alone",
       "a\x9b"
       "2J",
       1000, "a\\x9B2J"},
      {"overlong slash", "\xc0\xaf", 1000, "\\xC0\\xAF"},
      {"surrogate", "\xed\xa0\x80", 1000, "\\xED\\xA0\\x80"},
      {"truncated sequence at the end", "ok\xe2\x82", 1000, "ok\\xE2\\x82"},
      {"cut", "abcdefghij", 4, "abcd... (10 bytes)"},
      {"cut at a character boundary", "ab\xc3\xa9z", 3, "ab... (5 bytes)"},
      {"exactly the limit is not cut", "abcd", 4, "abcd"},
  };
  for (const PrintableCase& c : cases) {
    EXPECT_EQ(printableText(c.text, c.mostBytes), c.expected) << c.name;
  }
}

TEST(PrintableText, AHugeTokenGivesAShortLine) {
  // 2 << 20 is 2097152 bytes, the count the shortened line must report.
  const std::string token(2 << 20, 'x');
  const std::string shown = printableText(token, 60);
  EXPECT_LT(shown.size(), 100u);
  EXPECT_NE(shown.find("(2097152 bytes)"), std::string::npos);
}

}  // namespace
}  // namespace ruvo
