/*
 * Builds the FST from the volume as read back from the descriptor, so its entries rest on what was
 * written, not on the plan. Size, tree, table and place are worked out before anything is written,
 * and the first step to fail returns its message. The caller gets the fields for the disc header
 * and the names to report.
 */
#include "mkdisc/write_file_table.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "base/descriptor_io.h"
#include "disc/el_torito.h"
#include "mkdisc/disc_file_table.h"
#include "mkdisc/read_back_volume.h"

namespace vorlin {

std::string write_file_table(int fd, const std::string& dol_name, std::int64_t disc_size,
                             written_file_table& out) {
  struct stat info{};
  if (::fstat(fd, &info) != 0) return "cannot find the image's size: " + std::string(std::strerror(errno));
  iso_volume volume;
  if (std::string problem = read_back_volume(fd, read_back::whole_volume, volume); !problem.empty()) return problem;
  disc_file_table table;
  if (std::string problem = build_disc_file_table(volume, dol_name, table); !problem.empty()) return problem;

  // At the first sector behind the image: the volume's own end, or the
  // file's when the writer left more behind it.
  const std::uint64_t image_end =
      std::max(static_cast<std::uint64_t>(sector_offset(volume.volume_sectors)),
               static_cast<std::uint64_t>(info.st_size));
  // Rounds up to a whole sector: with 2048-byte sectors, an end at 5000 gives 6144, while 4096
  // stays 4096.
  const std::uint64_t fst_offset = (image_end + iso_sector_size - 1) / iso_sector_size * iso_sector_size;
  // Checked before the write; an FST ending exactly at `disc_size` still fits.
  if (fst_offset + table.fst.size() > static_cast<std::uint64_t>(disc_size))
    return "the files do not fit on a console disc: the image and its FST would be " +
           std::to_string(fst_offset + table.fst.size()) + " bytes; a console disc holds " +
           std::to_string(disc_size);
  if (!write_all_at(fd, fst_offset, table.fst.data(), table.fst.size()))
    return "cannot write the FST: " + std::string(std::strerror(errno));

  // Filled only once the FST is written, so a failure leaves `out` untouched.
  out.fields.dol_offset = table.dol_offset;
  out.fields.fst_offset = static_cast<std::uint32_t>(fst_offset);
  out.fields.fst_size = static_cast<std::uint32_t>(table.fst.size());
  out.fields.fst_max_size = out.fields.fst_size;
  out.dropped = std::move(volume.dropped);
  out.names_beyond_ascii = std::move(table.names_beyond_ascii);
  return {};
}

}  // namespace vorlin
