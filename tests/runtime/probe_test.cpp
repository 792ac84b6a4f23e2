// The test build's event probe: lines reach the installed sink formatted and whole, nothing
// happens without a sink, and an overlong line is cut rather than lost.
#include "runtime/probe.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ruvo {
namespace {

void collect(const char* line, void* context) {
  static_cast<std::vector<std::string>*>(context)->push_back(line);
}

class ProbeTest : public ::testing::Test {
 protected:
  void SetUp() override { installProbeSink(collect, &lines); }
  void TearDown() override { installProbeSink(nullptr, nullptr); }
  std::vector<std::string> lines;
};

TEST_F(ProbeTest, LinesReachTheSinkFormatted) {
  EXPECT_TRUE(probing());
  probeEvent("asset %s: %s", "SceneTarget", "created");
  probeEvent("frames presented: %u", 42u);
  EXPECT_EQ(lines,
            (std::vector<std::string>{"asset SceneTarget: created", "frames presented: 42"}));
}

TEST_F(ProbeTest, NothingArrivesWithoutASink) {
  installProbeSink(nullptr, nullptr);
  EXPECT_FALSE(probing());
  probeEvent("lost %d", 1);
  EXPECT_TRUE(lines.empty());
}

TEST_F(ProbeTest, AnOverlongLineIsCutNotDropped) {
  const std::string longText(400, 'x');
  probeEvent("shader failed: %s", longText.c_str());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].size(), kMaxProbeLine);
  EXPECT_EQ(lines[0].rfind("shader failed: xxx", 0), 0u);
}

}  // namespace
}  // namespace ruvo
