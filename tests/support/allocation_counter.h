// Counts operator new calls while armed, for tests of code that must never allocate (the audio
// thread's tick and render path). A test program that includes this links allocation_counter.cpp,
// which replaces the global operator new and delete.
#pragma once

#include <atomic>

namespace ruvo::test {

extern std::atomic<bool> allocationsArmed;
extern std::atomic<int> allocationCount;

// Arms the counter for its lifetime; count() says how many allocations happened meanwhile.
class AllocationWatch {
 public:
  AllocationWatch() {
    allocationCount = 0;
    allocationsArmed = true;
  }
  ~AllocationWatch() { allocationsArmed = false; }
  int count() const { return allocationCount.load(); }
};

}  // namespace ruvo::test
