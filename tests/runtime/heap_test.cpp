/*
 * Exercises the runtime allocator and its byte helpers. allocZeroed and allocArray return
 * zero-filled blocks. A HeapArena counts the blocks allocated while it is alive, stops counting
 * one that is freed by hand, and frees the rest at scope end; a HeapArenaPause lets an allocation
 * stay out of it. runProcess calls each non-null initialiser in table order, then the show
 * function, and returns zero whatever the show returns.
 */
#include "runtime/heap.h"

#include <gtest/gtest.h>

#include <vector>

#include "runtime/entry.h"

namespace ruvo {
namespace {

TEST(Heap, BlocksAreZeroFilledEvenAfterReuse) {
  for (int round = 0; round < 3; ++round) {
    auto* block = static_cast<uint8_t*>(allocZeroed(4096));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 4096; ++i) ASSERT_EQ(block[i], 0) << i;
    fillMemory(block, 0xAB, 4096);  // dirty it so a reused block would show
    freeBlock(block);
  }
}

// Under the sanitizers a block freed twice or never freed fails the run, so these also check that
// the arena frees exactly what it still holds.
TEST(HeapArena, FreesWhatItHoldsAndForgetsWhatWasFreedEarly) {
  void* kept = nullptr;
  {
    HeapArena arena;
    void* early = allocZeroed(64);
    // This block is never freed by hand; only the arena's release at scope end frees it.
    allocArray(100, 8);
    EXPECT_EQ(arena.blockCount(), 2u);
    freeBlock(early);
    EXPECT_EQ(arena.blockCount(), 1u);
    {
      HeapArenaPause processWide;
      kept = allocZeroed(32);
    }
    EXPECT_EQ(arena.blockCount(), 1u);
  }
  static_cast<uint8_t*>(kept)[31] = 1;  // still the caller's
  freeBlock(kept);
}

TEST(HeapArena, InnerArenaHoldsItsOwnBlocksAndOuterOnesCanBeFreedInside) {
  HeapArena outer;
  void* outerBlock = allocZeroed(16);
  {
    HeapArena inner;
    allocZeroed(16);
    EXPECT_EQ(inner.blockCount(), 1u);
    // Freeing a block made under the outer arena leaves the inner count at 1. Afterwards the outer
    // count is 0, so the outer arena no longer holds that block.
    freeBlock(outerBlock);
    EXPECT_EQ(inner.blockCount(), 1u);
  }
  EXPECT_EQ(outer.blockCount(), 0u);
}

TEST(Heap, ArrayAllocationRejectsProductsBeyond32Bits) {
  // 0x10000 times 0x10000 is 2^32, one past the 32-bit range, so the result is null. 1000 times 12
  // is 12000 bytes, whose last index is 11999.
  EXPECT_EQ(allocArray(0x10000, 0x10000), nullptr);
  EXPECT_EQ(allocArray(0xFFFFFFFF, 2), nullptr);
  void* ok = allocArray(1000, 12);
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(static_cast<uint8_t*>(ok)[11999], 0);
  freeBlock(ok);
}

TEST(Heap, FillWritesExactlyCountBytes) {
  for (uint32_t count : {0u, 1u, 3u, 4u, 7u, 9u}) {
    uint8_t buffer[16] = {};
    // Starting one byte in, with odd counts, shows that no byte before or past the span is
    // touched.
    fillMemory(buffer + 1, 0x5A, count);
    EXPECT_EQ(buffer[0], 0) << count;
    for (uint32_t i = 0; i < count; ++i) EXPECT_EQ(buffer[1 + i], 0x5A) << count;
    for (uint32_t i = 1 + count; i < 16; ++i) EXPECT_EQ(buffer[i], 0) << count;
  }
}

TEST(Heap, CopyRunsFromTheLowestAddressUpward) {
  // An overlapping forward copy smears the first byte: the defined one-byte-at-a-time order.
  uint8_t buffer[6] = {1, 2, 3, 4, 5, 6};
  copyMemory(buffer + 1, buffer, 4);
  const uint8_t expected[6] = {1, 1, 1, 1, 1, 6};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(buffer[i], expected[i]) << i;
}

TEST(Strings, LengthAndAppend) {
  char buffer[32] = "ruvo";
  EXPECT_EQ(stringLength(buffer), 4);
  EXPECT_EQ(stringLength(""), 0);
  EXPECT_EQ(appendString(buffer, " show"), buffer);
  EXPECT_STREQ(buffer, "ruvo show");
  appendString(buffer, "");
  EXPECT_STREQ(buffer, "ruvo show");
}

std::vector<int> calls;
void first() { calls.push_back(1); }
void second() { calls.push_back(2); }
int showResult = 0;
int fakeShow(void*, void* previous, char* commandLine, int showCommand) {
  calls.push_back(previous == nullptr && commandLine == nullptr && showCommand == 0 ? 9 : -1);
  return showResult;
}

TEST(Entry, RunsNonEmptySlotsInOrderThenTheShowAndAlwaysExitsWithZero) {
  const Initialiser table[] = {first, nullptr, second, first};
  for (int result : {0, 1, -7}) {
    calls.clear();
    showResult = result;
    EXPECT_EQ(runProcess(table, table + 4, fakeShow), 0);
    EXPECT_EQ(calls, (std::vector<int>{1, 2, 1, 9}));
  }
}

TEST(Entry, RunInitialisersStopsBeforeLast) {
  const Initialiser table[] = {first, second};
  calls.clear();
  // The range is half-open, so table + 1 as the end runs only the first slot.
  runInitialisers(table, table + 1);
  EXPECT_EQ(calls, (std::vector<int>{1}));
}

}  // namespace
}  // namespace ruvo
