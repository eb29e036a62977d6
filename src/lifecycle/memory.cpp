// Every allocation of the program goes through these, so that a request that cannot be met ends
// in the memory report instead of an exception nobody handles.

#include <cstdint>
#include <cstdlib>
#include <new>

#include "lifecycle/lifecycle.h"

namespace {

// Does not return null: on_memory_exhausted ends the program. A size of 0 becomes 1 because
// malloc(0) may itself return null, which would be mistaken for exhaustion.
void* allocate(std::size_t size) {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) recall::on_memory_exhausted(size);
  return block;
}

// Aligned blocks are carved out of a larger plain block; the word before the aligned address
// holds the plain block's address, so that no platform-specific aligned allocator is needed.
void* allocate_aligned(std::size_t size, std::align_val_t alignment) {
  const auto align = static_cast<std::size_t>(alignment);
  // Room for the stored pointer plus the padding that alignment may need. The check below keeps
  // size + extra from wrapping around to a small request.
  const std::size_t extra = align + sizeof(void*);
  if (size > SIZE_MAX - extra) recall::on_memory_exhausted(size);
  auto* raw = static_cast<char*>(allocate(size + extra));
  const auto start = reinterpret_cast<std::uintptr_t>(raw) + sizeof(void*);
  // Rounds up to a multiple of align, which must be a power of two for the mask to work. With
  // 8-byte pointers, align 32 and raw at 0x1010, start is 0x1018 and aligned is 0x1020, leaving
  // 0x1018 for the saved address.
  const std::uintptr_t aligned = (start + align - 1) & ~(static_cast<std::uintptr_t>(align) - 1);
  reinterpret_cast<void**>(aligned)[-1] = raw;
  return reinterpret_cast<void*>(aligned);
}

// Accepts only null or a pointer from allocate_aligned, since it reads the word before the block.
void release_aligned(void* block) noexcept {
  if (block != nullptr) std::free(static_cast<void**>(block)[-1]);
}

}  // namespace

void* operator new(std::size_t size) {
  return allocate(size);
}
void* operator new[](std::size_t size) {
  return allocate(size);
}
// The nothrow forms also end the program when memory runs out, so their callers do not see a null
// result.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return allocate(size);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return allocate_aligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return allocate_aligned(size, alignment);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return allocate_aligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return allocate_aligned(size, alignment);
}

void operator delete(void* block) noexcept {
  std::free(block);
}
void operator delete[](void* block) noexcept {
  std::free(block);
}
// The size is ignored, as free needs only the pointer.
void operator delete(void* block, std::size_t) noexcept {
  std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
  std::free(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
  std::free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
  std::free(block);
}
// Aligned deletes must take this path: the caller's pointer lies inside the malloc block, and free
// needs that block's start.
void operator delete(void* block, std::align_val_t) noexcept {
  release_aligned(block);
}
void operator delete[](void* block, std::align_val_t) noexcept {
  release_aligned(block);
}
void operator delete(void* block, std::size_t, std::align_val_t) noexcept {
  release_aligned(block);
}
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept {
  release_aligned(block);
}
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  release_aligned(block);
}
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  release_aligned(block);
}
