#include "fuzz/apploader_boot.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "base/endian.h"
#include "base/hex_text.h"
#include "base/whole_file.h"
#include "bootsim/elf_symbols.h"
#include "disc/boot_check.h"
#include "disc/dol_header.h"
#include "fuzz/job_run.h"
#include "fuzz/machine_shortcuts.h"
#include "image/boot_header_image.h"
#include "tests/support/dol_builder.h"
#include "tests/support/iso_builder.h"

namespace vorlin::fuzz {

namespace {

constexpr std::uint32_t disc_boot_record = 0x8800;
constexpr std::uint64_t patched_disc_size = 0x100000;
// Every offset the apploader can ask for lies below 2^33; the disc reads as
// zeros up to there, as a padded image does behind its data.
constexpr std::uint64_t declared_disc_size = std::uint64_t{1} << 33;
constexpr std::uint8_t memory_fill = 0xA5;
constexpr std::uint32_t program_area_end = 0x81200000;
constexpr std::uint32_t memory_end = 0x81800000;

// A byte of the disc as the apploader reads it: zero past the bytes held.
std::uint8_t disc_record_byte(const std::vector<std::uint8_t>& disc, std::uint64_t offset) {
  return offset < disc.size() ? disc[offset] : 0;
}

// Loads and stores of the fuzzed words, as the apploader sees the disc.
std::uint32_t le32_at(const std::vector<std::uint8_t>& disc, std::uint64_t offset) {
  std::uint8_t bytes[4] = {};
  for (int i = 0; i < 4; ++i)
    if (offset + std::uint64_t(i) < disc.size()) bytes[i] = disc[offset + std::uint64_t(i)];
  return load_le32(bytes);
}

std::uint32_t be32_at(const std::vector<std::uint8_t>& disc, std::uint64_t offset) {
  std::uint8_t bytes[4] = {};
  for (int i = 0; i < 4; ++i)
    if (offset + std::uint64_t(i) < disc.size()) bytes[i] = disc[offset + std::uint64_t(i)];
  return load_be32(bytes);
}

// The boot header image in the first 32 KiB is the patcher's, not the
// user's: fuzzed pointers into it read what is there, and nothing is laid
// over it (or over the apploader the boot ROM loads from it).
constexpr std::uint64_t boot_area_end = 0x8000;

void lay_over(std::vector<std::uint8_t>& disc, std::uint64_t at, std::span<const std::uint8_t> bytes) {
  if (at < boot_area_end || at >= disc.size()) return;
  const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), disc.size() - at));
  std::copy_n(bytes.begin(), count, disc.begin() + static_cast<std::ptrdiff_t>(at));
}

// Disc offsets as the apploader forms them: sector numbers shifted in 32 bits.
std::uint64_t catalog_offset(const std::vector<std::uint8_t>& disc) {
  return static_cast<std::uint32_t>(le32_at(disc, disc_boot_record + 0x47) << 11);
}
std::uint64_t dol_offset(const std::vector<std::uint8_t>& disc) {
  return static_cast<std::uint32_t>(le32_at(disc, catalog_offset(disc) + 0x28) << 11);
}

// The symbols come from the linked apploader, the body from the boot header
// image built into this program; they must be of the same build.
void require_body_of_the_linked_apploader() {
  const std::vector<std::uint8_t> body =
      read_entire_file(VORLIN_APPLOADER_BODY).value_or(std::vector<std::uint8_t>{});
  if (body.empty() || body.size() > boot_header_image.size() - apploader_body_offset ||
      !std::equal(body.begin(), body.end(), boot_header_image.begin() + apploader_body_offset))
    throw std::runtime_error("the boot header image built into this program does not carry "
                             VORLIN_APPLOADER_BODY "; rebuild it");
}

const elf_symbols& symbols() {
  static const elf_symbols read = [] {
    require_body_of_the_linked_apploader();
    auto found = elf_symbols::read(VORLIN_APPLOADER_ELF);
    if (!found) throw std::runtime_error("cannot read " VORLIN_APPLOADER_ELF);
    return *found;
  }();
  return read;
}

struct region {
  std::uint32_t begin = 0;
  std::uint64_t end = 0;
  bool holds(std::uint32_t address, std::uint64_t length) const {
    return address >= begin && address + length <= end;
  }
};

region symbol_region(const char* name) {
  const auto symbol = symbols().find(name);
  if (!symbol) throw std::runtime_error(std::string("the apploader has no symbol ") + name);
  return {symbol->address, std::uint64_t{symbol->address} + symbol->size};
}

// Where the FST and the bi2 block go: below the end of memory, as the
// disc header of the boot header image says.
region top_of_memory() {
  const std::uint32_t fst_size = load_be32(&boot_header_image[0x428]);
  const std::uint32_t fst_address = (memory_end - fst_size) & ~31u;
  return {fst_address - 0x2000, memory_end};
}

// Memory that reads may fill: the program area, the apploader's read
// buffer, the FST and bi2 block.
std::vector<region> readable_regions() {
  return {{0x80000000, program_area_end}, symbol_region("sector_buffer"), top_of_memory()};
}

// Memory that the apploader may store to itself: the program area (BSS and
// the low-memory words), its own records, and what reads may fill.
std::vector<region> storable_regions() {
  std::vector<region> regions = readable_regions();
  regions.push_back(symbol_region("loader_state"));
  regions.push_back(symbol_region("dol_state"));
  return regions;
}

bool inside_any(const std::vector<region>& regions, std::uint32_t address, std::uint64_t length) {
  return std::any_of(regions.begin(), regions.end(),
                     [&](const region& r) { return r.holds(address, length); });
}

std::string describe(const read_request& r) {
  return "request in call " + std::to_string(r.main_call) + " (" + hex_digits(r.length) + " bytes from " +
         hex_digits(r.disc_offset) + " to " + hex_digits(r.address) + ")";
}

std::string check_requests(const boot_run& run) {
  const std::vector<region> allowed = readable_regions();
  for (const read_request& r : run.requests) {
    if (r.address % 32 != 0 || r.length % 32 != 0) return describe(r) + " is not whole 32-byte blocks";
    if (!inside_any(allowed, r.address, r.length)) return describe(r) + " writes where nothing may be read to";
  }
  return {};
}

std::vector<std::uint32_t> changed_pages_of(const boot_run& run);

// Bytes that differ from the fill and that no read brought are the
// apploader's own stores. Nearly all of memory still holds the fill: only
// the pages that do not are looked at byte by byte.
std::string check_stores(const boot_run& run) {
  const std::vector<region> allowed = storable_regions();
  const auto read_there = [&](std::uint32_t address) {
    return std::any_of(run.requests.begin(), run.requests.end(), [&](const read_request& r) {
      return address >= r.address && std::uint64_t{address} < std::uint64_t{r.address} + r.length;
    });
  };
  const std::uint64_t body_begin = apploader_load_address - main_memory_start;
  const std::uint64_t body_end = body_begin + run.apploader_size;
  for (const std::uint32_t start : changed_pages_of(run)) {
    for (std::uint64_t j = start; j < std::uint64_t{start} + memory_page_size; ++j) {
      // The loaded body itself differs from the fill; check_body looks at it.
      if ((*run.memory)[j] == memory_fill || (j >= body_begin && j < body_end)) continue;
      const auto address = static_cast<std::uint32_t>(main_memory_start + j);
      if (!read_there(address) && !inside_any(allowed, address, 1))
        return "the apploader stored to " + hex_digits(address);
    }
  }
  return {};
}

// The body as loaded must be unchanged but for the apploader's records.
std::string check_body(const boot_run& run, const std::vector<std::uint8_t>& disc) {
  const std::vector<region> records = {symbol_region("loader_state"), symbol_region("dol_state"),
                                       symbol_region("sector_buffer")};
  for (std::uint32_t i = 0; i < run.apploader_size; ++i) {
    const std::uint32_t address = apploader_load_address + i;
    if (inside_any(records, address, 1)) continue;
    const std::uint8_t loaded = disc[apploader_body_offset + i];
    if ((*run.memory)[address - main_memory_start] != loaded)
      return "the apploader's code at " + hex_digits(address) + " was overwritten";
  }
  return {};
}

// A started program: its entry point lies in a text segment, and every
// segment of non-zero length was read once, whole, to its own address.
std::string check_started(const std::vector<std::uint8_t>& disc, const boot_run& run) {
  const std::uint64_t header = dol_offset(disc);
  const auto word = [&](std::uint64_t at) { return be32_at(disc, header + at); };
  const std::uint32_t entry = word(0xE0);
  if (run.entry_point != entry) return "started at " + hex_digits(run.entry_point.value_or(0)) + ", not the DOL's entry point";
  bool entry_in_text = false;
  std::vector<read_request> segment_reads;
  for (int k = 0; k < 18; ++k) {
    const std::uint32_t offset = word(std::uint64_t(4 * k));
    const std::uint32_t address = word(std::uint64_t(0x48 + 4 * k));
    const std::uint32_t length = word(std::uint64_t(0x90 + 4 * k));
    if (length == 0) continue;
    if (k < 7 && entry >= address && std::uint64_t{entry} < std::uint64_t{address} + length) entry_in_text = true;
    const auto matches = [&](const read_request& r) {
      return r.address == address && r.length == ((length + 31) & ~31u) &&
             r.disc_offset == static_cast<std::uint32_t>(header + offset);
    };
    if (std::count_if(run.requests.begin(), run.requests.end(), matches) < 1)
      return "segment " + std::to_string(k) + " was not read whole to its address";
  }
  if (!entry_in_text) return "started an entry point outside every text segment";
  return {};
}

std::string check_stopped(const boot_run& run) {
  if (!is_rumble_on_sequence(run.register_writes)) return "stopped without switching the rumble motor on";
  return {};
}

}  // namespace

const std::vector<std::uint8_t>& base_disc() {
  static const std::vector<std::uint8_t> disc = [] {
    test::iso_spec spec;
    test::dol_spec dol = test::laid_out_dol({test::text_segment(0, 0, 0x80003100, 0x1E0),
                                            test::data_segment(0, 0, 0x80010000, 0x40)});
    dol.bss_address = 0x80020000;
    dol.bss_length = 0x100;
    spec.dol = test::build_dol(dol);
    const std::vector<std::uint8_t> image = test::build_el_torito_iso(spec);
    const job_run patched = run_patch_iso(image, {.disc_size = patched_disc_size});
    if (patched.result != 1) throw std::runtime_error("the patcher refused the base disc:\n" + patched.out);
    return patched.file_after;
  }();
  return disc;
}

std::vector<std::uint8_t> base_input() {
  const std::vector<std::uint8_t>& disc = base_disc();
  // Sized once and filled in place: growing it by inserts makes GCC 12 at
  // -O3 warn of a copy into an empty region (-Wstringop-overflow) on a path
  // that never runs.
  std::vector<std::uint8_t> input(boot_record_bytes + catalog_bytes + dol_header_bytes);
  std::size_t filled = 0;
  const auto take = [&](std::uint64_t at, std::size_t count) {
    std::copy_n(disc.begin() + static_cast<std::ptrdiff_t>(at), count,
                input.begin() + static_cast<std::ptrdiff_t>(filled));
    filled += count;
  };
  take(disc_boot_record, boot_record_bytes);
  take(catalog_offset(disc), catalog_bytes);
  take(dol_offset(disc), dol_header_bytes);
  return input;
}

namespace {

void lay_input_over(std::vector<std::uint8_t>& disc, std::span<const std::uint8_t> input) {
  const auto part = [&](std::size_t from, std::size_t count) {
    if (input.size() <= from) return std::span<const std::uint8_t>();
    return input.subspan(from, std::min(count, input.size() - from));
  };
  lay_over(disc, disc_boot_record, part(0, boot_record_bytes));
  lay_over(disc, catalog_offset(disc), part(boot_record_bytes, catalog_bytes));
  lay_over(disc, dol_offset(disc), part(boot_record_bytes + catalog_bytes, dol_header_bytes));
}

}  // namespace

std::vector<std::uint8_t> disc_for_input(std::span<const std::uint8_t> input) {
  std::vector<std::uint8_t> disc = base_disc();
  lay_input_over(disc, input);
  return disc;
}

const std::vector<std::uint8_t>& disc_in_place_for_input(std::span<const std::uint8_t> input) {
  static std::vector<std::uint8_t> disc;
  // The same size each time: the base is copied into the memory it had.
  disc.assign(base_disc().begin(), base_disc().end());
  lay_input_over(disc, input);
  return disc;
}

namespace {

boot_options fuzz_boot_options() {
  boot_options options;
  options.memory_fill = memory_fill;
  options.fatal_stop_address = symbols().address_of("fatal_stop");
  // Enough for clearing a BSS of all memory; a stop is seen within one slice.
  options.instruction_budget = 200'000'000;
  return options;
}

// One machine serves every input: a new engine and 24 MiB of fresh memory
// for each would cost ten times the boot itself. The pages each run
// changed are found once, for check_stores and for the next reset.
struct shared_machine {
  ppc_machine machine{fuzz_boot_options().machine};
  std::vector<std::uint32_t> changed_pages = machine.changed_pages(memory_fill);
};

shared_machine& the_machine() {
  static shared_machine shared;
  return shared;
}

}  // namespace

boot_run boot_disc(const std::vector<std::uint8_t>& disc) {
  static const boot_options options = fuzz_boot_options();
  shared_machine& shared = the_machine();
  shared.machine.reset(memory_fill, shared.changed_pages);
  view_disc_reader reader(disc, declared_disc_size);
  boot_run run = run_boot_rom(reader, options, shared.machine);
  shared.changed_pages = shared.machine.changed_pages(memory_fill);
  return run;
}

namespace {

// The pages of the run's memory that differ from the fill.
std::vector<std::uint32_t> changed_pages_of(const boot_run& run) {
  shared_machine& shared = the_machine();
  if (run.memory == shared.machine.main_memory()) return shared.changed_pages;
  return pages_differing_from(*run.memory, memory_fill);
}

}  // namespace

std::string shortcut_difference_on_disc(const std::vector<std::uint8_t>& disc, std::uint64_t budget) {
  boot_options options = fuzz_boot_options();
  options.instruction_budget = budget;
  view_disc_reader with_reader(disc, declared_disc_size);
  const boot_run with = run_boot_rom(with_reader, options);
  options.machine.shortcuts = false;
  view_disc_reader without_reader(disc, declared_disc_size);
  return run_difference(with, run_boot_rom(without_reader, options));
}

boot_run boot_disc_on_a_new_machine(const std::vector<std::uint8_t>& disc) {
  view_disc_reader reader(disc, declared_disc_size);
  return run_boot_rom(reader, fuzz_boot_options());
}

std::string apploader_boot_violation(const std::vector<std::uint8_t>& disc, const boot_run& run) {
  if (run.outcome == boot_outcome::failed || run.outcome == boot_outcome::emulator_failed)
    return "the boot could not be completed: " + run.failure;
  for (const auto& check : {check_requests(run), check_stores(run), check_body(run, disc)})
    if (!check.empty()) return check;
  return run.outcome == boot_outcome::started ? check_started(disc, run) : check_stopped(run);
}

namespace {

// The apploader's own tests of the El Torito structures before it reads the
// DOL header, on the bytes where it reads them.
bool apploader_reaches_the_dol_header(const std::vector<std::uint8_t>& disc) {
  static constexpr std::string_view system_id = "EL TORITO SPECIFICATION";
  for (std::size_t i = 0; i < system_id.size(); ++i)
    if (disc_record_byte(disc, disc_boot_record + 7 + i) != static_cast<std::uint8_t>(system_id[i])) return false;
  const std::uint64_t catalog = catalog_offset(disc);
  return disc_record_byte(disc, catalog) == 1 && disc_record_byte(disc, catalog + 0x1E) == 0x55 &&
         disc_record_byte(disc, catalog + 0x1F) == 0xAA && disc_record_byte(disc, catalog + 0x20) == 0x88;
}

std::string verdict_text(const std::optional<std::string_view>& refusal) {
  return refusal ? "stops with \"" + std::string(*refusal) + "\"" : "starts the program";
}

}  // namespace

std::string host_verdict_disagreement(const std::vector<std::uint8_t>& disc, const boot_run& run) {
  if (run.outcome == boot_outcome::failed || !apploader_reaches_the_dol_header(disc)) return {};
  const std::uint64_t header_at = dol_offset(disc);
  std::array<std::uint8_t, dol_header_size> header_bytes{};
  for (std::size_t i = 0; i < dol_header_size; ++i) header_bytes[i] = disc_record_byte(disc, header_at + i);
  const std::array<std::uint8_t, 2> count_bytes = {disc_record_byte(disc, catalog_offset(disc) + 0x26),
                                                    disc_record_byte(disc, catalog_offset(disc) + 0x27)};
  const std::uint16_t count = load_le16(count_bytes.data());
  const std::optional<std::string_view> host =
      dol_boot_refusal(dol_header_decode(header_bytes), std::uint32_t{count} << 9);
  const bool agree = host ? run.outcome == boot_outcome::stopped && run.stop_text == *host
                          : run.outcome == boot_outcome::started;
  if (agree) return {};
  const std::string emulated = run.outcome == boot_outcome::started ? "starts the program"
                                                                    : "stops with \"" + run.stop_text + "\"";
  return "the host says the disc " + verdict_text(host) + ", the emulated apploader " + emulated;
}

}  // namespace vorlin::fuzz

namespace vorlin::fuzz {

namespace {

// The base input with another DOL header and a sector count that covers
// `dol_size` bytes.
std::vector<std::uint8_t> with_header(const test::dol_spec& spec, std::uint32_t dol_size) {
  std::vector<std::uint8_t> input = base_input();
  const std::vector<std::uint8_t> header = test::build_dol_header(spec);
  std::copy(header.begin(), header.end(), input.begin() + boot_record_bytes + catalog_bytes);
  store_le16(&input[boot_record_bytes + 0x26], static_cast<std::uint16_t>((dol_size + 511) / 512));
  return input;
}

}  // namespace

std::vector<std::uint8_t> boot_info_table_input() {
  // As genisoimage -boot-info-table leaves the base DOL: little-endian
  // words at bytes 8 to 23 (the primary volume descriptor's sector, the
  // boot file's sector, its length, a checksum), zeros to byte 63.
  std::vector<std::uint8_t> input = base_input();
  std::uint8_t* header = &input[boot_record_bytes + catalog_bytes];
  std::fill(header + 8, header + 64, 0);
  store_le32(header + 8, 16);
  store_le32(header + 12, 20);
  store_le32(header + 16, 0x340);
  store_le32(header + 20, 0x1234ABCD);
  return input;
}

std::vector<std::vector<std::uint8_t>> apploader_boot_seeds() {
  using test::data_segment;
  using test::text_segment;
  std::vector<std::vector<std::uint8_t>> seeds;
  seeds.push_back(base_input());

  // The segment whose length is not whole blocks comes last, so that every
  // offset stays aligned.
  test::dol_spec several = test::laid_out_dol(
      {text_segment(0, 0, 0x80003100, 0x200), text_segment(2, 0, 0x80004000, 0x20),
       data_segment(0, 0, 0x80003000, 0x40), data_segment(4, 0, 0x80200000, 0x60),
       text_segment(1, 0, 0x80100000, 0x44)});
  several.bss_address = 0x80300000;
  several.bss_length = 0x1000;
  seeds.push_back(with_header(several, 0x800));

  const auto one_segment = [&](std::uint32_t address, std::uint32_t length) {
    test::dol_spec spec = test::dol_of({text_segment(0, 0x100, 0x80003100, 0x100),
                                        data_segment(0, 0x200, address, length)});
    return with_header(spec, 0x200 + length);
  };
  seeds.push_back(one_segment(0x811FFFE0, 0x40));  // runs into the apploader
  seeds.push_back(one_segment(0x81200000, 0x20));  // starts at the apploader
  seeds.push_back(one_segment(0, 0x20));           // address 0

  test::dol_spec bss_into_body = test::dol_of({text_segment(0, 0x100, 0x80003100, 0x100)});
  bss_into_body.bss_address = 0x811FFF00;
  bss_into_body.bss_length = 0x200;
  seeds.push_back(with_header(bss_into_body, 0x200));

  test::dol_spec bss_at_zero = bss_into_body;
  bss_at_zero.bss_address = 0;
  bss_at_zero.bss_length = 0x40;
  seeds.push_back(with_header(bss_at_zero, 0x200));

  // Headers that the patcher refuses and the apploader stops on, one for
  // each of its texts, for the host and the apploader to judge alike.
  const test::dol_spec base = test::dol_of({text_segment(0, 0x100, 0x80003100, 0x1E0),
                                            data_segment(0, 0x2E0, 0x80010000, 0x40)});
  const auto changed = [&](const std::function<void(test::dol_spec&)>& change) {
    test::dol_spec spec = base;
    change(spec);
    return with_header(spec, 0x800);
  };
  seeds.push_back(boot_info_table_input());
  seeds.push_back(changed([](auto& s) { s.entry_point = 0x80010000; }));  // in a data segment
  seeds.push_back(changed([](auto& s) { s.segments.push_back(text_segment(3, 0x80, 0, 0)); }));
  seeds.push_back(changed([](auto& s) { s.segments[1].offset = 0x2F0; }));
  seeds.push_back(changed([](auto& s) { s.segments[1].address = 0x80010010; }));
  seeds.push_back(changed([](auto& s) { s.segments[1].offset = 0x7E0; }));
  seeds.push_back(changed([](auto& s) { s.segments[1].address = 0x7FFFFFE0; }));
  seeds.push_back(changed([](auto& s) { s.segments[1].address = 0x81200020; }));
  seeds.push_back(changed([](auto& s) { s.bss_address = 0x7FFFFFE0; }));
  seeds.push_back(changed([](auto& s) { s.segments[1].offset = 0xFFFFFFE0; }));  // wraps
  seeds.push_back(changed([](auto& s) {
    s.bss_address = 0x80100000;
    s.bss_length = 0xFFF00001;
  }));

  std::vector<std::uint8_t> bad_key = base_input();
  bad_key[boot_record_bytes + 0x1E] = 0xAA;
  seeds.push_back(bad_key);

  std::vector<std::uint8_t> small_letter = base_input();
  small_letter[7] = 'e';
  seeds.push_back(small_letter);
  return seeds;
}

}  // namespace vorlin::fuzz
