// The rules every row of a post chain must keep, whatever the chain does: a pass runs a compute
// shader, reads only what the frame or an earlier pass has written, never reads the target it
// writes (nothing may be bound for reading and writing at once), and binds each input by a name.
#include "show/post_chain.h"

#include <gtest/gtest.h>

#include <set>

namespace ruvo {
namespace {

void expectWellFormed(const PostChain& chain) {
  ASSERT_FALSE(chain.empty());
  std::set<PostImage> written = {PostImage::SceneTarget};  // what the frame drew before the chain
  for (size_t i = 0; i < chain.size(); ++i) {
    const PostPass& pass = chain[i];
    SCOPED_TRACE("row " + std::to_string(i) + " (" + showShaderSource(pass.shader).name + ")");
    EXPECT_TRUE(showShaderSource(pass.shader).IsCompute());
    EXPECT_TRUE(pass.inputs[0].name) << "a pass reads at least one image";
    for (const PostInput& input : pass.inputs) {
      if (!input.name) continue;
      EXPECT_NE(input.image, pass.output) << input.name << " is also the output";
      EXPECT_TRUE(written.count(input.image)) << input.name << " reads an image not yet written";
    }
    for (const PostConstant& constant : pass.constants) {
      if (constant.name) EXPECT_TRUE(constant.count >= 1 && constant.count <= 4) << constant.name;
    }
    written.insert(pass.output);
  }
}

TEST(PostChain, EveryRowReadsWhatWasWrittenBeforeAndNeverItsOwnOutput) {
  {
    SCOPED_TRACE("main chain");
    expectWellFormed(mainPostChain());
  }
  {
    SCOPED_TRACE("title chain");
    expectWellFormed(titlePostChain());
  }
}

}  // namespace
}  // namespace ruvo
