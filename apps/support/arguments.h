// Command-line arguments of the tools, read strictly: an option or a word the command does not
// know is an error, never ignored, and a number is plain decimal that fits its range (no sign,
// no "0x", no exponent, no trailing text, no wrap-around).
//
// Exit codes, the same in every tool: 0 success, 1 the work failed, 2 the command line is wrong
// (usage errors, reported before any work is done).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace ruvo::tools {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// Decimal digits only, from `low` to `high`.
bool parseWholeNumber(const char* text, uint64_t low, uint64_t high, uint64_t& value);

// Digits with at most one decimal point ("12", "0.5", ".5", "3."), from `low` to `high`.
bool parseDecimal(const char* text, double low, double high, double& value);

// "WxH", each side a whole number from `low` to `high`.
bool parseSize(const char* text, uint32_t low, uint32_t high, uint32_t& width, uint32_t& height);

struct OptionSpec {
  const char* name;  // "--size"
  bool takesValue;
};

// A command's arguments split into the options it knows and the rest, in order. After "--"
// every argument is positional (a file name that starts with '-').
struct Arguments {
  std::vector<const char*> positional;
  std::vector<std::pair<std::string, const char*>> options;  // value null for flags

  bool Has(const char* name) const;
  // The last value given for `name`, or null.
  const char* Value(const char* name) const;
};

// argv[0] is the command's name. False with `error` ("unknown option --x", "--size needs a
// value") on anything the command does not take.
bool splitArguments(int argc, char** argv, std::initializer_list<OptionSpec> known, Arguments& out,
                    std::string& error);

// Prints "TOOL: MESSAGE" on stderr (made printable) and returns kExitUsage.
int usageError(const char* tool, const std::string& message);

}  // namespace ruvo::tools
