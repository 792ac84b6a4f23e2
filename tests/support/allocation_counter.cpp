/*
 * Replaces the global operator new and delete with malloc and free, counting each allocation while
 * allocationsArmed is set, so that AllocationWatch in the header can report how many happened
 * during its lifetime. Both counters are atomics, so allocations on other threads, such as the
 * audio thread, are counted too. The nothrow forms return null on failure, while the plain forms
 * throw std::bad_alloc. The four delete forms all free, matching the malloc behind every new.
 */
#include "support/allocation_counter.h"

#include <cstdlib>
#include <new>

namespace ruvo::test {
std::atomic<bool> allocationsArmed{false};
std::atomic<int> allocationCount{0};
}  // namespace ruvo::test

namespace {
// The counter is checked before malloc runs, so a failed allocation is counted too. A zero-byte
// request becomes one byte, so new of size 0 still gets a distinct pointer.
void* countedAllocation(std::size_t size) noexcept {
  if (ruvo::test::allocationsArmed.load()) ruvo::test::allocationCount.fetch_add(1);
  return std::malloc(size == 0 ? 1 : size);
}
void* countedOrThrow(std::size_t size) {
  void* p = countedAllocation(size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
}  // namespace

void* operator new(std::size_t size) { return countedOrThrow(size); }
void* operator new[](std::size_t size) { return countedOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return countedAllocation(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return countedAllocation(size);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
