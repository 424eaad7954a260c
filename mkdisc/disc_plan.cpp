#include "mkdisc/disc_plan.h"

#include <sys/stat.h>

#include <algorithm>

#include "base/standard_streams.h"
#include "disc/boot_check.h"
#include "disc/dol_header.h"
#include "disc/el_torito.h"
#include "disc/region.h"
#include "disc/wii_program.h"
#include "mkdisc/output_target.h"
#include "mkdisc/planned_file_table.h"
#include "mkdisc/planned_boot_area.h"

namespace vorlin {

namespace {

constexpr const char* program_role = "the program";

// What -o must never name: the program and the picture, where they exist.
std::vector<named_input> named_inputs(const mkdisc_options& options) {
  std::vector<named_input> named;
  const auto add = [&](const char* role, const std::string& path) {
    named_input input{role, path, {}};
    if (::stat(path.c_str(), &input.info) == 0) named.push_back(std::move(input));
  };
  add(program_role, options.program);
  if (options.identity.banner_path) add("the --banner picture", *options.identity.banner_path);
  return named;
}

// The volume's time: SOURCE_DATE_EPOCH, or else the newest modification
// time among the inputs, the program and the picture among them.
disc_times times_of(const mkdisc_options& options, const std::vector<named_input>& named,
                    const std::vector<scanned_input>& inputs) {
  disc_times times;
  times.ceiling = options.source_date_epoch;
  if (times.ceiling) {
    times.volume = *times.ceiling;
    return times;
  }
  for (const named_input& input : named) times.volume = std::max<std::int64_t>(times.volume, input.info.st_mtime);
  for_each_input(inputs, [&](const scanned_input& input) {
    times.volume = std::max<std::int64_t>(times.volume, input.info.st_mtime);
  });
  return times;
}

// The inputs are looked at, and the target checked against them, before
// any of them is read.
std::string plan_inputs(const mkdisc_options& options, disc_plan& plan) {
  input_scan scan = scan_inputs(options.paths);
  if (!scan.problems.empty()) return message_for_problems("inputs cannot be read", scan.problems);
  const std::vector<named_input> named = named_inputs(options);
  if (auto problem = check_output_target(options.output, named, scan); !problem.empty()) return problem;
  for (const named_input& input : named)
    if (input.role == program_role) plan.program_time = input.info.st_mtime;
  plan.times = times_of(options, named, scan.roots);
  plan.inputs = std::move(scan.roots);
  return {};
}

std::string plan_program(const std::string& path, disc_plan& plan) {
  plan.program = load_program(path);
  if (!plan.program.error.empty()) return plan.program.error;
  plan.catalog_count = dol_catalog_count(plan.program.dol);
  if (plan.catalog_count > largest_virtual_sector_count)
    return path + ": the DOL reaches " + std::to_string(dol_size_of(plan.program.dol)) +
           " bytes; a boot catalog entry covers at most " +
           std::to_string(std::uint64_t{largest_virtual_sector_count} * virtual_sector_size);
  // A DOL cut short of its segments' end goes on the disc with zeros up to
  // there, as loaders that read it into cleared memory give it.
  plan.shortfall = dol_file_shortfall(dol_header_of(plan.program.dol), plan.program.dol.size());
  if (plan.shortfall) plan.program.dol.resize(static_cast<std::size_t>(plan.shortfall->segments_end), 0);
  return {};
}

// wit follows an FST only this many folders deep; a deeper folder stops its
// extract with a failed assertion.
constexpr std::size_t wit_deepest_folder = 25;

// The first of the deepest folders, counted from the disc's root, where an
// operand that is a folder is 1 deep.
void find_deepest_folder(const std::vector<scanned_input>& inputs, std::size_t depth, std::size_t& deepest,
                         const scanned_input*& folder) {
  for (const scanned_input& input : inputs) {
    if (input.type != scanned_input::kind::folder) continue;
    if (depth > deepest) {
      deepest = depth;
      folder = &input;
    }
    find_deepest_folder(input.children, depth + 1, deepest, folder);
  }
}

std::optional<std::string> depth_warning(const std::vector<scanned_input>& inputs) {
  std::size_t deepest = 0;
  const scanned_input* folder = nullptr;
  find_deepest_folder(inputs, 1, deepest, folder);
  if (deepest <= wit_deepest_folder) return std::nullopt;
  return folder->path + " lies " + std::to_string(deepest) + " folders deep on the disc: wit follows the FST only " +
         std::to_string(wit_deepest_folder) + " folders deep, and its extract of the disc stops at a failed assertion";
}

void print_warning(std::FILE* out, const std::string& warning) {
  std::fprintf(out, "Warning    : %s\n", warning.c_str());
}

void tell_findings(const mkdisc_options& options, const disc_plan& plan, std::FILE* out) {
  const program_dol& program = plan.program;
  std::fprintf(out, "Program    : %s%s%s, %zu bytes, catalog count 0x%04llX\n", program.name.c_str(),
               program.from_elf ? " converted from " : "", program.from_elf ? options.program.c_str() : "",
               program.dol.size(), static_cast<unsigned long long>(plan.catalog_count));
  if (plan.shortfall) print_warning(out, dol_shortfall_warning(*plan.shortfall));
  const boot_identity& identity = plan.identity;
  std::fprintf(out, "Title      : %s\n", identity.game_name.c_str());
  std::fprintf(out, "Game ID    : %s%s  region %s (country code %u)\n", identity.game_code.c_str(),
               identity.maker_code.c_str(), region_name(identity.country_code), identity.country_code);
  if (auto warning = region_disagreement(options.identity)) print_warning(out, *warning);
  if (auto warning = id_letter_warning(options.identity, identity.country_code)) print_warning(out, *warning);
  if (auto warning = wii_program_warning(dol_header_of(program.dol))) print_warning(out, *warning);
  if (auto warning = depth_warning(plan.inputs)) print_warning(out, *warning);
}

// The apploader's boot-time tests on the header, with the size the count
// gives, before anything is written.
std::string boot_refusal_of(const std::string& path, const disc_plan& plan) {
  const auto refusal = dol_boot_refusal(dol_header_of(plan.program.dol),
                                        static_cast<std::uint32_t>(plan.catalog_count * virtual_sector_size));
  if (!refusal) return {};
  std::string text(*refusal);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return path + ": the console would not start this program (\"" + text + "\"); no disc was written";
}

}  // namespace

std::string plan_disc(const mkdisc_options& options, std::FILE* out, disc_plan& plan) {
  if (auto problem = checked_identity(options.identity); !problem.empty()) return problem;
  if (auto problem = plan_inputs(options, plan); !problem.empty()) return problem;
  if (auto problem = plan_boot_area(options.identity, plan.identity, plan.area); !problem.empty()) return problem;
  if (auto problem = plan_program(options.program, plan); !problem.empty()) return problem;
  tell_findings(options, plan, out);
  if (auto problem = boot_refusal_of(options.program, plan); !problem.empty()) return problem;
  if (auto problem = check_planned_file_table(plan.inputs, plan.program.name); !problem.empty())
    return problem;
  // The findings must have gone out before a file is made for the disc.
  return report_failure(out);
}

}  // namespace vorlin
