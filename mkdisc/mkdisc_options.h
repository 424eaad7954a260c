#pragma once
// What one vorlin-mkdisc run is asked to make: the command line's choices,
// as main gathers them and every step of the job reads them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "disc/console_disc.h"
#include "mkdisc/identity_options.h"

namespace vorlin {

struct mkdisc_options {
  std::string output;
  std::string program;
  std::vector<std::string> paths;
  identity_choice identity;
  // SOURCE_DATE_EPOCH, when it is set: no time on the disc is later, and
  // the volume's dates are this one.
  std::optional<std::int64_t> source_date_epoch;
  std::int64_t disc_size = console_disc_size;  // tests make smaller discs
  // Whether the progress line is shown on `err` (main: when it is a
  // terminal), and the ISO image's size from which it is.
  bool show_progress = false;
  std::uint64_t progress_from = 64 * 1024 * 1024;
};

}  // namespace vorlin
