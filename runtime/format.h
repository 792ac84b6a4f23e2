// The small formatter: %s %c %d %u %x %X with "-" and "0" flags and a width.
#pragma once

#include <cstdarg>
#include <cstdint>

namespace ruvo {

// Formats into `destination` (which must be large enough) and writes a terminator that is not
// counted. A null destination only counts. Returns the number of characters produced.
int32_t formatString(char* destination, const char* format, ...);
int32_t formatStringV(char* destination, const char* format, va_list arguments);

}  // namespace ruvo
