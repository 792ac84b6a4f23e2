/*
 * Hands out zero-filled blocks from the system heap (the process heap on Windows, calloc
 * elsewhere) and, per thread, records each in the innermost open HeapArena unless a HeapArenaPause
 * is active. Arenas form a stack through outer_: constructing one pushes it, and destroying it
 * frees every block it still holds and pops it, so arenas on a thread must end in reverse order of
 * creation. freeBlock searches that chain from the innermost arena outward, erasing the block from
 * whichever arena recorded it before returning it to the system.
 */
#include "runtime/heap.h"

#include <cstdlib>
#include <cstring>
#include <unordered_set>

#ifdef _WIN32
#include <windows.h>
#endif

namespace ruvo {

namespace {

thread_local HeapArena* innermostArena = nullptr;
// Set by HeapArenaPause; while true, allocZeroed records nothing, but freeBlock still searches the
// open arenas.
thread_local bool arenaPaused = false;

void* allocFromSystem(uint32_t size) {
#ifdef _WIN32
  return HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size);
#else
  // calloc zero-fills; a size of 0 still yields a distinct block, as the process heap does.
  return std::calloc(size == 0 ? 1 : size, 1);
#endif
}

void freeToSystem(void* block) {
#ifdef _WIN32
  HeapFree(GetProcessHeap(), 0, block);
#else
  std::free(block);
#endif
}

}  // namespace

struct HeapArena::Blocks {
  std::unordered_set<void*> live;
};

HeapArena::HeapArena() : blocks_(new Blocks), outer_(innermostArena) { innermostArena = this; }

HeapArena::~HeapArena() {
  for (void* block : blocks_->live) freeToSystem(block);
  delete blocks_;
  innermostArena = outer_;
}

uint32_t HeapArena::blockCount() const { return static_cast<uint32_t>(blocks_->live.size()); }

// Saving the previous flag lets pauses nest: when an inner pause ends, the outer one still holds.
HeapArenaPause::HeapArenaPause() : wasPaused_(arenaPaused) { arenaPaused = true; }

HeapArenaPause::~HeapArenaPause() { arenaPaused = wasPaused_; }

void* allocZeroed(uint32_t size) {
  void* block = allocFromSystem(size);
  if (block != nullptr && innermostArena != nullptr && !arenaPaused) {
    innermostArena->blocks_->live.insert(block);
  }
  return block;
}

void freeBlock(void* block) {
  // A block is freed by the arena it was made in; any arena still open may hold it.
  for (HeapArena* arena = innermostArena; arena != nullptr; arena = arena->outer_) {
    if (arena->blocks_->live.erase(block) != 0) break;
  }
  freeToSystem(block);
}

void* allocArray(uint32_t count, uint32_t elementSize) {
  const uint64_t bytes = static_cast<uint64_t>(count) * elementSize;
  // For example, 2^20 floats of 4 bytes is 4 MiB and passes, while 65536 x 65536 is 2^32 and
  // exceeds the limit.
  if (bytes > 0xFFFFFFFFull) {
#ifdef _WIN32
    return allocZeroed(0xFFFFFFFFu);
#else
    return nullptr;  // the C allocator would grant 4 GiB on a 64-bit machine; the heap would not
#endif
  }
  return allocZeroed(static_cast<uint32_t>(bytes));
}

void* fillMemory(void* destination, uint8_t value, uint32_t count) {
  auto* out = static_cast<uint8_t*>(destination);
  // Spreads the byte over all four bytes of a word, so 0xAB becomes 0xABABABAB; the last count % 4
  // bytes are written one at a time.
  const uint32_t word = value * 0x01010101u;
  uint32_t words = count / 4;
  for (uint32_t i = 0; i < words; ++i, out += 4) std::memcpy(out, &word, 4);
  for (uint32_t i = 0; i < count % 4; ++i) *out++ = value;
  return destination;
}

void* copyMemory(void* destination, const void* source, uint32_t count) {
  auto* out = static_cast<uint8_t*>(destination);
  const auto* in = static_cast<const uint8_t*>(source);
  for (uint32_t i = 0; i < count; ++i) out[i] = in[i];
  return destination;
}

int32_t stringLength(const char* text) {
  int32_t length = 0;
  while (text[length] != 0) ++length;
  return length;
}

char* appendString(char* destination, const char* source) {
  char* out = destination + stringLength(destination);
  while ((*out++ = *source++) != 0) {
  }
  return destination;
}

}  // namespace ruvo
