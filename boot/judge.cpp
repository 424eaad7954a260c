#include "boot/judge.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <variant>

#include "base/endian.h"
#include "base/hex_text.h"
#include "base/platform_file.h"
#include "boot/bare_dol_disc.h"
#include "boot/boot_file_overrun.h"
#include "boot/fst_coverage.h"
#include "boot/zeroed_program.h"
#include "bootsim/disc_reader.h"
#include "disc/boot_area.h"
#include "disc/boot_layout.h"
#include "disc/console_disc.h"
#include "disc/dol_shortfall.h"
#include "disc/el_torito.h"
#include "disc/wii_program.h"
#include "image/boot_header_image.h"

namespace vorlin {

namespace {

// Enough of the file to tell what it is: the system area and sector 16, where
// an ISO image keeps its first volume descriptor.
constexpr std::size_t classify_size = system_area_size + iso_sector_size;
// The console's magic word, where a disc header carries it.
constexpr layout::field disc_magic =
    *layout::find_field(layout::block_fields, {"disc_header", "disc_magic"});
// The apploader header's fields that the boot ROM reads.
constexpr layout::field apploader_date =
    *layout::find_field(layout::block_fields, {"apploader_header", "date"});
constexpr layout::field apploader_entry =
    *layout::find_field(layout::block_fields, {"apploader_header", "apploader_entry"});
constexpr layout::field apploader_size =
    *layout::find_field(layout::block_fields, {"apploader_header", "apploader_size"});
// The first volume descriptor's standard identifier, in sector 16.
constexpr std::size_t volume_standard_id_at = system_area_size + descriptor_standard_id_at;
constexpr std::uint32_t sector_shift = 11;  // the apploader's 32-bit sector arithmetic
constexpr std::uint32_t virtual_sector_shift = 9;
// Main memory as the apploader knows it; every request must land inside.
constexpr std::uint64_t memory_start = main_memory_start;
constexpr std::uint64_t memory_end = main_memory_end;
// Main memory starts filled with this, so that a BSS left uncleared and a
// segment never read both show.
constexpr std::uint8_t memory_fill = 0xA5;
// The console's drive reads a disc of this many bytes and nothing past it.
constexpr std::uint64_t console_disc_bytes = static_cast<std::uint64_t>(console_disc_size);
// How much of a segment's disc bytes are held at a time to compare them.
constexpr std::uint32_t comparison_piece_size = 0x10000;

// Anything but a regular file is named from its path: platform_file refuses
// to open a FIFO, a device or a socket (a FIFO would keep the open waiting
// for a writer, and neither has a disc in it), and the user should learn
// why, not just that it cannot be opened.
std::optional<std::string> not_a_regular_file(const std::string& path) {
  const std::optional<file_type> type = type_of_path(path.c_str());
  if (!type) return std::nullopt;  // opening it says what is wrong
  if (*type == file_type::regular) return std::nullopt;
  if (*type == file_type::other) return path + " is not a regular file";
  return path + " is " + std::string(file_type_words(*type, "a directory")) + ", not a regular file";
}

std::optional<std::uint64_t> size_of(platform_file& file) {
  const std::optional<std::int64_t> size = file.size();
  if (!size) return std::nullopt;
  return static_cast<std::uint64_t>(*size);
}

// The first `count` bytes of the file; empty when they cannot all be read.
std::optional<std::vector<std::uint8_t>> read_start(platform_file& file, std::uint64_t count) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count));
  if (!file.seek_to(0) || file.read(bytes.data(), bytes.size()) != bytes.size()) return std::nullopt;
  return bytes;
}

// "YYYY/MM/DD" followed by zero bytes to the end of the 16-byte field.
bool is_apploader_date(const std::uint8_t* field) {
  static constexpr char pattern[] = "dddd/dd/dd";
  for (std::size_t i = 0; i < apploader_date.size; ++i) {
    const char want = i < sizeof pattern - 1 ? pattern[i] : '\0';
    const unsigned char c = field[i];
    if (want == 'd' ? std::isdigit(c) == 0 : c != static_cast<unsigned char>(want)) return false;
  }
  return true;
}

// The console's magic word, where a disc header carries it: no MBR, partition
// map or HFS volume of a hybrid image puts it there.
bool has_disc_magic(const std::vector<std::uint8_t>& bytes) {
  return bytes.size() >= disc_magic.offset + disc_magic.size &&
         load_be32(&bytes[disc_magic.offset]) == disc_magic.number;
}

bool is_bare_dol(const std::vector<std::uint8_t>& bytes) {
  if (bytes.size() < dol_header_size) return false;
  const std::span<const std::uint8_t, dol_header_size> header(bytes.data(), dol_header_size);
  return dol_header_is_recognised(dol_header_decode(header));
}

// A patched disc of any build: the boot header image itself; a disc header
// with the console's magic word, whatever its apploader header holds (the
// boot ROM reads no date, and the run tells what is wrong with an entry or
// a size); or an apploader header whose date, size and entry the boot ROM
// can use, as a disc without a disc header has. The date tells the last
// from a hybrid image's system area, whose bytes there may be anything.
// A disc header starts with its game code, in letters and digits, where a
// DOL keeps the offset 0x100: the magic word's place in a DOL is a data
// segment's offset, and a DOL that holds it there stays a DOL.
bool is_patched_image(const std::vector<std::uint8_t>& bytes) {
  if (bytes.size() >= boot_area_size &&
      std::equal(boot_header_image.begin(), boot_header_image.end(), bytes.begin()))
    return true;
  if (bytes.size() < apploader_header_offset + apploader_header_size) return false;
  if (has_disc_magic(bytes) && !is_bare_dol(bytes)) return true;
  const std::uint32_t entry = load_be32(&bytes[apploader_entry.offset]);
  const std::uint32_t size = load_be32(&bytes[apploader_size.offset]);
  return is_apploader_date(&bytes[apploader_date.offset]) && size != 0 &&
         size <= main_memory_end - apploader_load_address &&
         entry >= apploader_load_address && entry - apploader_load_address < size;
}

// The identity as the disc's boot area holds it; the game code and maker
// code stand side by side at the disc header's start and are told as one
// ID, up to the first zero byte of the two.
disc_identity identity_of(const std::vector<std::uint8_t>& bytes) {
  const boot_identity area =
      read_boot_identity(std::span<const std::uint8_t, boot_area_size>(bytes.data(), boot_area_size));
  std::string game_id = area.game_code + area.maker_code;
  game_id.resize(std::min(game_id.size(), game_id.find('\0')));
  disc_identity identity;
  identity.game_id = std::move(game_id);
  identity.title = area.game_name;
  identity.country_code = area.country_code;
  return identity;
}

// An ISO 9660 image keeps its first volume descriptor in sector 16.
bool is_iso_9660(const std::vector<std::uint8_t>& bytes) {
  if (bytes.size() < classify_size) return false;
  return std::equal(iso_standard_id.begin(), iso_standard_id.end(), bytes.begin() + volume_standard_id_at);
}

// A hybrid image keeps an MBR, a partition map or an HFS volume there.
bool system_area_is_empty(const std::vector<std::uint8_t>& bytes) {
  return std::all_of(bytes.begin(), bytes.begin() + system_area_size, [](std::uint8_t b) { return b == 0; });
}

// The DOL that the default entry names, found as the apploader finds it.
std::optional<dol_on_disc> find_dol(disc_reader& disc) {
  std::array<std::uint8_t, iso_sector_size> sector{};
  if (!disc.read(static_cast<std::uint64_t>(sector_offset(boot_record_sector)), sector.data(),
                 sector.size()))
    return std::nullopt;
  const boot_record record = decode_boot_record(sector);
  const std::uint32_t catalog_offset = record.catalog_sector << sector_shift;
  if (!disc.read(catalog_offset, sector.data(), sector.size())) return std::nullopt;
  const default_entry entry = decode_default_entry(sector);

  dol_on_disc dol;
  dol.disc_offset = entry.load_rba << sector_shift;
  dol.size = std::uint32_t{entry.sector_count} << virtual_sector_shift;
  std::array<std::uint8_t, dol_header_size> header{};
  if (!disc.read(dol.disc_offset, header.data(), header.size())) return std::nullopt;
  dol.header = dol_header_decode(header);
  return dol;
}

bool inside_memory(std::uint32_t address, std::uint32_t length) {
  return address >= memory_start && address < memory_end && length <= memory_end - address;
}

bool read_the_header(const boot_run& run, const dol_on_disc& dol) {
  return std::any_of(run.requests.begin(), run.requests.end(),
                     [&](const read_request& r) { return r.disc_offset == dol.disc_offset; });
}

// Reads outside main memory are not among these: the boot ROM refuses the
// first one and the run ends there (see impossible_read).
void check_reads(judgement& j, const boot_run& run) {
  for (std::size_t i = 0; i < run.requests.size(); ++i) {
    const read_request& r = run.requests[i];
    const std::string name = "read " + std::to_string(i + 1);
    if (r.address % 32 != 0)
      j.faults.push_back(name + " goes to " + hex_digits(r.address) + ", not a multiple of 32");
    if (r.length % 32 != 0)
      j.faults.push_back(name + " is " + hex_digits(r.length) + " bytes long, not a multiple of 32");
  }
}

// The disc's bytes come a piece at a time and are compared with memory where
// it lies: a segment of 16 MiB costs no copy of itself. A segment that the
// disc cannot give whole differs from its first byte on.
std::optional<std::uint32_t> first_difference(disc_reader& disc, const boot_run& run,
                                              std::uint32_t disc_offset, std::uint32_t address,
                                              std::uint32_t length) {
  if (std::uint64_t{disc_offset} + length > disc.size()) return address;
  const std::span<const std::uint8_t> in_memory = run.memory_at(address, length);
  std::vector<std::uint8_t> piece(std::min<std::uint32_t>(length, comparison_piece_size));
  for (std::uint32_t done = 0; done < length;) {
    const std::uint32_t count = std::min<std::uint32_t>(length - done, comparison_piece_size);
    if (!disc.read(std::uint64_t{disc_offset} + done, piece.data(), count)) return address;
    const std::uint8_t* from = in_memory.data() + done;
    // memcmp finds whether a piece differs at the speed of memory; only a
    // piece that does is walked byte by byte.
    if (std::memcmp(from, piece.data(), count) != 0) {
      const auto [at, unused] = std::mismatch(from, from + count, piece.begin());
      (void)unused;
      return address + done + static_cast<std::uint32_t>(at - from);
    }
    done += count;
  }
  return std::nullopt;
}

void check_segments(judgement& j, disc_reader& disc, const boot_run& run, const dol_on_disc& dol) {
  const bool started = run.outcome == boot_outcome::started;
  for (int k = 0; k < dol_segment_count; ++k) {
    segment_check check;
    check.segment = dol_segment_at(dol.header, k);
    if (check.segment.length == 0) continue;  // never read
    check.disc_offset = dol.disc_offset + check.segment.offset;
    check.loaded = std::any_of(run.requests.begin(), run.requests.end(), [&](const read_request& r) {
      return r.address == check.segment.address && r.disc_offset == check.disc_offset &&
             r.length >= check.segment.length;
    });
    const std::string name = segment_name(check.segment);
    if (started && !check.loaded)
      j.faults.push_back(name + " was not read to " + hex_digits(check.segment.address));
    if (started && !inside_memory(check.segment.address, check.segment.length)) {
      j.faults.push_back(name + " lies outside main memory");
    } else if (started) {
      check.checked = true;
      check.first_difference = first_difference(disc, run, check.disc_offset, check.segment.address,
                                                check.segment.length);
      if (check.first_difference)
        j.faults.push_back(name + " differs from the disc at " + hex_digits(*check.first_difference));
      else if (auto warning = zeroed_segment_warning(
                   check.segment, run.memory_at(check.segment.address, check.segment.length)))
        j.warnings.push_back(*warning);
    }
    j.segments.push_back(check);
  }

  if (dol.header.bss_length == 0) return;
  bss_check bss;
  bss.address = dol.header.bss_address;
  bss.length = dol.header.bss_length;
  if (started && !inside_memory(bss.address, bss.length)) {
    j.faults.push_back("the BSS lies outside main memory");
  } else if (started) {
    bss.checked = true;
    const std::span<const std::uint8_t> bytes = run.memory_at(bss.address, bss.length);
    const auto at = std::find_if(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b != 0; });
    if (at != bytes.end()) {
      bss.first_nonzero = bss.address + static_cast<std::uint32_t>(at - bytes.begin());
      j.faults.push_back("the BSS is not zero at " + hex_digits(*bss.first_nonzero));
    }
  }
  j.bss = bss;
}

// A run that the boot ROM ended at a read it could not perform: the console
// cannot perform it either. Its drive reads nothing past the console disc's
// last byte, however long the image file is.
std::optional<std::string> impossible_read(const boot_run& run, std::uint64_t disc_size) {
  if (run.outcome != boot_outcome::failed || run.requests.empty()) return std::nullopt;
  const read_request& last = run.requests.back();
  const std::string name = "read " + std::to_string(run.requests.size());
  if (!inside_memory(last.address, last.length))
    return name + " (" + hex_digits(last.length) + " bytes to " + hex_digits(last.address) +
           ") reaches outside main memory";
  const std::uint64_t end = std::uint64_t{last.disc_offset} + last.length;
  const std::string what =
      name + " (" + hex_digits(last.length) + " bytes from disc offset " + hex_digits(last.disc_offset) + ")";
  if (end > console_disc_bytes)
    return what + " reaches past the console disc's last byte, " + hex_digits(console_disc_bytes - 1) +
           ": the drive cannot read there";
  if (end > disc_size) return what + " reaches past the end of the disc";
  return std::nullopt;
}

// The instruction at which the console starts the program, as the run left
// it in memory; a branch to the entry point ignores the address's low two
// bits. A program started outside main memory has no instruction to read.
std::optional<entry_instruction_stop> entry_instruction_check(const boot_run& run) {
  if (run.outcome != boot_outcome::started || !run.entry_point) return std::nullopt;
  const std::uint32_t at = *run.entry_point & ~std::uint32_t{3};
  if (!inside_memory(at, 4)) return std::nullopt;
  return zero_entry_instruction(*run.entry_point, run.word_at(at));
}

void warn_of_a_wii_program(judgement& j) {
  if (!j.dol) return;
  if (auto warning = wii_program_warning(j.dol->header)) j.warnings.push_back(*warning);
}

void judge_run(judgement& j, disc_reader& disc) {
  boot_options options;
  options.memory_fill = memory_fill;
  options.machine.record_cache_ops = false;  // the judgement reads none of them
  j.run = run_boot_rom(disc, options);
  const boot_run& run = *j.run;

  check_reads(j, run);
  if (auto dol = find_dol(disc); dol && read_the_header(run, *dol)) {
    j.dol = dol;
    check_segments(j, disc, run, *dol);
    warn_of_a_wii_program(j);
  }

  const std::optional<entry_instruction_stop> entry_stop = entry_instruction_check(run);
  if (entry_stop) j.faults.push_back(entry_stop->fault);

  switch (run.outcome) {
    case boot_outcome::started:
      if (entry_stop) {
        j.verdict = boot_verdict::stops;
        j.reason = entry_stop->reason;
        return;
      }
      j.verdict = j.faults.empty() ? boot_verdict::boots : boot_verdict::faulty_start;
      return;
    case boot_outcome::stopped:
      j.verdict = boot_verdict::stops;
      if (run.stop_text.empty())
        j.reason = "the apploader halted at " + hex_digits(run.stop_pc) + " without saying why";
      return;
    case boot_outcome::failed:
      // A read the console cannot perform, or else the apploader crashed,
      // hung or broke the calling rules: on the console, too, nothing is
      // started.
      j.verdict = boot_verdict::stops;
      j.reason = impossible_read(run, disc.size()).value_or(run.failure);
      return;
    case boot_outcome::emulator_failed:
      // A failure of the emulator, not of the apploader it ran: nothing is
      // known of what the console would do.
      j.verdict = boot_verdict::cannot_judge;
      j.reason = run.failure;
      return;
  }
}

// The system's reason for the last failure, as the GNU tools give it; a
// read that came back short without one met the file's end.
std::string system_reason(int error) {
  return error != 0 ? std::strerror(error) : "unexpected end of file";
}

// A judgement made without a run: what the file is, and why it goes no further.
judgement without_run(const std::string& path, input_kind kind, std::string reason) {
  judgement j;
  j.path = path;
  j.kind = kind;
  j.reason = std::move(reason);
  return j;
}

// A file whose opening or reading failed ("open" or "read"), and the system's reason.
judgement unreadable(const std::string& path, const char* failed_step, int error) {
  judgement j = without_run(path, input_kind::unreadable,
                            std::string("unable to ") + failed_step + " " + path + ": " + system_reason(error));
  j.file_failure = system_reason(error);
  return j;
}

judgement unreadable(const std::string& path, int error) { return unreadable(path, "read", error); }

// The file, opened once, with its size and enough of its start to classify it.
struct opened_input {
  platform_file file;
  std::uint64_t size = 0;
  std::vector<std::uint8_t> start;
};

std::variant<opened_input, judgement> open_input(const std::string& path) {
  errno = 0;
  auto file = platform_file::open_existing(path.c_str(), platform_file::access::read_only);
  if (!file) return unreadable(path, "open", errno);
  errno = 0;
  const auto size = size_of(*file);
  auto start = size ? read_start(*file, std::min<std::uint64_t>(*size, classify_size)) : std::nullopt;
  if (!start) return unreadable(path, errno);
  return opened_input{std::move(*file), *size, std::move(*start)};
}

// What the first bytes say the file is: a patched image (of any build), an
// ISO image still to be patched, a DOL, or neither.
input_kind classify(const std::vector<std::uint8_t>& start) {
  if (is_patched_image(start)) return input_kind::image;
  if (is_iso_9660(start)) return input_kind::unpatched_iso;
  if (is_bare_dol(start)) return input_kind::bare_dol;
  return input_kind::neither;
}

std::string unpatched_iso_reason(const std::string& path, const std::vector<std::uint8_t>& start) {
  return system_area_is_empty(start)
             ? path + " is an ISO image that is not patched yet: vorlin -f patches it"
             : path + " is an ISO image that is not patched, and its system area (the first 32 KiB) is "
                      "not empty, as in a hybrid image with an MBR or HFS: vorlin -f refuses it";
}

// The image's own apploader runs on the console's part of the file.
judgement judge_image(const std::string& path, opened_input& input) {
  judgement j = without_run(path, input_kind::image, {});
  // Only a disc header with the console's magic word names a disc.
  if (input.start.size() >= boot_area_size && has_disc_magic(input.start)) j.identity = identity_of(input.start);
  file_disc_reader disc =
      file_disc_reader::over(std::move(input.file), std::min(input.size, console_disc_bytes));
  judge_run(j, disc);
  if (j.dol) {
    if (auto overrun = boot_file_overrun(disc, *j.dol)) j.warnings.push_back(*overrun);
  }
  // Only of a disc that starts: what a copy of it would lose.
  if (j.verdict == boot_verdict::boots) {
    if (auto warning = console_tools_warning(disc)) j.warnings.push_back(*warning);
  }
  // A read of the file that failed, in the run or in the checks after it,
  // says nothing of what the console would do.
  if (disc.file_failed()) return unreadable(path, disc.file_error());
  return j;
}

// The DOL goes on a disc built in memory as vorlin -f would write it, and
// that disc is run.
judgement judge_bare_dol(const std::string& path, opened_input& input) {
  judgement j = without_run(path, input_kind::bare_dol, {});
  const dol_header header =
      dol_header_decode(std::span<const std::uint8_t, dol_header_size>(input.start.data(), dol_header_size));
  auto built = build_bare_dol_disc(input.start);
  if (!built) {
    j.verdict = boot_verdict::stops;
    j.reason = "it needs more 512-byte sectors than a boot catalog entry holds, so vorlin -f refuses it";
    return j;
  }
  // The apploader reads nothing behind the catalog's count.
  const std::uint64_t on_disc = std::uint64_t{built->sector_count} * virtual_sector_size;
  const std::uint64_t wanted = std::max<std::uint64_t>(on_disc, dol_header_size);
  // The disc built in memory holds zeros behind a file that ends early, as
  // the disc vorlin-mkdisc makes of it does: that disc is the one judged.
  if (const auto shortfall = dol_file_shortfall(header, input.size))
    j.warnings.push_back(dol_shortfall_warning(*shortfall));
  j.built_sector_count = built->sector_count;
  bare_dol_disc_reader disc(std::move(built->head), std::move(input.file), std::min(wanted, input.size),
                            console_disc_bytes);
  judge_run(j, disc);
  // The DOL's bytes are read from the file as the run asks for them.
  if (disc.file_failed()) return unreadable(path, disc.file_error());
  return j;
}

}  // namespace

int exit_status(boot_verdict verdict) {
  switch (verdict) {
    case boot_verdict::boots: return 0;
    case boot_verdict::faulty_start:
    case boot_verdict::stops: return 1;
    case boot_verdict::cannot_judge: return 2;
  }
  return 2;
}

std::string segment_name(const dol_segment& segment) {
  char text[8];
  std::snprintf(text, sizeof text, "%s %02d", segment.kind == dol_segment_kind::text ? "TS" : "DS",
                segment.index);
  return text;
}

std::optional<int> reported_step(const boot_run& run, int main_call) {
  for (const boot_report& report : run.reports) {
    if (report.moment.routine != loader_routine::main || report.moment.main_call != main_call) continue;
    int step = 0;
    char end = 0;
    if (std::sscanf(report.text.c_str(), "step %d%c", &step, &end) == 2 && end == '\n') return step;
  }
  return std::nullopt;
}

judgement judge_file(const std::string& path) {
  if (auto why = not_a_regular_file(path)) return without_run(path, input_kind::not_a_file, *why);
  std::variant<opened_input, judgement> opened = open_input(path);
  if (auto* refused = std::get_if<judgement>(&opened)) return std::move(*refused);
  opened_input& input = std::get<opened_input>(opened);
  switch (classify(input.start)) {
    case input_kind::image: return judge_image(path, input);
    case input_kind::bare_dol: return judge_bare_dol(path, input);
    case input_kind::unpatched_iso:
      return without_run(path, input_kind::unpatched_iso, unpatched_iso_reason(path, input.start));
    default:
      return without_run(path, input_kind::neither, path + " is neither a patched disc image nor a DOL file");
  }
}

}  // namespace vorlin
