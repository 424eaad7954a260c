#include "bootsim/memory_block.h"

#include <cstdlib>
#include <new>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace vorlin {

namespace {

// The start is aligned to a huge page, so that the system can back the
// block with 2 MiB pages: filling all of main memory then takes a dozen page
// faults instead of thousands.
constexpr std::size_t alignment = std::size_t{2} << 20;

void ask_for_huge_pages([[maybe_unused]] std::uint8_t* bytes, [[maybe_unused]] std::size_t size) {
#ifdef __linux__
  // Only advice: without huge pages the block works the same, more slowly.
  (void)::madvise(bytes, size, MADV_HUGEPAGE);
#endif
}

}  // namespace

// calloc, not a zero-filled vector: a large calloc takes fresh pages from the
// system, which are zero already, so nothing is written until the run does.
// The extra room lets the start be aligned.
memory_block::memory_block(std::size_t size)
    : allocation_(std::calloc(size + alignment, 1)), size_(size) {
  if (!allocation_) throw std::bad_alloc();
  const auto at = reinterpret_cast<std::uintptr_t>(allocation_.get());
  bytes_ = static_cast<std::uint8_t*>(allocation_.get()) + (alignment - at % alignment) % alignment;
  ask_for_huge_pages(bytes_, size_);
}

void memory_block::release::operator()(void* allocation) const { std::free(allocation); }

}  // namespace vorlin
