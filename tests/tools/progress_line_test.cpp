/*
 * Tests ProgressLine by giving it a fake clock, gNow, that the test advances by hand, and by
 * capturing its output in a memory stream. In plain mode it prints whole lines a few seconds apart
 * plus a final one; in terminal mode it rewrites a single line with carriage returns, at most ten
 * times a second, and ends it with one newline. Describe is checked directly for its count,
 * percentage, rate and time-left text.
 */
#include "apps/support/progress_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace ruvo::tools {
namespace {

// Read by fakeClock, which each ProgressLine below is given as its clock. report() resets it to 0
// so every run starts at time zero.
double gNow = 0.0;
double fakeClock() { return gNow; }

// Runs `updates` reports one per simulated 0.05 s, then finishes, and returns what was printed.
std::string report(bool terminal, int updates) {
  gNow = 0.0;
  char* buffer = nullptr;
  size_t size = 0;
  // open_memstream collects everything written into a malloc'd buffer. buffer and size are valid
  // only after fclose, and the buffer is released with free.
  std::FILE* out = open_memstream(&buffer, &size);
  {
    ProgressLine line(out, terminal, "frames", 5.0, fakeClock);
    for (int i = 1; i <= updates; ++i) {
      gNow += 0.05;
      line.Update(i, updates);
    }
    // The inner scope ends the ProgressLine before fclose, so anything it writes while being
    // destroyed still reaches the stream.
    line.Finish(updates, updates);
  }
  std::fclose(out);
  std::string text(buffer, size);
  free(buffer);
  return text;
}

TEST(ProgressLine, PlainOutputIsWholeLinesAFewSecondsApartAndTheLast) {
  // 400 reports of 0.05 s each make 20 s. With a 5 s interval that gives the first line, one each
  // at 5, 10, 15 and 20 s, and the last, with some lines possibly merging, hence the range 4 to 6.
  const std::string text = report(false, 400);  // 20 simulated seconds
  EXPECT_EQ(text.find('\r'), std::string::npos);
  const auto lines = std::count(text.begin(), text.end(), '\n');
  EXPECT_GE(lines, 4);  // the first, one each 5 s, and the last
  EXPECT_LE(lines, 6);
  EXPECT_NE(text.rfind("400/400 frames (100%)"), std::string::npos) << text;
}

TEST(ProgressLine, TerminalOutputRewritesOneLineAndEndsIt) {
  const std::string text = report(true, 400);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
  EXPECT_EQ(text.back(), '\n');
  // Ten reports a second at most: 20 s give about 200, not 400.
  const auto rewrites = std::count(text.begin(), text.end(), '\r');
  // 20 s at no more than ten rewrites a second is about 200, which is why the bounds are 150 and
  // 205.
  EXPECT_LE(rewrites, 205);
  EXPECT_GE(rewrites, 150);
}

TEST(ProgressLine, DescribesCountRateAndTimeLeft) {
  gNow = 0.0;
  ProgressLine plain(stdout, false, "frames", 5.0, fakeClock);
  // 300 of 900 is 33%. 300 in 10 s is 30 frames/s, and the 600 left at that rate take 20 s.
  EXPECT_EQ(plain.Describe(300, 900, 10.0), "300/900 frames (33%), 30.0 frames/s, 20 s left");
  // With no time elapsed there is no rate to give, so the line shows only the count and
  // percentage; when the count is complete, the time left is left out.
  EXPECT_EQ(plain.Describe(0, 900, 0.0), "0/900 frames (0%)");
  EXPECT_EQ(plain.Describe(900, 900, 30.0), "900/900 frames (100%), 30.0 frames/s");
  ProgressLine perMinute(stdout, false, "frames", 5.0, fakeClock);
  perMinute.ShowRatePerMinute();
  // 60 in 40 s is 1.5 a second, or 90 a minute. The 840 left take 560 s, and 60/900 rounds to 7%.
  EXPECT_EQ(perMinute.Describe(60, 900, 40.0), "60/900 frames (7%), 90.0 frames/min, 560 s left");
  ProgressLine terminal(stdout, true, "frames", 5.0, fakeClock);
  // Half of 900 fills 12 of the 24 cells. The opening bracket, the 24 cells, the closing bracket
  // and a space make the 27 characters compared.
  EXPECT_EQ(terminal.Describe(450, 900, 10.0).substr(0, 27), "[############............] ");
}

}  // namespace
}  // namespace ruvo::tools
