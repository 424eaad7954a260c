#include "mkdisc/write_file_table.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "disc/el_torito.h"
#include "mkdisc/disc_file_table.h"

namespace vorlin {

namespace {

bool read_exactly(int fd, std::uint64_t offset, std::uint8_t* into, std::size_t count) {
  while (count > 0) {
    const ssize_t got = ::pread(fd, into, count, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    into += got;
    offset += static_cast<std::uint64_t>(got);
    count -= static_cast<std::size_t>(got);
  }
  return true;
}

bool write_exactly(int fd, std::uint64_t offset, const std::uint8_t* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t written = ::pwrite(fd, bytes, count, static_cast<off_t>(offset));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    offset += static_cast<std::uint64_t>(written);
    count -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace

std::string write_file_table(int fd, const std::string& dol_name, std::int64_t disc_size, fst_names names,
                             written_file_table& out) {
  struct stat info{};
  if (::fstat(fd, &info) != 0) return "cannot find the image's size: " + std::string(std::strerror(errno));
  iso_volume volume;
  const volume_reader read = [fd](std::uint64_t offset, std::uint8_t* into, std::size_t count) {
    return read_exactly(fd, offset, into, count);
  };
  if (std::string problem = read_iso_volume(read, volume); !problem.empty())
    return "cannot read back the ISO 9660 image: " + problem;
  disc_file_table table;
  if (std::string problem = build_disc_file_table(volume, dol_name, names, table); !problem.empty()) return problem;

  // At the first sector behind the image: the volume's own end, or the
  // file's when the writer left more behind it.
  const std::uint64_t image_end =
      std::max(static_cast<std::uint64_t>(sector_offset(volume.volume_sectors)),
               static_cast<std::uint64_t>(info.st_size));
  const std::uint64_t fst_offset = (image_end + iso_sector_size - 1) / iso_sector_size * iso_sector_size;
  if (fst_offset + table.fst.size() > static_cast<std::uint64_t>(disc_size))
    return "the files do not fit on a console disc: the image and its FST would be " +
           std::to_string(fst_offset + table.fst.size()) + " bytes; a console disc holds " +
           std::to_string(disc_size);
  if (!write_exactly(fd, fst_offset, table.fst.data(), table.fst.size()))
    return "cannot write the FST: " + std::string(std::strerror(errno));

  out.fields.dol_offset = table.dol_offset;
  out.fields.fst_offset = static_cast<std::uint32_t>(fst_offset);
  out.fields.fst_size = static_cast<std::uint32_t>(table.fst.size());
  out.fields.fst_max_size = out.fields.fst_size;
  out.files = table.files;
  out.folders = table.folders;
  out.dropped = std::move(volume.dropped);
  return {};
}

}  // namespace vorlin
