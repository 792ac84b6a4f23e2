// Zero-filling heap and the small memory and string helpers everything else builds on.
#pragma once

#include <cstdint>

namespace ruvo {

// A block of `size` bytes, always zero-filled; null when the heap cannot supply it.
void* allocZeroed(uint32_t size);
void freeBlock(void* block);
// count * elementSize bytes, zero-filled. A product that does not fit in 32 bits asks for
// 0xFFFFFFFF bytes, which fails (null) instead of wrapping to a small block.
void* allocArray(uint32_t count, uint32_t elementSize);

// Blocks that live until the process ends (songs, devices and their buffers) are never freed by
// their owners. A program that loads many songs in one process (the fuzzers, the soak test) makes
// them inside a HeapArena instead: every block allocZeroed hands out on this thread while the arena
// is the innermost one is freed when it ends, unless freeBlock has already freed it. Not for the
// show itself, and not for the audio thread (recording a block allocates).
class HeapArena {
 public:
  HeapArena();
  ~HeapArena();
  HeapArena(const HeapArena&) = delete;
  HeapArena& operator=(const HeapArena&) = delete;
  uint32_t blockCount() const;

 private:
  friend void* allocZeroed(uint32_t size);
  friend void freeBlock(void* block);
  struct Blocks;
  Blocks* blocks_;
  HeapArena* outer_;
};

// Blocks allocated while this lives belong to the process, not to an enclosing HeapArena (for
// tables shared by every song).
class HeapArenaPause {
 public:
  HeapArenaPause();
  ~HeapArenaPause();
  HeapArenaPause(const HeapArenaPause&) = delete;
  HeapArenaPause& operator=(const HeapArenaPause&) = delete;

 private:
  bool wasPaused_;
};

void* fillMemory(void* destination, uint8_t value, uint32_t count);
void* copyMemory(void* destination, const void* source, uint32_t count);
int32_t stringLength(const char* text);
char* appendString(char* destination, const char* source);

}  // namespace ruvo
