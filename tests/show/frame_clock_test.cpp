#include "show/frame_clock.h"

#include <gtest/gtest.h>

namespace ruvo {
namespace {

TEST(FrameClock, BranchAndEndFollowTheMusicClock) {
  const struct {
    uint32_t ms;
    bool title, ended;
  } cases[] =
      {
          {0, false, false},         {23999, false, false}, {24000, false, false},
          {24001, true, false},      {29999, true, false},  {30000, true, true},
          {4000000000u, true, true},  // read as unsigned: a large clock ends the show, never
                                      // rewinds it
      };
  for (const auto& c : cases) {
    const FrameClock clock = frameClockFrom(MusicTime{c.ms, 0.0f});
    EXPECT_EQ(clock.ms, c.ms);
    EXPECT_EQ(isTitleFrame(clock), c.title) << c.ms;
    EXPECT_EQ(showHasEnded(clock), c.ended) << c.ms;
  }
}

}  // namespace
}  // namespace ruvo
