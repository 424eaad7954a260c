#include "mkdisc/copy_bodies.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "base/descriptor_io.h"
#include "disc/el_torito.h"

namespace vorlin {

namespace {

// Files from this size on are read in blocks. Below it, the cost of a file
// is its opening and checks more than its bytes, and it is read a sector at
// a time, as libisofs reads it.
constexpr std::uint64_t block_reads_from = 1u << 20;
// The block: reads of a large file end at its multiples on the disc, where
// the page cache takes whole pages; small files are gathered into a block.
constexpr std::size_t block_size = 1u << 20;
// A block goes to the file in writes of this size: for a larger write the
// page cache takes larger pages, whose allocation can stall each write for a
// millisecond and more.
constexpr std::size_t write_piece = 128u << 10;
// The unit in which written bytes are handed to the disk (body_writer).
constexpr std::uint64_t write_out_unit = 4u << 20;

std::uint64_t whole_sectors(std::uint64_t length) {
  return (length + iso_sector_size - 1) / iso_sector_size * iso_sector_size;
}

const iso_node* child_named(const std::unordered_map<std::string_view, const iso_node*>& children,
                            const std::string& name) {
  const auto found = children.find(name);
  return found == children.end() ? nullptr : found->second;
}

std::unordered_map<std::string_view, const iso_node*> children_of(const iso_node& folder) {
  std::unordered_map<std::string_view, const iso_node*> children;
  children.reserve(folder.children.size());
  for (const iso_node& child : folder.children) children.emplace(child.name, &child);
  return children;
}

// Each file of `inputs` at its node of `folder`; false when a file or a
// folder is missing, or a file's length is not what was scanned.
bool place_inputs(const iso_node& folder, const std::vector<scanned_input>& inputs, body_plan& out) {
  const auto children = children_of(folder);
  for (const scanned_input& input : inputs) {
    if (input.type != scanned_input::kind::file && input.type != scanned_input::kind::folder) continue;
    const iso_node* node = child_named(children, input.name);
    if (node == nullptr || node->is_directory != (input.type == scanned_input::kind::folder)) return false;
    if (input.type == scanned_input::kind::folder) {
      if (!place_inputs(*node, input.children, out)) return false;
      continue;
    }
    const auto size = static_cast<std::uint64_t>(input.info.st_size);
    if (node->length != size) return false;
    if (size == 0) {
      out.empty_files.push_back(&input);
    } else {
      out.bodies.push_back({node->offset, size, &input});
    }
  }
  return true;
}

// Sorted by place, hard links (one place for two names) once; true when the
// bodies then fill the image's end one behind the other, from a place at
// or behind `data_start`.
bool fill_the_image(std::vector<file_body>& bodies, std::uint64_t data_start, std::uint64_t image_end) {
  std::sort(bodies.begin(), bodies.end(),
            [](const file_body& a, const file_body& b) { return a.offset < b.offset; });
  if (bodies.front().offset < data_start) return false;
  std::vector<file_body> once;
  std::uint64_t next = bodies.front().offset;
  for (const file_body& body : bodies) {
    if (!once.empty() && body.offset == once.back().offset) {
      if (body.length != once.back().length) return false;
      continue;
    }
    if (body.offset != next) return false;
    next = body.offset + whole_sectors(body.length);
    once.push_back(body);
  }
  bodies = std::move(once);
  return next == image_end;
}

// Writes the bytes given to it at their places, gathering those that lie
// one behind the other into one write.
class body_writer {
 public:
  body_writer(int fd, std::uint64_t image_end, const iso_progress& progress)
      : fd_(fd), image_end_(image_end), progress_(progress), buffer_(block_size) {}

  // Room for `length` bytes at `offset`, which follows what is gathered;
  // gathered bytes are written first when there is not enough.
  unsigned char* room_at(std::uint64_t offset, std::size_t length, std::string& problem) {
    if (filled_ + length > buffer_.size() || (filled_ > 0 && start_ + filled_ != offset)) problem = flush();
    if (!problem.empty()) return nullptr;
    if (filled_ == 0) start_ = offset;
    unsigned char* room = buffer_.data() + filled_;
    filled_ += length;
    return room;
  }
  // The whole buffer, for one piece of a file copied outside it.
  unsigned char* scratch(std::string& problem) {
    problem = flush();
    return problem.empty() ? buffer_.data() : nullptr;
  }
  std::string flush() {
    if (filled_ == 0) return {};
    std::string problem = write_at(start_, buffer_.data(), filled_);
    filled_ = 0;
    return problem;
  }
  std::string write_at(std::uint64_t offset, const void* bytes, std::size_t count) {
    const auto* from = static_cast<const unsigned char*>(bytes);
    for (std::size_t done = 0; done < count;) {
      const std::size_t piece = std::min(write_piece, count - done);
      if (!write_all_at(fd_, offset + done, from + done, piece))
        return "cannot write the disc: " + std::string(std::strerror(errno));
      done += piece;
    }
    write_out_behind(offset + count);
    if (progress_) progress_(offset + count, image_end_);
    return {};
  }
  std::string zeros_at(std::uint64_t offset, std::size_t count) {
    static const unsigned char zeros[iso_sector_size] = {};
    return count == 0 ? std::string() : write_at(offset, zeros, count);
  }

 private:
  // What is written is handed to the disk while the copy goes on (on
  // Linux), so that the sync of the finished disc has little left to wait
  // for; a failure of that write-out is the sync's to report. It goes in
  // whole units that end a unit behind the last write: a write into a page
  // that is being written out waits for the disk, and the page cache's
  // pages (folios) may be as large as 2 MiB.
  void write_out_behind(std::uint64_t written_to) {
#if defined(SYNC_FILE_RANGE_WRITE)
    if (written_to < 2 * write_out_unit) return;
    const std::uint64_t until = written_to / write_out_unit * write_out_unit - write_out_unit;
    if (until <= written_out_) return;
    ::sync_file_range(fd_, static_cast<off_t>(written_out_), static_cast<off_t>(until - written_out_),
                      SYNC_FILE_RANGE_WRITE);
    written_out_ = until;
#else
    (void)written_to;
#endif
  }

  int fd_;
  std::uint64_t image_end_;
  const iso_progress& progress_;
  std::vector<unsigned char> buffer_;
  std::uint64_t start_ = 0;
  std::size_t filled_ = 0;
  std::uint64_t written_out_ = 0;
};

std::string copy_dol(const file_body& body, const std::vector<std::uint8_t>& dol, body_writer& out) {
  const std::size_t padded = whole_sectors(body.length);
  if (padded <= block_size) {
    std::string problem;
    unsigned char* room = out.room_at(body.offset, padded, problem);
    if (room == nullptr) return problem;
    std::memcpy(room, dol.data(), dol.size());
    std::memset(room + dol.size(), 0, padded - dol.size());
    return {};
  }
  if (auto problem = out.flush(); !problem.empty()) return problem;
  if (auto problem = out.write_at(body.offset, dol.data(), dol.size()); !problem.empty()) return problem;
  return out.zeros_at(body.offset + dol.size(), padded - dol.size());
}

// A fault is logged by the file and stops the copy with no words of its own.
std::string copy_small_file(const file_body& body, copy_fault_log& faults, body_writer& out) {
  const std::size_t padded = whole_sectors(body.length);
  std::string problem;
  unsigned char* room = out.room_at(body.offset, padded, problem);
  if (room == nullptr) return problem;
  checked_input file(*body.file, faults);
  if (!file.open()) return {};
  for (std::size_t done = 0; done < body.length;) {
    const long got = file.read(room + done, std::min<std::size_t>(iso_sector_size, body.length - done));
    if (got <= 0) return {};
    done += static_cast<std::size_t>(got);
  }
  std::memset(room + body.length, 0, padded - body.length);
  file.close();
  return {};
}

std::string copy_large_file(const file_body& body, copy_fault_log& faults, body_writer& out) {
  std::string problem;
  unsigned char* block = out.scratch(problem);
  if (block == nullptr) return problem;
  checked_input file(*body.file, faults);
  if (!file.open()) return {};
  for (std::uint64_t done = 0; done < body.length;) {
    const std::uint64_t at = body.offset + done;
    const std::size_t count =
        static_cast<std::size_t>(std::min<std::uint64_t>(block_size - at % block_size, body.length - done));
    const long got = file.read(block, count);
    if (got <= 0) return {};
    if (problem = out.write_at(at, block, static_cast<std::size_t>(got)); !problem.empty()) return problem;
    done += static_cast<std::uint64_t>(got);
  }
  if (!file.close()) return {};
  return out.zeros_at(body.offset + body.length, whole_sectors(body.length) - body.length);
}

}  // namespace

bool plan_bodies(const iso_volume& tree, const iso_content& content, std::uint64_t data_start,
                 std::uint64_t image_end, body_plan& out) {
  out = {};
  const iso_node* dol = child_named(children_of(tree.root), content.dol_name);
  if (dol == nullptr || dol->is_directory || dol->length != content.dol.size()) return false;
  out.bodies.push_back({dol->offset, dol->length, nullptr});
  if (!place_inputs(tree.root, content.inputs, out)) return false;
  if (!fill_the_image(out.bodies, data_start, image_end)) return false;
  out.start = out.bodies.front().offset;
  return true;
}

std::string copy_bodies(const body_plan& plan, const std::vector<std::uint8_t>& dol, int fd,
                        std::uint64_t image_end, const iso_progress& progress, copy_fault_log& faults) {
  body_writer out(fd, image_end, progress);
  for (const file_body& body : plan.bodies) {
    std::string problem;
    if (body.file == nullptr) {
      problem = copy_dol(body, dol, out);
    } else if (body.length < block_reads_from) {
      problem = copy_small_file(body, faults, out);
    } else {
      problem = copy_large_file(body, faults, out);
    }
    if (!problem.empty() || !faults.empty()) return problem;
  }
  if (auto problem = out.flush(); !problem.empty()) return problem;
  for (const scanned_input* empty : plan.empty_files) {
    checked_input file(*empty, faults);
    if (!file.open() || !file.close()) return {};
  }
  return {};
}

}  // namespace vorlin
