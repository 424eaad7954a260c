#include "mkdisc/make_disc.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "boot/judge.h"
#include "boot/report.h"
#include "disc/boot_check.h"
#include "disc/console_disc.h"
#include "disc/dol_header.h"
#include "disc/dol_shortfall.h"
#include "disc/el_torito.h"
#include "disc/wii_program.h"
#include "image/boot_header_image.h"
#include "mkdisc/author_iso.h"
#include "mkdisc/banner_picture.h"
#include "mkdisc/input_scan.h"
#include "mkdisc/output_target.h"
#include "mkdisc/program_file.h"
#include "mkdisc/standard_streams.h"
#include "mkdisc/temporary_disc.h"
#include "mkdisc/write_file_table.h"

namespace vorlin {

namespace {

int refuse(std::FILE* err, const std::string& message) {
  std::fprintf(err, "vorlin-mkdisc: %s\n", message.c_str());
  return mkdisc_refused;
}

std::string checked_identity(const identity_choice& choice) {
  if (choice.title) {
    if (auto problem = check_title(*choice.title); !problem.empty()) return problem;
  }
  if (choice.game_id) {
    if (auto problem = check_game_id(*choice.game_id); !problem.empty()) return problem;
  }
  if (choice.maker) {
    if (auto problem = check_maker(*choice.maker); !problem.empty()) return problem;
  }
  if (choice.maker_name) {
    if (auto problem = check_maker_name(*choice.maker_name); !problem.empty()) return problem;
  }
  if (choice.long_maker_name) {
    if (auto problem = check_long_maker_name(*choice.long_maker_name); !problem.empty()) return problem;
  }
  if (choice.description) {
    if (auto problem = check_description(*choice.description); !problem.empty()) return problem;
  }
  return {};
}

// An identity whose block holds nothing but zeros and the standard block's
// bytes is refused, since it would read like the standard block cut short.
// Only a field that can shrink to zeros does that: a text that begins the
// standard one, a picture that is the standard one but for pixels of zero,
// or country code 0 in place of 1. The first such is named.
std::string like_a_cut_short_area(const boot_identity& identity,
                                  const banner_picture_bytes& standard_picture) {
  const boot_identity standard = standard_boot_identity();
  const auto refusal = [](const char* option, const char* what) {
    return std::string(option) + ": a disc with the standard identity and a " + what +
           " that begins the standard one would read like a boot area cut short; choose another " +
           what;
  };
  if (identity.short_maker_name != standard.short_maker_name) return refusal("--maker-name", "maker name");
  if (identity.long_maker_name != standard.long_maker_name) return refusal("--long-maker-name", "maker name");
  if (identity.picture != standard_picture)
    return "--banner: a disc with the standard identity and the standard picture with pixels of zero "
           "in it would read like a boot area cut short; choose another picture";
  if (identity.country_code != standard.country_code)
    return "--region: a disc with the standard identity and game ID but country code " +
           std::to_string(identity.country_code) +
           " would read like a boot area cut short; choose another game ID";
  return refusal("--description", "description");
}

void print_warning(std::FILE* out, const std::string& warning) {
  std::fprintf(out, "Warning    : %s\n", warning.c_str());
}

banner_picture_bytes standard_picture() {
  banner_picture_bytes picture{};
  const auto from = std::span<const std::uint8_t>(boot_header_image)
                        .subspan(layout::banner_region.offset + layout::banner_picture_offset,
                                 picture.size());
  std::copy(from.begin(), from.end(), picture.begin());
  return picture;
}

// The report's last paragraph: its verdict.
std::string verdict_of(const std::string& report) {
  const std::size_t gap = report.rfind("\n\n");
  return gap == std::string::npos ? report : report.substr(gap + 2);
}

bool write_at(int fd, std::int64_t offset, const std::uint8_t* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t written = ::pwrite(fd, bytes, count, offset);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    offset += written;
    count -= static_cast<std::size_t>(written);
  }
  return true;
}

// On a terminal only (`out` is then standard error, else nullptr): its
// carriage returns would fill a log with one long line.
class progress_line {
 public:
  progress_line(std::FILE* out, std::uint64_t from) : out_(out), from_(from) {}
  void operator()(std::uint64_t written, std::uint64_t total) {
    if (out_ == nullptr || total < from_) return;
    const auto percent = static_cast<int>(written * 100 / total);
    if (percent == shown_) return;
    shown_ = percent;
    std::fprintf(out_, "\rWriting    : %3d%% of %llu MiB", percent,
                 static_cast<unsigned long long>(total >> 20));
    if (written == total) std::fputc('\n', out_);
    std::fflush(out_);
  }

 private:
  std::FILE* out_;
  std::uint64_t from_;
  int shown_ = -1;
};

// What -o must never name: the program and the picture, where they exist.
std::vector<named_input> named_inputs(const mkdisc_options& options) {
  std::vector<named_input> named;
  const auto add = [&](const char* role, const std::string& path) {
    named_input input{role, path, {}};
    if (::stat(path.c_str(), &input.info) == 0) named.push_back(std::move(input));
  };
  add("the program", options.program);
  if (options.identity.banner_path) add("the --banner picture", *options.identity.banner_path);
  return named;
}

// The FST of every file behind the image, and the boot area's disc header
// pointed at it and at the DOL; each name that the FST cannot hold is told.
std::string name_every_file(int fd, const std::string& dol_name, std::int64_t disc_size,
                            const boot_identity& identity, boot_area_bytes& area, std::FILE* out) {
  written_file_table table;
  // Region 0 is Japan's.
  const fst_names names = identity.country_code == 0 ? fst_names::japanese : fst_names::western;
  if (auto problem = write_file_table(fd, dol_name, disc_size, names, table); !problem.empty()) return problem;
  for (const dropped_node& node : table.dropped)
    std::fprintf(out, "Not in FST : %s, %s, which the console's FST has no form for\n", node.path.c_str(),
                 node.what.c_str());
  boot_identity with_table = identity;
  with_table.file_table = table.fields;
  if (auto problem = assemble_boot_area(with_table, apploader_body_of(boot_header_image), area);
      !problem.empty())
    return "the FST's place does not fit the boot area: " + problem;
  return {};
}

}  // namespace

int make_disc(const mkdisc_options& options, std::FILE* out, std::FILE* err) {
  // Everything that can be refused is refused before a file is created.
  if (auto problem = checked_identity(options.identity); !problem.empty()) return refuse(err, problem);
  // The inputs are looked at, and the target checked against them, before
  // any of them is read.
  input_scan scan = scan_inputs(options.paths);
  if (!scan.problems.empty()) return refuse(err, message_for_problems("inputs cannot be read", scan.problems));
  if (auto problem = check_output_target(options.output, named_inputs(options), scan); !problem.empty())
    return refuse(err, problem);
  banner_picture_bytes picture = standard_picture();
  if (options.identity.banner_path) {
    if (auto problem = banner_picture_from_png(*options.identity.banner_path, picture); !problem.empty())
      return refuse(err, problem);
  }
  const boot_identity identity = identity_from(options.identity, picture);
  boot_area_bytes area{};
  if (auto problem = assemble_boot_area(identity, apploader_body_of(boot_header_image), area);
      !problem.empty())
    return refuse(err, "the identity does not fit the boot area: " + problem);
  if (area != boot_header_image && holds_only_bytes_of(area, boot_header_image))
    return refuse(err, like_a_cut_short_area(identity, standard_picture()));

  program_dol program = load_program(options.program);
  if (!program.error.empty()) return refuse(err, program.error);
  const std::uint64_t count = dol_catalog_count(program.dol);
  if (count > largest_virtual_sector_count)
    return refuse(err, options.program + ": the DOL reaches " + std::to_string(dol_size_of(program.dol)) +
                           " bytes; a boot catalog entry covers at most " +
                           std::to_string(std::uint64_t{largest_virtual_sector_count} * virtual_sector_size));
  // A DOL cut short of its segments' end goes on the disc with zeros up to
  // there, as loaders that read it into cleared memory give it.
  const std::optional<dol_shortfall> shortfall = dol_file_shortfall(
      dol_header_decode(std::span<const std::uint8_t, dol_header_size>(program.dol.data(), dol_header_size)),
      program.dol.size());
  if (shortfall) program.dol.resize(static_cast<std::size_t>(shortfall->segments_end), 0);

  std::fprintf(out, "Program    : %s%s%s, %zu bytes, catalog count 0x%04llX\n", program.name.c_str(),
               program.from_elf ? " converted from " : "",
               program.from_elf ? options.program.c_str() : "", program.dol.size(),
               static_cast<unsigned long long>(count));
  if (shortfall) print_warning(out, dol_shortfall_warning(*shortfall));
  std::fprintf(out, "Title      : %s\n", identity.game_name.c_str());
  std::fprintf(out, "Game ID    : %s%s  region %s (country code %u)\n", identity.game_code.c_str(),
               identity.maker_code.c_str(), region_name(identity.country_code),
               identity.country_code);
  if (auto warning = region_disagreement(options.identity)) print_warning(out, *warning);

  // The apploader's boot-time tests on the header, with the size the count
  // gives, before anything is written.
  const dol_header header = dol_header_decode(
      std::span<const std::uint8_t, dol_header_size>(program.dol.data(), dol_header_size));
  if (auto warning = wii_program_warning(header)) print_warning(out, *warning);
  if (const auto refusal =
          dol_boot_refusal(header, static_cast<std::uint32_t>(count * virtual_sector_size))) {
    std::string text(*refusal);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return refuse(err, options.program + ": the console would not start this program (\"" + text +
                           "\"); no disc was written");
  }

  if (auto problem = report_failure(out); !problem.empty()) return refuse(err, problem);
  std::string error;
  std::optional<temporary_disc> disc = temporary_disc::create(options.output, error);
  if (!disc) return refuse(err, error);

  iso_content content;
  content.volume_id = identity.game_name.substr(0, 32);
  content.dol_name = program.name;
  content.dol = program.dol;
  content.catalog_count = static_cast<std::uint16_t>(count);
  content.inputs = std::move(scan.roots);
  content.largest_size = static_cast<std::uint64_t>(options.disc_size);
  progress_line progress(options.show_progress ? err : nullptr, options.progress_from);
  if (auto problem = write_iso(content, disc->fd(), std::ref(progress)); !problem.empty())
    return refuse(err, problem);
  if (auto problem = name_every_file(disc->fd(), program.name, options.disc_size, identity, area, out);
      !problem.empty())
    return refuse(err, problem);

  // The boot area over sectors 0 to 15, then zeros to the disc's size: a hole
  // where the file system keeps them.
  if (!write_at(disc->fd(), 0, area.data(), area.size()))
    return refuse(err, "cannot write the boot area: " + std::string(std::strerror(errno)));
  struct stat info{};
  if (::fstat(disc->fd(), &info) != 0)
    return refuse(err, "cannot find the disc's size: " + std::string(std::strerror(errno)));
  if (info.st_size < options.disc_size && ::ftruncate(disc->fd(), options.disc_size) != 0)
    return refuse(err, "cannot pad the disc: " + std::string(std::strerror(errno)));
  if (::fsync(disc->fd()) != 0 || !disc->close())
    return refuse(err, "cannot write the disc: " + std::string(std::strerror(errno)));

  // The disc as written, with its own apploader in the emulated boot ROM.
  judgement after = judge_file(disc->path());
  after.path = options.output;
  const std::string report = report_text(after);
  if (after.verdict != boot_verdict::boots) {
    std::fputs("\n", out);
    std::fwrite(report.data(), 1, report.size(), out);
    return refuse(err, options.output + ": the console would not start the program from the disc; "
                                        "no disc was left");
  }
  // The whole report is out before the rename: a report that cannot be
  // written leaves the old disc in place, as every other failure does.
  std::fprintf(out, "Disc       : %s, %lld bytes\n", options.output.c_str(),
               static_cast<long long>(std::max<std::int64_t>(info.st_size, options.disc_size)));
  const std::string verdict = verdict_of(report);
  std::fwrite(verdict.data(), 1, verdict.size(), out);
  if (auto problem = report_failure(out); !problem.empty()) return refuse(err, problem);
  if (!disc->move_to(options.output))
    return refuse(err, "cannot rename the disc to " + options.output + ": " + std::strerror(errno) +
                           "; the report above stands for a disc that was not left");
  return mkdisc_done;
}

}  // namespace vorlin
