/*
 * Tests the command-line helpers with tables of cases. Each case gives an input, whether it is
 * accepted and, if so, the value expected. Before each call the output variable is preset to a
 * sentinel, so the tables also show that a rejected input leaves the output untouched. The option
 * parser is fed an argv whose first word stands for the command's name, with a table of known
 * options and whether each takes a value.
 */
#include "apps/support/arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ruvo::tools {
namespace {

// Fields: the input text (null is allowed), whether it is accepted, and the value expected when it
// is.
struct WholeCase {
  const char* text;
  bool accepted;
  uint64_t value;
};

TEST(ParseWholeNumber, TakesPlainDecimalWithinItsRangeOnly) {
  // The range is 0 to 0xFFFFFFFF. 4294967312 is 2^32 + 16, so a parser that wrapped to 32 bits
  // would wrongly accept it as 16; the case shows it is refused as out of range.
  const WholeCase cases[] = {
      {"0", true, 0},
      {"16", true, 16},
      {"4294967295", true, 4294967295u},
      {"4294967296", false, 0},            // above the range given below
      {"4294967312", false, 0},            // would wrap to 16 in 32 bits
      {"18446744073709551616", false, 0},  // wraps 64 bits
      {"99999999999999999999999", false, 0},
      {"0x10", false, 0},
      {"010", true, 10},  // decimal, never octal
      {"+5", false, 0},
      {"-1", false, 0},
      {" 5", false, 0},
      {"5 ", false, 0},
      {"5x", false, 0},
      {"1e3", false, 0},
      {"", false, 0},
      {nullptr, false, 0},
  };
  for (const WholeCase& c : cases) {
    // 12345 is a sentinel: after a refusal the value must still be 12345.
    uint64_t value = 12345;
    EXPECT_EQ(parseWholeNumber(c.text, 0, 0xFFFFFFFFu, value), c.accepted)
        << (c.text ? c.text : "null");
    EXPECT_EQ(value, c.accepted ? c.value : 12345u) << (c.text ? c.text : "null");
  }
  uint64_t value = 0;
  // Both ends of a range narrower than the type are enforced: 7 is below the minimum of 8, and
  // 8193 is above the maximum of 8192.
  EXPECT_FALSE(parseWholeNumber("7", 8, 8192, value));
  EXPECT_FALSE(parseWholeNumber("8193", 8, 8192, value));
}

struct DecimalCase {
  const char* text;
  bool accepted;
  double value;
};

TEST(ParseDecimal, TakesDigitsWithOnePointAndNothingElse) {
  // The range is 0 to 30, so 30 is accepted and 30.01 is not. Signs, exponents, hex, inf, nan, a
  // second point, a point with no digits and any trailing character are all refused.
  const DecimalCase cases[] = {
      {"12", true, 12.0},  {"0.5", true, 0.5},  {".5", true, 0.5},  {"3.", true, 3.0},
      {"30", true, 30.0},  {"30.01", false, 0}, {"0x10", false, 0}, {"1e1", false, 0},
      {"inf", false, 0},   {"nan", false, 0},   {"-1", false, 0},   {"+1", false, 0},
      {"1.2.3", false, 0}, {".", false, 0},     {"", false, 0},     {"1 ", false, 0},
      {"5s", false, 0},    {nullptr, false, 0},
  };
  for (const DecimalCase& c : cases) {
    // -7 lies outside the range 0 to 30, so a value left at -7 can only mean the output was never
    // written.
    double value = -7.0;
    EXPECT_EQ(parseDecimal(c.text, 0.0, 30.0, value), c.accepted) << (c.text ? c.text : "null");
    EXPECT_EQ(value, c.accepted ? c.value : -7.0) << (c.text ? c.text : "null");
  }
}

struct SizeCase {
  const char* text;
  bool accepted;
  uint32_t width, height;
};

TEST(ParseSize, TakesTwoWholeNumbersAroundAnX) {
  // Each side must lie between 16 and 8192. "0x10" parses as 0 by 10, both below 16, so it is
  // refused. "4294967312x16" would be 16 by 16 if the width wrapped, and it is refused too.
  const SizeCase cases[] = {
      {"640x360", true, 640, 360}, {"16x16", true, 16, 16},    {"4294967312x16", false, 0, 0},
      {"0x10", false, 0, 0},       {"640", false, 0, 0},       {"640x", false, 0, 0},
      {"x360", false, 0, 0},       {"640x360x2", false, 0, 0}, {"640X360", false, 0, 0},
      {"-640x360", false, 0, 0},   {"640x360 ", false, 0, 0},  {"8193x16", false, 0, 0},
  };
  for (const SizeCase& c : cases) {
    // Width and height are compared only on acceptance; on refusal their values are not specified
    // by this test.
    uint32_t width = 1, height = 1;
    EXPECT_EQ(parseSize(c.text, 16, 8192, width, height), c.accepted) << c.text;
    if (c.accepted) {
      EXPECT_EQ(width, c.width) << c.text;
      EXPECT_EQ(height, c.height) << c.text;
    }
  }
}

struct SplitCase {
  std::vector<const char*> words;  // after the command's name
  bool accepted;
  std::vector<std::string> positional;
  std::string error;
};

TEST(SplitArguments, RefusesWhatTheCommandDoesNotKnow) {
  // The option table says --seconds takes a value and --force takes none. "--" ends the options,
  // so the words after it stay positional even if they begin with a dash. A lone "-" is
  // positional. No form with "=" is known, so --force=yes is an unknown option.
  const SplitCase cases[] = {
      {{"song", "out.wav", "--seconds", "2", "--force"}, true, {"song", "out.wav"}, ""},
      {{"--seconds", "2", "song"}, true, {"song"}, ""},
      {{"song", "--bogus"}, false, {}, "unknown option --bogus"},
      {{"song", "-x"}, false, {}, "unknown option -x"},
      {{"song", "--seconds"}, false, {}, "--seconds needs a value"},
      {{"song", "--force=yes"}, false, {}, "unknown option --force=yes"},
      {{"--", "--odd-name", "-"}, true, {"--odd-name", "-"}, ""},
      {{"-"}, true, {"-"}, ""},
  };
  for (const SplitCase& c : cases) {
    // "render" fills argv[0], the command's name, which is not counted among the positional words.
    std::vector<char*> argv = {const_cast<char*>("render")};
    for (const char* word : c.words) argv.push_back(const_cast<char*>(word));
    Arguments arguments;
    std::string error;
    const bool accepted =
        splitArguments(static_cast<int>(argv.size()), argv.data(),
                       {{"--seconds", true}, {"--force", false}}, arguments, error);
    // Labels any failure with the case's first word, so a broken case can be found.
    SCOPED_TRACE(c.words.empty() ? "" : c.words.front());
    EXPECT_EQ(accepted, c.accepted) << error;
    EXPECT_EQ(error, c.error);
    if (accepted) {
      // The positional words are copied into strings before comparing, so the check does not
      // depend on the container type Arguments uses.
      EXPECT_EQ(std::vector<std::string>(arguments.positional.begin(), arguments.positional.end()),
                c.positional);
    }
  }
}

TEST(SplitArguments, KeepsEveryValueAndGivesTheLast) {
  // --mute is given twice. Both entries are kept in options, and Value returns the later one, "2".
  char* argv[] = {const_cast<char*>("render"), const_cast<char*>("--mute"), const_cast<char*>("1"),
                  const_cast<char*>("--mute"), const_cast<char*>("2")};
  Arguments arguments;
  std::string error;
  ASSERT_TRUE(splitArguments(5, argv, {{"--mute", true}}, arguments, error));
  ASSERT_EQ(arguments.options.size(), 2u);
  EXPECT_STREQ(arguments.Value("--mute"), "2");
  EXPECT_TRUE(arguments.Has("--mute"));
  EXPECT_FALSE(arguments.Has("--force"));
}

}  // namespace
}  // namespace ruvo::tools
