/*
 * Reports a long job's progress on one line. On a terminal a bar is redrawn in place with carriage
 * returns at most every 0.1 s; elsewhere a new line appears every plainInterval seconds. Update
 * throttles, while Finish always prints and ends the line. Describe builds the text from count,
 * unit, percentage, rate and time left, timing from start_, taken at construction through the
 * injectable clock.
 */
#include "apps/support/progress_line.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <ctime>

namespace ruvo::tools {
namespace {

constexpr double kTerminalInterval = 0.1;
constexpr int kBarWidth = 24;

// Both numbers are always passed; a format using one ignores the second, and text past 63
// characters is cut.
std::string formatted(const char* format, double a, double b = 0.0) {
  char text[64];
  std::snprintf(text, sizeof(text), format, a, b);
  return text;
}

std::string bar(double fraction) {
  // Describe clamps the fraction to 0..1, so filled stays within 0..24: 0.5 gives twelve '#' and
  // twelve '.'.
  const int filled = static_cast<int>(fraction * kBarWidth);
  // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) about "[" + std::string(...).
  std::string text = "[";
  text.append(static_cast<size_t>(filled), '#');
  text.append(static_cast<size_t>(kBarWidth - filled), '.');
  return text + "]";
}

}  // namespace

double monotonicSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

ProgressLine::ProgressLine(std::FILE* out, bool terminal, const char* what, double plainInterval,
                           Clock clock)
    : out_(out),
      terminal_(terminal),
      what_(what),
      plainInterval_(plainInterval),
      clock_(clock),
      start_(clock()) {}

// Whether to draw the bar is decided by isatty on the stream's descriptor.
ProgressLine ProgressLine::ForStream(std::FILE* out, const char* what) {
  return ProgressLine(out, isatty(fileno(out)) != 0, what);
}

std::string ProgressLine::Describe(double done, double total, double elapsed) const {
  // A zero or negative total reports 0% rather than dividing by zero.
  const double fraction = total > 0.0 ? std::clamp(done / total, 0.0, 1.0) : 0.0;
  std::string text;
  if (terminal_) text = bar(fraction) + " ";
  text += formatted("%.0f/%.0f ", done, total) + what_;
  text += formatted(" (%.0f%%)", fraction * 100.0);
  // Rate and time left need positive elapsed time and count: 30 of 120 done in 10 s gives 3.0/s
  // and "30 s left".
  if (elapsed > 0.0 && done > 0.0) {
    const double rate = done / elapsed;
    if (perMinute_) {
      text += formatted(", %.1f ", rate * 60.0) + what_ + "/min";
    } else {
      text += formatted(", %.1f ", rate) + what_ + "/s";
    }
    if (done < total) text += formatted(", %.0f s left", (total - done) / rate);
  }
  return text;
}

void ProgressLine::Update(double done, double total) {
  const double now = clock_();
  const double interval = terminal_ ? kTerminalInterval : plainInterval_;
  // While lastPrint_ is negative the report prints whatever the interval.
  if (lastPrint_ >= 0.0 && now - lastPrint_ < interval) return;
  lastPrint_ = now;
  Print(done, total, false);
}

// Finish bypasses the throttle and leaves lastPrint_ unchanged.
void ProgressLine::Finish(double done, double total) { Print(done, total, true); }

void ProgressLine::Print(double done, double total, bool last) {
  const std::string text = Describe(done, total, clock_() - start_);
  if (terminal_) {
    // Pad over what the previous report left on the line.
    const size_t pad = lastLength_ > text.size() ? lastLength_ - text.size() : 0;
    std::fprintf(out_, "\r%s%s%s", text.c_str(), std::string(pad, ' ').c_str(), last ? "\n" : "");
    lastLength_ = text.size();
  } else {
    std::fprintf(out_, "%s\n", text.c_str());
  }
  std::fflush(out_);
}

}  // namespace ruvo::tools
