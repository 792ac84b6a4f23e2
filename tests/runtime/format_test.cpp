/*
 * Checks formatString, a printf-like formatter, against fixed texts. The cases cover width, zero
 * and left padding, signed, unsigned and hex integers, characters, strings including a null one,
 * unknown conversions, a format that ends inside a conversion, and a null destination. Each call
 * returns the length of the text it produced, which is compared with the expected length.
 */
#include "runtime/format.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace ruvo {
namespace {

struct IntCase {
  const char* format;
  int32_t value;
  const char* expected;
};

TEST(FormatString, FormatsOneIntegerPerRule) {
  const IntCase cases[] = {
      {"%d", 0, "0"},
      {"%3d", 7, "  7"},
      {"%05d", -42, "-0042"},
      {"%5d", -42, "  -42"},
      {"%-5d|", -42, "-42  |"},
      {"%-05d|", 42, "42000|"},  // left-justified zero padding pads after the text
      {"%d", INT_MIN, "-2147483648"},
      {"%u", -1, "4294967295"},
      {"%x", 0xBEEF, "beef"},
      {"%X", 0xBEEF, "BEEF"},
      {"%08X", 0x1A, "0000001A"},
      {"%2d", 12345, "12345"},  // a longer text is not cut
      {"%c", 0x141, "A"},       // only the low byte counts
      {"[%c]", 0x100, "[]"},    // a zero byte is an empty one-character string
      {"[%3c]", 0, "[   ]"},
  };
  for (const IntCase& c : cases) {
    char buffer[64];
    const int32_t n = formatString(buffer, c.format, c.value, 0);
    EXPECT_STREQ(buffer, c.expected) << c.format;
    EXPECT_EQ(n, static_cast<int32_t>(std::string(c.expected).size())) << c.format;
  }
}

TEST(FormatString, StringsPadAndPrintNullAsText) {
  char buffer[64];
  // "[(null)]" is 8 characters: two brackets and the six of "(null)".
  EXPECT_EQ(formatString(buffer, "[%s]", static_cast<const char*>(nullptr)), 8);
  EXPECT_STREQ(buffer, "[(null)]");
  formatString(buffer, "[%6s][%-4s]", "ab", "c");
  EXPECT_STREQ(buffer, "[    ab][c   ]");
}

TEST(FormatString, UnknownConversionIsDroppedWithoutConsumingAnArgument) {
  char buffer[64];
  // The unknown conversion is dropped with its letter, so %d still takes 5 and "ab5" has three
  // characters.
  EXPECT_EQ(formatString(buffer, "a%qb%d", 5), 3);
  EXPECT_STREQ(buffer, "ab5");
}

TEST(FormatString, PercentAndEarlyEnd) {
  char buffer[64];
  formatString(buffer, "100%%");
  EXPECT_STREQ(buffer, "100%");
  EXPECT_EQ(formatString(buffer, "ab%"), 2);
  EXPECT_STREQ(buffer, "ab");
  // A conversion cut off by the end of the format writes nothing, even when flags and a width came
  // first.
  EXPECT_EQ(formatString(buffer, "ab%-05"), 2);
  EXPECT_STREQ(buffer, "ab");
}

TEST(FormatString, NullDestinationOnlyCounts) {
  // "1280 * 720" is ten characters, and only that count comes back.
  EXPECT_EQ(formatString(nullptr, "%d * %d", 1280, 720), 10);
}

TEST(FormatString, DisplayModeLabel) {
  char buffer[32];
  formatString(buffer, "%d * %d", 1280, 720);
  EXPECT_STREQ(buffer, "1280 * 720");
}

}  // namespace
}  // namespace ruvo
