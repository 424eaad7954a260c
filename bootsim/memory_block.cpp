#include "bootsim/memory_block.h"

#include <cstdlib>
#include <new>

namespace vorlin {

namespace {

constexpr std::size_t page_size = 4096;

}  // namespace

// calloc, not a zero-filled vector: a large calloc takes fresh pages from the
// system, which are zero already, so nothing is written until the run does.
// The extra page leaves room to align the start.
memory_block::memory_block(std::size_t size)
    : allocation_(std::calloc(size + page_size, 1)), size_(size) {
  if (!allocation_) throw std::bad_alloc();
  const auto at = reinterpret_cast<std::uintptr_t>(allocation_.get());
  bytes_ = static_cast<std::uint8_t*>(allocation_.get()) + (page_size - at % page_size) % page_size;
}

void memory_block::release::operator()(void* allocation) const { std::free(allocation); }

}  // namespace vorlin
