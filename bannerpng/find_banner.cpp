#include "bannerpng/find_banner.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "base/endian.h"
#include "base/platform_file.h"
#include "disc/banner_layout.h"
#include "disc/boot_layout.h"
#include "disc/console_fst.h"

namespace vorlin {

namespace {

using bytes = std::vector<std::uint8_t>;

// Every place read here is the one that the boot header image's layout names.
constexpr layout::field block_field(std::initializer_list<std::string_view> path) {
  return *layout::find_field(layout::block_fields, path);
}
constexpr layout::field disc_magic = block_field({"disc_header", "disc_magic"});
constexpr std::size_t fst_offset_at = block_field({"disc_header", "fst_offset"}).offset;
constexpr std::size_t fst_size_at = block_field({"disc_header", "fst_size"}).offset;
constexpr std::size_t disc_header_size = layout::disc_header_region.size;
constexpr std::string_view banner_magic = layout::banner_fields[0].text;
constexpr std::size_t banner_size = layout::banner_size;
// A bound of the viewer's own: no FST of a console disc comes near it.
constexpr std::uint32_t largest_plausible_fst_size = 0x100000;

static_assert(layout::banner_fields[0].name == "magic" && banner_magic.size() == 4);

// A file open for reading, with its path for the messages.
struct input_file {
  const std::string& path;
  platform_file file;
};

// A read that comes back short has either met the end of the file, which
// says where the file is cut, or been refused, which the system explains.
std::string read_at(input_file& input, std::uint64_t offset, std::size_t size, const char* what, bytes& out) {
  out.assign(size, 0);
  errno = 0;
  if (input.file.seek_to(static_cast<std::int64_t>(offset)) && input.file.read(out.data(), size) == size)
    return {};
  if (errno != 0) return "cannot read " + input.path + ": " + std::strerror(errno);
  return std::string("the file ends inside the ") + what;
}

// Where the root directory's file entry named opening.bnr puts the banner.
struct banner_entry {
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
};

std::string find_banner_entry(const bytes& fst, banner_entry& found) {
  std::uint32_t count = 0;
  if (auto problem = read_fst_entry_count(fst, count); !problem.empty()) return problem;
  for (std::uint32_t i = 1; i < count;) {
    const fst_entry entry = decode_fst_entry(&fst[std::size_t{i} * fst_entry_bytes]);
    if (entry.is_directory()) {  // opening.bnr lies in the root itself
      i = std::max(i + 1, entry.second_word);
      continue;
    }
    const std::optional<fst_stored_name> name = fst_name_at(fst, count, entry.name_offset);
    if (name && name->text == layout::banner_file_name) {
      found = {entry.first_word, entry.second_word};
      return {};
    }
    ++i;
  }
  return "the FST has no file opening.bnr";
}

// The banner of a disc image, through its disc header and FST.
std::string find_banner_on_disc(input_file& input, found_banner& found) {
  bytes header;
  if (auto problem = read_at(input, 0, disc_header_size, "disc header", header); !problem.empty()) return problem;
  if (load_be32(&header[disc_magic.offset]) != disc_magic.number)
    return input.path + " is neither a banner file nor a console disc image";
  const std::uint32_t fst_offset = load_be32(&header[fst_offset_at]);
  const std::uint32_t fst_size = load_be32(&header[fst_size_at]);
  if (fst_size > largest_plausible_fst_size) return "the disc header's FST size is implausible";
  bytes fst;
  if (auto problem = read_at(input, fst_offset, fst_size, "FST", fst); !problem.empty()) return problem;
  banner_entry entry;
  if (auto problem = find_banner_entry(fst, entry); !problem.empty()) return problem;
  if (entry.length != banner_size)
    return "opening.bnr is " + std::to_string(entry.length) + " bytes, not " + std::to_string(banner_size);
  char where[64];
  std::snprintf(where, sizeof where, "opening.bnr at 0x%X, %u bytes", entry.offset, entry.length);
  found.where = where;
  if (auto problem = read_at(input, entry.offset, entry.length, "banner", found.bytes); !problem.empty())
    return problem;
  if (!std::equal(banner_magic.begin(), banner_magic.end(), found.bytes.begin()))
    return "opening.bnr does not begin with " + std::string(banner_magic);
  return {};
}

// Only a regular file is opened (platform_file refuses the rest, and a
// directory reads as empty); the system's own word says what else it is.
std::string not_a_regular_file(const std::string& path) {
  const std::optional<file_type> type = type_of_path(path.c_str());
  if (!type || *type == file_type::regular) return {};
  if (*type == file_type::directory) return "cannot read " + path + ": " + std::strerror(EISDIR);
  return path + " is not a regular file";
}

}  // namespace

std::string find_banner(const std::string& path, found_banner& found) {
  if (auto problem = not_a_regular_file(path); !problem.empty()) return problem;
  errno = 0;
  auto opened = platform_file::open_existing(path.c_str(), platform_file::access::read_only);
  if (!opened) {
    // No reason from the system: the path has just become something else.
    if (errno == 0) return path + " is not a regular file";
    return "cannot open " + path + ": " + std::strerror(errno);
  }
  input_file input{path, std::move(*opened)};
  bytes start;
  if (auto problem = read_at(input, 0, banner_magic.size(), "banner's magic", start); !problem.empty())
    return problem;
  if (!std::equal(start.begin(), start.end(), banner_magic.begin())) return find_banner_on_disc(input, found);
  found.where = "banner file " + path;
  return read_at(input, 0, banner_size, "banner", found.bytes);
}

}  // namespace vorlin
