/*
 * Compares the length an image's ISO 9660 volume records for itself with the bytes the image
 * really has, and prints the refusal when bytes are missing.
 */
#include "iso/whole_volume.h"

#include <array>
#include <cinttypes>

#include "disc/el_torito.h"
#include "disc/iso9660_volume.h"

namespace vorlin {

namespace {

constexpr std::uint32_t primary_descriptor_sector = 16;

}  // namespace

bool refuse_cut_volume(platform_file& image, std::int64_t image_size, const char* remedy, std::FILE* out) {
  std::array<std::uint8_t, iso_sector_size> descriptor{};
  // A failed seek or short read, as with an image under 17 * 2048 = 34816 bytes, also gives false,
  // so false doesn't prove the image whole.
  if (!image.seek_to(sector_offset(primary_descriptor_sector)) ||
      image.read(descriptor.data(), descriptor.size()) != descriptor.size())
    return false;
  const std::optional<std::uint32_t> sectors = primary_volume_sectors(descriptor);
  if (!sectors) return false;
  const std::int64_t volume_size = sector_offset(*sectors);
  // Bytes behind the volume, such as padding, are fine: 1000 sectors need 2048000 bytes, and only
  // a smaller image is refused.
  if (volume_size <= image_size) return false;
  // `remedy` is dereferenced here, so callers with nothing to add pass "", not null.
  std::fprintf(out,
               "ISO image is cut short: its ISO 9660 volume is %" PRId64 " bytes long, the image only %" PRId64
               ", so bytes of it are lost%s%s ... aborting\n",
               volume_size, image_size, *remedy != '\0' ? "; " : "", remedy);
  return true;
}

}  // namespace vorlin
