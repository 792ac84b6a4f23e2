#include "runtime/format.h"

namespace ruvo {
namespace {

// Writes characters to the destination, or only counts them when there is none.
struct Output {
  char* cursor;
  int32_t count = 0;

  void put(char c) {
    if (cursor) *cursor++ = c;
    ++count;
  }
  void put(const char* text, int32_t length) {
    for (int32_t i = 0; i < length; ++i) put(text[i]);
  }
  void pad(char fill, int32_t n) {
    for (int32_t i = 0; i < n; ++i) put(fill);
  }
};

struct FieldFormat {
  bool leftJustify = false;
  bool zeroPad = false;
  int32_t width = 0;
};

int32_t textLength(const char* text) {
  int32_t n = 0;
  while (text[n]) ++n;
  return n;
}

void putPadded(Output& out, const FieldFormat& field, const char* text, int32_t length) {
  const int32_t fill = field.width > length ? field.width - length : 0;
  const char padChar = field.zeroPad ? '0' : ' ';
  if (!field.leftJustify) out.pad(padChar, fill);
  out.put(text, length);
  if (field.leftJustify) out.pad(padChar, fill);
}

// Digits of `value` in `base`, produced from the lowest upward; `negative` puts a sign in front,
// or, with a width and zero padding, writes it first and narrows the field by one.
void putNumber(Output& out, FieldFormat field, uint32_t value, uint32_t base, bool upper,
               bool negative) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  char buffer[16];
  char* end = buffer + sizeof(buffer);
  char* start = end;
  if (value == 0) *--start = '0';
  while (value != 0) {
    *--start = digits[value % base];
    value /= base;
  }
  if (negative) {
    if (field.width > 0 && field.zeroPad) {
      out.put('-');
      --field.width;
    } else {
      *--start = '-';
    }
  }
  putPadded(out, field, start, static_cast<int32_t>(end - start));
}

}  // namespace

int32_t formatStringV(char* destination, const char* format, va_list arguments) {
  Output out{destination};
  const char* p = format;
  while (*p) {
    if (*p != '%') {
      out.put(*p++);
      continue;
    }
    ++p;
    if (*p == 0) break;
    if (*p == '%') {
      out.put(*p++);
      continue;
    }
    FieldFormat field;
    if (*p == '-') {
      field.leftJustify = true;
      ++p;
    }
    while (*p == '0') {
      field.zeroPad = true;
      ++p;
    }
    while (*p >= '0' && *p <= '9') {
      field.width = static_cast<int32_t>(static_cast<uint32_t>(field.width) * 10u +
                                         static_cast<uint32_t>(*p - '0'));
      ++p;
    }
    const char conversion = *p;
    if (conversion == 0) break;
    ++p;
    switch (conversion) {
      case 's': {
        const char* text = va_arg(arguments, const char*);
        if (!text) text = "(null)";
        putPadded(out, field, text, textLength(text));
        break;
      }
      case 'c': {
        // Printed as a one-character string: a zero byte is its terminator, so only padding shows.
        const char c = static_cast<char>(va_arg(arguments, int) & 0xFF);
        putPadded(out, field, &c, c != 0 ? 1 : 0);
        break;
      }
      case 'd': {
        const int32_t v = va_arg(arguments, int32_t);
        // Negation of the most negative value wraps; its digits come from the unsigned value.
        const uint32_t magnitude = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
        putNumber(out, field, magnitude, 10, false, v < 0);
        break;
      }
      case 'u':
        putNumber(out, field, va_arg(arguments, uint32_t), 10, false, false);
        break;
      case 'x':
        putNumber(out, field, va_arg(arguments, uint32_t), 16, false, false);
        break;
      case 'X':
        putNumber(out, field, va_arg(arguments, uint32_t), 16, true, false);
        break;
      default:
        break;  // unknown conversion: nothing printed, no argument consumed
    }
  }
  if (destination) *out.cursor = 0;
  return out.count;
}

int32_t formatString(char* destination, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int32_t count = formatStringV(destination, format, arguments);
  va_end(arguments);
  return count;
}

}  // namespace ruvo
