/*
 * Compares two accounts of the same disc: the byte ranges that its FST names, and the places of
 * its boot catalog and ISO 9660 files. The FST's ranges are merged first, so that one lookup
 * settles whether a stretch is covered. The catalog's sector and then each non-empty file of the
 * volume tree are looked up in them, and what is not covered ends up in the warning's text. An
 * unreadable FST gives no ranges, so everything looked up counts as left out; an unreadable boot
 * record or volume adds nothing to the warning.
 */
#include "boot/fst_coverage.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <cstdint>
#include <vector>

#include "base/endian.h"
#include "disc/boot_layout.h"
#include "disc/console_disc.h"
#include "disc/console_fst.h"
#include "disc/el_torito.h"
#include "disc/iso9660_volume.h"

namespace vorlin {

namespace {

// Half-open: `end` is the first byte behind the range, so ranges touch when one's end equals the
// next one's begin.
struct byte_range {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
};

// Ordered stretches that neither overlap nor touch, covering what `ranges` cover.
std::vector<byte_range> merged(std::vector<byte_range> ranges) {
  std::sort(ranges.begin(), ranges.end(), [](const byte_range& a, const byte_range& b) { return a.begin < b.begin; });
  std::vector<byte_range> out;
  for (const byte_range& r : ranges) {
    if (!out.empty() && r.begin <= out.back().end) {
      // The maximum matters when a range lies inside the one before: [0, 100) then [10, 20) must
      // stay [0, 100).
      out.back().end = std::max(out.back().end, r.end);
    } else {
      out.push_back(r);
    }
  }
  return out;
}

// True when [begin, end) lies inside what the merged stretches cover.
bool is_named(const std::vector<byte_range>& ranges, std::uint64_t begin, std::uint64_t end) {
  // Finds the first stretch that begins past `begin`; only the one before it can hold `begin`. As
  // merged stretches never touch, a gap follows that one, so an `end` beyond its end is not
  // covered. With [0x1000, 0x3000) and [0x5000, 0x6000), 0x2000 to 0x3000 is named, 0x2000 to
  // 0x3001 is not.
  auto after = std::upper_bound(ranges.begin(), ranges.end(), begin,
                                [](std::uint64_t at, const byte_range& r) { return at < r.begin; });
  if (after == ranges.begin()) return false;
  return end <= std::prev(after)->end;
}

// The stretches of the disc that the FST's files name, merged; none when the disc
// header's FST cannot be read or is no table. An FST is read up to the
// size that the apploader places; a larger one names nothing here.
std::vector<byte_range> fst_ranges(disc_reader& disc) {
  std::array<std::uint8_t, 8> words{};
  if (!disc.read(layout::fst_offset_at, words.data(), words.size())) return {};
  const std::uint32_t offset = load_be32(&words[0]);
  const std::uint32_t size = load_be32(&words[4]);
  // Checked before the buffer is allocated, as the size comes straight from the disc.
  if (size == 0 || size > largest_fst_size) return {};
  std::vector<std::uint8_t> fst(size);
  if (!disc.read(offset, fst.data(), fst.size())) return {};
  const auto files = decode_fst_files(fst);
  if (!files) return {};
  std::vector<byte_range> ranges;
  // Empty files name no bytes. The end is summed in 64 bits, so it cannot wrap at 2^32.
  for (const fst_file& file : *files)
    if (file.length != 0) ranges.push_back({file.offset, std::uint64_t{file.offset} + file.length});
  return merged(std::move(ranges));
}

// The catalog's sector, as the apploader finds it through the boot record.
std::optional<std::uint64_t> catalog_offset(disc_reader& disc) {
  std::array<std::uint8_t, iso_sector_size> sector{};
  if (!disc.read(static_cast<std::uint64_t>(sector_offset(boot_record_sector)), sector.data(), sector.size()))
    return std::nullopt;
  const boot_record record = decode_boot_record(sector);
  if (!record.names_el_torito) return std::nullopt;
  return static_cast<std::uint64_t>(sector_offset(record.catalog_sector));
}

// Adds to both counters, which the caller must set to zero. An empty file counts in `files` but is
// never left out, having no bytes to lose.
void count_left_out(const iso_node& node, const std::vector<byte_range>& ranges, std::size_t& files,
                    std::size_t& left_out) {
  for (const iso_node& child : node.children) {
    if (child.is_directory) {
      count_left_out(child, ranges, files, left_out);
      continue;
    }
    ++files;
    if (child.length != 0 && !is_named(ranges, child.offset, child.offset + child.length)) ++left_out;
  }
}

std::string plural(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

std::optional<std::string> console_tools_warning(disc_reader& disc) {
  const std::vector<byte_range> ranges = fst_ranges(disc);
  const std::optional<std::uint64_t> catalog = catalog_offset(disc);
  const bool catalog_left_out = catalog && !is_named(ranges, *catalog, *catalog + iso_sector_size);

  std::size_t files = 0;
  std::size_t left_out = 0;
  iso_volume volume;
  const volume_reader read = [&disc](std::uint64_t offset, std::uint8_t* into, std::size_t count) {
    return disc.read(offset, into, count);
  };
  // If the volume cannot be read, both counts stay 0 and only the catalog can bring a warning.
  if (read_iso_volume(read, volume).empty()) count_left_out(volume.root, ranges, files, left_out);
  if (!catalog_left_out && left_out == 0) return std::nullopt;

  std::string what;
  if (catalog_left_out) what = "its boot catalog";
  if (catalog_left_out && left_out != 0) what += " and ";
  // The noun follows the total, not the number left out: "1 of its 3 ISO 9660 files".
  if (left_out != 0) what += std::to_string(left_out) + " of its " + plural(files, "ISO 9660 file", "ISO 9660 files");
  return "the disc's FST leaves out " + what +
         ": console disc tools that copy, convert or scrub a disc by its FST (to CISO or RVZ, say) "
         "keep only what it names" +
         (catalog_left_out ? ", and without its boot catalog the disc they give would not start" : std::string()) +
         "; vorlin-mkdisc makes discs whose FST names every file";
}

}  // namespace vorlin
