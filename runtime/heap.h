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

void* fillMemory(void* destination, uint8_t value, uint32_t count);
void* copyMemory(void* destination, const void* source, uint32_t count);
int32_t stringLength(const char* text);
char* appendString(char* destination, const char* source);

}  // namespace ruvo
