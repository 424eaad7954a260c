#pragma once
// The host bytes behind an emulated memory. The engine is given them instead
// of allocating its own, so that the processor, the disc drive's DMA and the
// judges all work on the one copy, and a run's result can keep main memory
// after the engine is gone without copying 24 MiB.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace vorlin {

class memory_block {
 public:
  // `size` zero bytes, page aligned for the engine. The pages come from the
  // system untouched: memory that no one writes costs nothing. Throws
  // std::bad_alloc when the system has no room.
  explicit memory_block(std::size_t size);

  std::uint8_t* data() { return bytes_; }
  const std::uint8_t* data() const { return bytes_; }
  std::size_t size() const { return size_; }
  const std::uint8_t* begin() const { return bytes_; }
  const std::uint8_t* end() const { return bytes_ + size_; }
  std::uint8_t operator[](std::size_t offset) const { return bytes_[offset]; }
  std::span<const std::uint8_t> bytes() const { return {bytes_, size_}; }

 private:
  struct release {
    void operator()(void* allocation) const;
  };
  std::unique_ptr<void, release> allocation_;
  std::uint8_t* bytes_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace vorlin
