#include "mkdisc/write_disc.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

#include "base/descriptor_io.h"
#include "image/boot_header_image.h"
#include "mkdisc/author_iso.h"
#include "mkdisc/write_file_table.h"

namespace vorlin {

namespace {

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

std::string write_image(const mkdisc_options& options, disc_plan& plan, int fd, std::FILE* progress_to) {
  iso_content content;
  content.volume_id = plan.identity.game_name.substr(0, 32);
  content.dol_name = plan.program.name;
  content.dol = plan.program.dol;
  content.dol_time = plan.program_time;
  content.times = plan.times;
  content.catalog_count = static_cast<std::uint16_t>(plan.catalog_count);
  content.inputs = std::move(plan.inputs);
  content.largest_size = static_cast<std::uint64_t>(options.disc_size);
  progress_line progress(options.show_progress ? progress_to : nullptr, options.progress_from);
  return write_iso(content, fd, std::ref(progress));
}

// The FST of every file behind the image, and the boot area's disc header
// pointed at it and at the DOL; each name that the FST cannot hold is told,
// and what the console's disc tools show for each name beyond ASCII.
std::string name_every_file(int fd, std::int64_t disc_size, disc_plan& plan, std::FILE* out) {
  written_file_table table;
  if (auto problem = write_file_table(fd, plan.program.name, disc_size, table); !problem.empty()) return problem;
  for (const dropped_node& node : table.dropped)
    std::fprintf(out, "Not in FST : %s, %s, which the console's FST has no form for\n", node.path.c_str(),
                 node.what.c_str());
  for (const name_beyond_ascii& named : table.names_beyond_ascii)
    std::fprintf(out, "Warning    : %s\n", fst_name_warning(named.path, named.name).c_str());
  boot_identity with_table = plan.identity;
  with_table.file_table = table.fields;
  if (auto problem = assemble_boot_area(with_table, apploader_body_of(boot_header_image), plan.area);
      !problem.empty())
    return "the FST's place does not fit the boot area: " + problem;
  return {};
}

// The boot area over sectors 0 to 15, then zeros to the disc's size: a hole
// where the file system keeps them.
std::string finish_disc(const boot_area_bytes& area, std::int64_t disc_size, temporary_disc& disc,
                        std::int64_t& disc_bytes) {
  if (!write_all_at(disc.fd(), 0, area.data(), area.size()))
    return "cannot write the boot area: " + std::string(std::strerror(errno));
  struct stat info{};
  if (::fstat(disc.fd(), &info) != 0) return "cannot find the disc's size: " + std::string(std::strerror(errno));
  if (info.st_size < disc_size && ::ftruncate(disc.fd(), disc_size) != 0)
    return "cannot pad the disc: " + std::string(std::strerror(errno));
  if (::fsync(disc.fd()) != 0 || !disc.close()) return "cannot write the disc: " + std::string(std::strerror(errno));
  disc_bytes = std::max<std::int64_t>(info.st_size, disc_size);
  return {};
}

}  // namespace

std::string write_disc(const mkdisc_options& options, disc_plan& plan, temporary_disc& disc, std::FILE* out,
                       std::FILE* progress_to, std::int64_t& disc_bytes) {
  if (auto problem = write_image(options, plan, disc.fd(), progress_to); !problem.empty()) return problem;
  if (auto problem = name_every_file(disc.fd(), options.disc_size, plan, out); !problem.empty()) return problem;
  return finish_disc(plan.area, options.disc_size, disc, disc_bytes);
}

}  // namespace vorlin
