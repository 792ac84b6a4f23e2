// Text from outside (file names, words of a source file) made safe to print in a one-line
// message: a terminal must never receive its control characters, and a huge token must not make
// a huge line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ruvo {

// `text` with every control character (below 0x20, and 0x7F) and every byte that is not part of
// well-formed UTF-8 written as an escape (\n, \t, \r, \e or \xNN); well-formed UTF-8 is kept.
// Longer than `mostBytes` bytes of the original, it is cut at a character boundary and ends in
// "... (N bytes)" with the original's size.
std::string printableText(std::string_view text, size_t mostBytes = 1000);

}  // namespace ruvo
