#include "boot/judge.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>
#include <variant>

#include "base/platform_file.h"
#include "boot/bare_dol_disc.h"
#include "boot/boot_file_overrun.h"
#include "boot/classify_input.h"
#include "boot/fst_coverage.h"
#include "boot/identify_disc.h"
#include "boot/judge_run.h"
#include "disc/console_disc.h"
#include "disc/dol_shortfall.h"
#include "disc/el_torito.h"
#include "disc/elf_to_dol.h"

namespace vorlin {

namespace {

// The console's drive reads a disc of this many bytes and nothing past it.
constexpr std::uint64_t console_disc_bytes = static_cast<std::uint64_t>(console_disc_size);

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

// The bytes from `bytes.size()` on until `until`; false when a read fails
// or the file ends first.
bool read_more(platform_file& file, std::uint64_t until, std::vector<std::uint8_t>& bytes) {
  const std::size_t had = bytes.size();
  bytes.resize(static_cast<std::size_t>(until));
  return file.seek_to(static_cast<std::int64_t>(had)) && file.read(bytes.data() + had, bytes.size() - had) ==
                                                              bytes.size() - had;
}

// The image's own apploader runs on the console's part of the file.
judgement judge_image(const std::string& path, opened_input& input) {
  judgement j = without_run(path, input_kind::image, {});
  // Only a disc header with the console's magic word names a disc.
  if (input.start.size() >= boot_area_size && has_disc_magic(input.start))
    j.identity = identity_of(std::span<const std::uint8_t, boot_area_size>(input.start.data(), boot_area_size));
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

// The disc built around a DOL, as vorlin -f would write it; empty, with the
// verdict told, for a DOL too large for the boot catalog.
std::optional<bare_dol_disc> built_disc_for(judgement& j, std::span<const std::uint8_t> dol) {
  auto built = build_bare_dol_disc(dol);
  if (!built) {
    j.verdict = boot_verdict::stops;
    j.reason = "it needs more 512-byte sectors than a boot catalog entry holds, so vorlin -f refuses it";
    return std::nullopt;
  }
  j.built_sector_count = built->sector_count;
  return built;
}

// The DOL goes on a disc built in memory as vorlin -f would write it, and
// that disc is run.
judgement judge_bare_dol(const std::string& path, opened_input& input) {
  judgement j = without_run(path, input_kind::bare_dol, {});
  const dol_header header =
      dol_header_decode(std::span<const std::uint8_t, dol_header_size>(input.start.data(), dol_header_size));
  auto built = built_disc_for(j, input.start);
  if (!built) return j;
  // The apploader reads nothing behind the catalog's count.
  const std::uint64_t on_disc = std::uint64_t{built->sector_count} * virtual_sector_size;
  const std::uint64_t wanted = std::max<std::uint64_t>(on_disc, dol_header_size);
  // The disc built in memory holds zeros behind a file that ends early, as
  // the disc vorlin-mkdisc makes of it does: that disc is the one judged.
  if (const auto shortfall = dol_file_shortfall(header, input.size))
    j.warnings.push_back(dol_shortfall_warning(*shortfall));
  bare_dol_disc_reader disc(std::move(built->head), std::move(input.file), std::min(wanted, input.size),
                            console_disc_bytes);
  judge_run(j, disc);
  // The DOL's bytes are read from the file as the run asks for them.
  if (disc.file_failed()) return unreadable(path, disc.file_error());
  return j;
}

// The ELF becomes the DOL that vorlin-mkdisc puts on its disc, and that
// DOL is judged on a disc built in memory, as a bare DOL is. The ELF is read
// as far as the conversion needs, and never further than a program is read.
judgement judge_elf(const std::string& path, opened_input& input) {
  std::vector<std::uint8_t> bytes = std::move(input.start);
  for (;;) {
    const std::uint64_t needed = std::min({elf_bytes_needed(bytes), largest_program_read, input.size});
    if (needed <= bytes.size()) break;
    errno = 0;
    if (!read_more(input.file, needed, bytes)) return unreadable(path, errno);
  }
  elf_to_dol_result converted = elf_to_dol(bytes);
  if (!converted.error.empty())
    return without_run(path, input_kind::elf, path + ": this ELF cannot become a DOL: " + converted.error);
  judgement j = without_run(path, input_kind::elf, {});
  j.converted_dol_size = converted.dol.size();
  auto built = built_disc_for(j, converted.dol);
  if (!built) return j;
  std::vector<std::uint8_t> disc_bytes = std::move(built->head);
  disc_bytes.insert(disc_bytes.end(), converted.dol.begin(), converted.dol.end());
  memory_disc_reader disc(std::move(disc_bytes), console_disc_bytes);
  judge_run(j, disc);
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
    case input_kind::elf: return judge_elf(path, input);
    case input_kind::unpatched_iso:
      return without_run(path, input_kind::unpatched_iso, unpatched_iso_reason(path, input.start));
    default:
      return without_run(path, input_kind::neither,
                         path + " is neither a patched disc image, a DOL file nor a PowerPC ELF executable");
  }
}

}  // namespace vorlin
