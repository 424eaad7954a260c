#include "disc/elf_to_dol.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include "base/endian.h"
#include "base/hex_text.h"
#include "disc/dol_header.h"

namespace vorlin {

namespace {

// ELF32 file header: identity bytes and the fields used here.
constexpr std::size_t elf_header_size = 52;
constexpr std::size_t elf_class_byte = 4;  // 1 = 32-bit
constexpr std::size_t elf_data_byte = 5;   // 2 = big-endian
constexpr std::size_t elf_type_field = 16;
constexpr std::size_t elf_machine_field = 18;
constexpr std::size_t elf_entry_field = 24;
constexpr std::size_t elf_phoff_field = 28;
constexpr std::size_t elf_phentsize_field = 42;
constexpr std::size_t elf_phnum_field = 44;
constexpr std::size_t elf_shoff_field = 32;
constexpr std::size_t elf_shentsize_field = 46;
constexpr std::size_t elf_shnum_field = 48;

constexpr std::uint8_t elf_class_32 = 1;
constexpr std::uint8_t elf_data_big_endian = 2;
constexpr std::uint16_t elf_type_executable = 2;
constexpr std::uint16_t elf_machine_powerpc = 20;

// ELF32 program header.
constexpr std::size_t program_header_size = 32;
constexpr std::size_t ph_type_field = 0;
constexpr std::size_t ph_offset_field = 4;
constexpr std::size_t ph_vaddr_field = 8;
constexpr std::size_t ph_filesz_field = 16;
constexpr std::size_t ph_memsz_field = 20;
constexpr std::size_t ph_flags_field = 24;

constexpr std::uint32_t pt_load = 1;
constexpr std::uint32_t pt_dynamic = 2;
constexpr std::uint32_t pt_interp = 3;
constexpr std::uint32_t pf_execute = 1;

// ELF32 section header: the fields that tell where a section's bytes lie.
constexpr std::size_t section_header_size = 40;
constexpr std::size_t sh_type_field = 4;
constexpr std::size_t sh_flags_field = 8;
constexpr std::size_t sh_offset_field = 16;
constexpr std::size_t sh_size_field = 20;

constexpr std::uint32_t sht_nobits = 8;
constexpr std::uint32_t shf_alloc = 2;

// The console's loader reads whole 32-byte blocks to 32-byte aligned places.
constexpr std::uint32_t dol_alignment = 32;
// Zero bytes between the last text segment and the first data segment.
constexpr std::uint32_t text_data_gap = 32;

struct elf_segment {
  int number = 0;  // index in the program header table, as messages name it
  std::uint32_t type = 0;
  std::uint32_t offset = 0;
  std::uint32_t address = 0;
  std::uint32_t file_size = 0;
  std::uint32_t memory_size = 0;
  bool executable = false;

  std::uint64_t padded_file_size() const {
    return (std::uint64_t{file_size} + dol_alignment - 1) / dol_alignment * dol_alignment;
  }
  // What a loader writes: the padded file bytes, then the BSS part.
  std::uint64_t memory_end() const {
    return std::uint64_t{address} + std::max<std::uint64_t>(memory_size, padded_file_size());
  }
};

// The file bytes of a section that the program loads.
struct file_range {
  std::uint32_t offset = 0;
  std::uint32_t size = 0;
};

// One DOL segment: an ELF segment, or several of one kind that lie end to
// end in memory, in ascending order of address.
struct dol_piece {
  std::vector<elf_segment> parts;

  std::uint32_t address() const { return parts.front().address; }
  std::uint64_t padded_length() const {
    return parts.back().address + parts.back().padded_file_size() - std::uint64_t{parts.front().address};
  }
};

struct address_range {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
};

struct failure {
  std::string message;
};

std::string program_header(int number) { return "program header " + std::to_string(number); }

std::optional<failure> check_identity(std::span<const std::uint8_t> elf) {
  static constexpr std::uint8_t magic[4] = {0x7F, 'E', 'L', 'F'};
  if (elf.size() < elf_header_size || !std::equal(magic, magic + 4, elf.begin()))
    return failure{"not an ELF file"};
  if (elf[elf_class_byte] != elf_class_32) return failure{"not a 32-bit ELF file"};
  if (elf[elf_data_byte] != elf_data_big_endian) return failure{"not a big-endian ELF file"};
  const std::uint16_t machine = load_be16(elf.data() + elf_machine_field);
  if (machine != elf_machine_powerpc)
    return failure{"not a PowerPC ELF file (machine " + std::to_string(machine) + ")"};
  const std::uint16_t type = load_be16(elf.data() + elf_type_field);
  if (type != elf_type_executable)
    return failure{"not an executable ELF file (type " + std::to_string(type) + ")"};
  return std::nullopt;
}

std::optional<failure> read_program_headers(std::span<const std::uint8_t> elf,
                                            std::vector<elf_segment>& segments) {
  const std::uint32_t table = load_be32(elf.data() + elf_phoff_field);
  const std::uint16_t entry_size = load_be16(elf.data() + elf_phentsize_field);
  const std::uint16_t count = load_be16(elf.data() + elf_phnum_field);
  if (count == 0) return std::nullopt;
  if (entry_size < program_header_size ||
      std::uint64_t{table} + std::uint64_t{entry_size} * count > elf.size())
    return failure{"program header table lies outside the file"};
  for (int number = 0; number < count; ++number) {
    const std::uint8_t* p =
        elf.data() + table + static_cast<std::size_t>(entry_size) * static_cast<std::size_t>(number);
    elf_segment segment;
    segment.number = number;
    segment.type = load_be32(p + ph_type_field);
    segment.offset = load_be32(p + ph_offset_field);
    segment.address = load_be32(p + ph_vaddr_field);
    segment.file_size = load_be32(p + ph_filesz_field);
    segment.memory_size = load_be32(p + ph_memsz_field);
    segment.executable = (load_be32(p + ph_flags_field) & pf_execute) != 0;
    segments.push_back(segment);
  }
  return std::nullopt;
}

// The allocated sections with file bytes, where the file has a section
// header table; without one, every file byte of a segment is taken as the
// program's.
struct loaded_sections {
  bool known = false;
  std::vector<file_range> ranges;
};

std::optional<failure> read_loaded_sections(std::span<const std::uint8_t> elf, loaded_sections& sections) {
  const std::uint32_t table = load_be32(elf.data() + elf_shoff_field);
  const std::uint16_t entry_size = load_be16(elf.data() + elf_shentsize_field);
  const std::uint16_t count = load_be16(elf.data() + elf_shnum_field);
  if (table == 0 || count == 0) return std::nullopt;
  sections.known = true;
  if (entry_size < section_header_size ||
      std::uint64_t{table} + std::uint64_t{entry_size} * count > elf.size())
    return failure{"section header table lies outside the file"};
  for (std::size_t number = 0; number < count; ++number) {
    const std::uint8_t* p = elf.data() + table + entry_size * number;
    const std::uint32_t size = load_be32(p + sh_size_field);
    if ((load_be32(p + sh_flags_field) & shf_alloc) == 0 || load_be32(p + sh_type_field) == sht_nobits ||
        size == 0)
      continue;
    sections.ranges.push_back({load_be32(p + sh_offset_field), size});
  }
  return std::nullopt;
}

// Linkers may load the file header and the program headers too: in a
// segment of their own, or in front of the first section of the code's
// segment, often at the bottom of memory where the console keeps its
// low-memory block. Those bytes are not the program's. What is left of a
// segment starts at its first section, or 32-byte block below it for a
// section that starts inside a block; a segment with no section's bytes
// keeps only its memory beyond the file bytes, a BSS, if it has any.
// Without section headers nothing is known of this, and the segment is kept.
std::optional<elf_segment> program_part(const elf_segment& segment, const loaded_sections& sections) {
  if (!sections.known) return segment;
  std::optional<std::uint32_t> first;
  for (const file_range& section : sections.ranges) {
    if (section.offset < segment.offset || section.offset - segment.offset >= segment.file_size) continue;
    if (!first || section.offset < *first) first = section.offset;
  }
  std::uint32_t skipped = segment.file_size;  // no section's bytes: all of them
  if (first) {
    const std::uint64_t start =
        (std::uint64_t{segment.address} + (*first - segment.offset)) / dol_alignment * dol_alignment;
    skipped = start < segment.address ? 0 : static_cast<std::uint32_t>(start - segment.address);
  }
  if (skipped == 0) return segment;
  elf_segment part = segment;
  part.offset += skipped;
  part.address += skipped;
  part.file_size -= skipped;
  part.memory_size = segment.memory_size > skipped ? segment.memory_size - skipped : 0;
  if (part.file_size == 0 && part.memory_size == 0) return std::nullopt;
  return part;
}

// Each loadable segment on its own: its bytes in the file, its place in memory.
std::optional<failure> check_segment(const elf_segment& segment, std::size_t elf_size) {
  const std::string name = program_header(segment.number);
  if (std::uint64_t{segment.offset} + segment.file_size > elf_size)
    return failure{name + ": its file bytes lie outside the file"};
  if (segment.memory_size < segment.file_size)
    return failure{name + ": memory size " + prefixed_hex(segment.memory_size, 1) +
                   " is smaller than file size " + prefixed_hex(segment.file_size, 1)};
  if (segment.memory_end() > 0x100000000u)
    return failure{name + ": ends beyond the 32-bit address space"};
  return std::nullopt;
}

// Of the program's part of a segment: the DOL loads whole 32-byte blocks.
std::optional<failure> check_alignment(const elf_segment& part) {
  if (part.file_size > 0 && part.address % dol_alignment != 0)
    return failure{program_header(part.number) + ": address " + prefixed_hex(part.address) +
                   " is not a multiple of 32"};
  return std::nullopt;
}

// Padding and BSS included, no two segments may write the same memory: the
// result would depend on the order in which a loader takes them.
std::optional<failure> check_overlaps(const std::vector<elf_segment>& loadable) {
  for (std::size_t i = 0; i < loadable.size(); ++i) {
    for (std::size_t j = i + 1; j < loadable.size(); ++j) {
      const elf_segment& a = loadable[i];
      const elf_segment& b = loadable[j];
      if (a.address < b.memory_end() && b.address < a.memory_end())
        return failure{"program headers " + std::to_string(a.number) + " and " +
                       std::to_string(b.number) + " overlap in memory"};
    }
  }
  return std::nullopt;
}

std::optional<failure> find_bss(const std::vector<elf_segment>& loadable, address_range& bss) {
  std::vector<address_range> parts;
  for (const elf_segment& segment : loadable) {
    if (segment.memory_size > segment.file_size)
      parts.push_back({segment.address + segment.file_size, segment.address + segment.memory_size});
  }
  std::sort(parts.begin(), parts.end(),
            [](const address_range& a, const address_range& b) { return a.start < b.start; });
  std::vector<address_range> areas;
  for (const address_range& part : parts) {
    if (!areas.empty() && areas.back().end == part.start)
      areas.back().end = part.end;  // one segment's BSS runs on into the next one's
    else
      areas.push_back(part);
  }
  if (areas.size() > 1)
    return failure{"more than one BSS area (at " + prefixed_hex(areas[0].start) + " and " +
                   prefixed_hex(areas[1].start) + "); a DOL holds one"};
  bss = areas.empty() ? address_range{} : areas[0];
  return std::nullopt;
}

std::optional<failure> check_entry(const std::vector<elf_segment>& text, std::uint32_t entry) {
  for (const elf_segment& segment : text) {
    if (entry >= segment.address && entry - segment.address < segment.file_size)
      return std::nullopt;
  }
  return failure{"entry point " + prefixed_hex(entry) + " lies in no executable segment"};
}

std::vector<dol_piece> one_piece_each(const std::vector<elf_segment>& segments) {
  std::vector<dol_piece> pieces;
  for (const elf_segment& segment : segments) pieces.push_back({{segment}});
  return pieces;
}

// More segments of a kind than the DOL has places for: those that lie end
// to end in memory become one, which loads the same bytes to the same
// places (the padding of one is where the next begins, and no BSS lies
// between them). Segments with a gap between them are never joined: the
// gap would be filled with zeros that the program did not ask for.
std::vector<dol_piece> joined_end_to_end(std::vector<elf_segment> segments) {
  std::sort(segments.begin(), segments.end(),
            [](const elf_segment& a, const elf_segment& b) { return a.address < b.address; });
  std::vector<dol_piece> pieces;
  for (const elf_segment& segment : segments) {
    if (!pieces.empty()) {
      const elf_segment& last = pieces.back().parts.back();
      if (last.memory_size <= last.padded_file_size() &&
          std::uint64_t{last.address} + last.padded_file_size() == segment.address) {
        pieces.back().parts.push_back(segment);
        continue;
      }
    }
    pieces.push_back({{segment}});
  }
  return pieces;
}

std::optional<failure> fit_places(const std::vector<elf_segment>& segments, std::size_t places,
                                  const char* kind, const char* dol_kind, std::vector<dol_piece>& pieces) {
  pieces = segments.size() <= places ? one_piece_each(segments) : joined_end_to_end(segments);
  if (pieces.size() <= places) return std::nullopt;
  const std::string joined = pieces.size() == segments.size()
                                 ? "no two of them end to end in memory, to be joined"
                                 : std::to_string(pieces.size()) + " once those end to end in memory are joined";
  return failure{std::to_string(segments.size()) + " " + kind + " segments, " + joined + "; a DOL holds at most " +
                 std::to_string(places) + " " + dol_kind + " segments"};
}

std::optional<failure> plan(std::span<const std::uint8_t> elf, std::vector<dol_piece>& text,
                            std::vector<dol_piece>& data, address_range& bss) {
  if (auto fault = check_identity(elf)) return fault;
  std::vector<elf_segment> segments;
  if (auto fault = read_program_headers(elf, segments)) return fault;
  loaded_sections sections;
  if (auto fault = read_loaded_sections(elf, sections)) return fault;

  std::vector<elf_segment> loadable;
  for (const elf_segment& segment : segments) {
    if (segment.type == pt_interp || segment.type == pt_dynamic)
      return failure{program_header(segment.number) +
                     ": the program needs dynamic linking, which a DOL cannot hold"};
    if (segment.type != pt_load || (segment.memory_size == 0 && segment.file_size == 0)) continue;
    if (auto fault = check_segment(segment, elf.size())) return fault;
    const std::optional<elf_segment> part = program_part(segment, sections);
    if (!part) continue;  // nothing but the headers
    if (auto fault = check_alignment(*part)) return fault;
    loadable.push_back(*part);
  }
  if (auto fault = check_overlaps(loadable)) return fault;

  std::vector<elf_segment> code;
  std::vector<elf_segment> rest;
  for (const elf_segment& segment : loadable) {
    if (segment.file_size == 0) continue;  // nothing but BSS
    (segment.executable ? code : rest).push_back(segment);
  }
  if (code.empty() && rest.empty()) return failure{"no loadable segment with file contents"};
  if (auto fault = fit_places(code, dol_text_segment_count, "executable", "text", text)) return fault;
  if (auto fault = fit_places(rest, dol_data_segment_count, "data", "data", data)) return fault;
  if (auto fault = find_bss(loadable, bss)) return fault;
  return check_entry(code, load_be32(elf.data() + elf_entry_field));
}

}  // namespace

elf_to_dol_result elf_to_dol(std::span<const std::uint8_t> elf) {
  std::vector<dol_piece> text;
  std::vector<dol_piece> data;
  address_range bss;
  if (auto fault = plan(elf, text, data, bss)) return {{}, fault->message};

  const std::uint64_t gap = !text.empty() && !data.empty() ? text_data_gap : 0;
  std::uint64_t total = dol_header_size + gap;
  for (const auto* kind : {&text, &data})
    for (const dol_piece& piece : *kind) total += piece.padded_length();
  if (total > 0xFFFFFFFFu) return {{}, "the DOL would be larger than 4 GiB"};

  std::vector<std::uint8_t> dol(static_cast<std::size_t>(total), 0);
  std::uint32_t next_offset = dol_header_size;
  const auto place = [&](const dol_piece& piece, std::size_t k) {
    const auto length = static_cast<std::uint32_t>(piece.padded_length());
    store_be32(dol.data() + dol_offset_table + 4 * k, next_offset);
    store_be32(dol.data() + dol_address_table + 4 * k, piece.address());
    store_be32(dol.data() + dol_length_table + 4 * k, length);
    for (const elf_segment& part : piece.parts)
      std::copy_n(elf.begin() + part.offset, part.file_size,
                  dol.begin() + next_offset + (part.address - piece.address()));
    next_offset += length;
  };
  for (std::size_t i = 0; i < text.size(); ++i) place(text[i], i);
  next_offset += static_cast<std::uint32_t>(gap);
  for (std::size_t i = 0; i < data.size(); ++i) place(data[i], dol_text_segment_count + i);
  store_be32(dol.data() + dol_bss_address_offset, bss.start);
  store_be32(dol.data() + dol_bss_length_offset, bss.end - bss.start);
  store_be32(dol.data() + dol_entry_point_offset, load_be32(elf.data() + elf_entry_field));
  return {dol, {}};
}

std::uint64_t elf_bytes_needed(std::span<const std::uint8_t> start) {
  if (start.size() < elf_header_size) return elf_header_size;
  const std::uint32_t table = load_be32(start.data() + elf_phoff_field);
  const std::uint16_t entry_size = load_be16(start.data() + elf_phentsize_field);
  const std::uint16_t count = load_be16(start.data() + elf_phnum_field);
  const std::uint64_t table_end = std::uint64_t{table} + std::uint64_t{entry_size} * count;
  std::uint64_t needed = std::max<std::uint64_t>(elf_header_size, table_end);
  // The section header table tells which bytes of a segment are sections';
  // linkers put it behind the sections, near the file's end.
  const std::uint32_t sections = load_be32(start.data() + elf_shoff_field);
  const std::uint16_t section_count = load_be16(start.data() + elf_shnum_field);
  if (sections != 0 && section_count != 0)
    needed = std::max(needed, std::uint64_t{sections} +
                                  std::uint64_t{load_be16(start.data() + elf_shentsize_field)} * section_count);
  if (count == 0 || entry_size < program_header_size || table_end > start.size()) return needed;
  for (std::size_t number = 0; number < count; ++number) {
    const std::uint8_t* p = start.data() + table + std::size_t{entry_size} * number;
    needed = std::max(needed, std::uint64_t{load_be32(p + ph_offset_field)} + load_be32(p + ph_filesz_field));
  }
  return needed;
}

bool starts_as_elf(std::span<const std::uint8_t> bytes) {
  static constexpr std::uint8_t magic[] = {0x7F, 'E', 'L', 'F'};
  return bytes.size() >= sizeof magic && std::equal(std::begin(magic), std::end(magic), bytes.begin());
}

}  // namespace vorlin
