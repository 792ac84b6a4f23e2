/*
 * Parses tool command lines strictly. The number and size parsers accept only plain digits inside
 * an inclusive range. splitArguments sorts argv into known options, with their values, and
 * positional words, and stops at the first option it does not know. Has and Value scan the options
 * in order; Value keeps the last match, so a repeated option overrides earlier ones.
 */
#include "apps/support/arguments.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "runtime/printable_text.h"

namespace ruvo::tools {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool parseWholeNumber(const char* text, uint64_t low, uint64_t high, uint64_t& value) {
  if (text == nullptr || *text == '\0') return false;
  uint64_t number = 0;
  for (const char* c = text; *c; ++c) {
    if (!isDigit(*c)) return false;
    const auto digit = static_cast<uint64_t>(*c - '0');
    // Rejects before number * 10 + digit could pass the maximum: with number 1844674407370955161,
    // digit 5 still fits (giving the maximum) while digit 6 is refused.
    if (number > (std::numeric_limits<uint64_t>::max() - digit) / 10) return false;
    number = number * 10 + digit;
  }
  // The range is checked on the parsed value, so leading zeros are accepted: "007" is 7.
  if (number < low || number > high) return false;
  value = number;
  return true;
}

bool parseDecimal(const char* text, double low, double high, double& value) {
  if (text == nullptr) return false;
  size_t digits = 0, points = 0;
  for (const char* c = text; *c; ++c) {
    if (isDigit(*c)) {
      ++digits;
    } else if (*c == '.' && points == 0) {
      ++points;
    } else {
      return false;
    }
  }
  // Checked above to be plain decimal, strtod reads it exactly as written.
  if (digits == 0 || digits > 30) return false;
  const double number = std::strtod(text, nullptr);
  if (!(number >= low && number <= high)) return false;
  value = number;
  return true;
}

// Splits at the first lowercase 'x': "640x480x2" fails because "480x2" is not a number, and
// "640X480" has no separator. Both sides share one range, so narrowing to uint32_t keeps the
// value.
bool parseSize(const char* text, uint32_t low, uint32_t high, uint32_t& width, uint32_t& height) {
  const char* x = text ? std::strchr(text, 'x') : nullptr;
  if (x == nullptr) return false;
  const std::string widthText(text, x);
  uint64_t w = 0, h = 0;
  if (!parseWholeNumber(widthText.c_str(), low, high, w) || !parseWholeNumber(x + 1, low, high, h))
    return false;
  width = static_cast<uint32_t>(w);
  height = static_cast<uint32_t>(h);
  return true;
}

bool Arguments::Has(const char* name) const {
  for (const auto& option : options) {
    if (option.first == name) return true;
  }
  return false;
}

const char* Arguments::Value(const char* name) const {
  const char* value = nullptr;
  for (const auto& option : options) {
    if (option.first == name) value = option.second;
  }
  return value;
}

// out is reset first. A lone "-" is positional. Names match whole words, so "--size=640x480" is
// unknown. A value is the next word even when it starts with '-' ("--size -5" gives "-5"), and
// values and positionals point into argv.
bool splitArguments(int argc, char** argv, std::initializer_list<OptionSpec> known, Arguments& out,
                    std::string& error) {
  out = {};
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const char* word = argv[i];
    const bool looksLikeOption = word[0] == '-' && word[1] != '\0';
    if (optionsEnded || !looksLikeOption) {
      out.positional.push_back(word);
      continue;
    }
    if (std::strcmp(word, "--") == 0) {
      optionsEnded = true;
      continue;
    }
    const OptionSpec* option = nullptr;
    for (const OptionSpec& candidate : known) {
      // If a name appears twice in `known`, the later spec wins.
      if (std::strcmp(candidate.name, word) == 0) option = &candidate;
    }
    if (option == nullptr) {
      error = "unknown option " + std::string(word);
      return false;
    }
    const char* value = nullptr;
    if (option->takesValue) {
      if (i + 1 >= argc) {
        error = std::string(word) + " needs a value";
        return false;
      }
      value = argv[++i];
    }
    out.options.emplace_back(word, value);
  }
  return true;
}

int usageError(const char* tool, const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", tool, printableText(message).c_str());
  return kExitUsage;
}

}  // namespace ruvo::tools
