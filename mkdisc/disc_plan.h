#pragma once
// The first step of vorlin-mkdisc: everything the disc will hold, gathered
// and checked before any file is created. The identity and its boot area,
// the program as a DOL that the apploader's boot-time tests accept, and the
// inputs as scanned, with -o's target checked against them. The findings
// (program, title, game ID, warnings) are told on the way.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "disc/boot_area.h"
#include "disc/dol_shortfall.h"
#include "mkdisc/disc_times.h"
#include "mkdisc/input_scan.h"
#include "mkdisc/mkdisc_options.h"
#include "mkdisc/program_file.h"

namespace vorlin {

struct disc_plan {
  boot_identity identity;
  boot_area_bytes area{};  // the FST's place is filled in once the FST is written
  program_dol program;     // a DOL cut short is padded with zeros to its segments' end
  std::uint64_t catalog_count = 0;
  std::optional<dol_shortfall> shortfall;
  std::vector<scanned_input> inputs;  // each FILE and DIR operand, as scanned
  std::int64_t program_time = 0;      // the program file's modification time
  disc_times times;
};

// Empty text when the disc may be written, its findings told on `out`;
// otherwise the one message that refuses it.
std::string plan_disc(const mkdisc_options& options, std::FILE* out, disc_plan& plan);

}  // namespace vorlin
