#include "fuzz/seeds.h"

#include <algorithm>

#include "base/endian.h"
#include "image/boot_header_image.h"
#include "tests/support/dol_builder.h"
#include "tests/support/iso_builder.h"

namespace vorlin::fuzz {

namespace {

using test::data_segment;
using test::text_segment;

input with_options(std::uint8_t options, const input& image) {
  input seed(image.size() + 1);
  seed[0] = options;
  std::copy(image.begin(), image.end(), seed.begin() + 1);
  return seed;
}

test::dol_spec small_dol() {
  return test::laid_out_dol({text_segment(0, 0, 0x80003100, 0x1E0)});
}

}  // namespace

std::vector<input> check_dol_seeds() {
  std::vector<input> seeds;
  seeds.push_back(test::build_dol(small_dol()));
  seeds.push_back(test::build_dol(test::laid_out_dol({text_segment(0, 0, 0x80003100, 0x100),
                                                      text_segment(3, 0, 0x80010000, 0x40),
                                                      data_segment(1, 0, 0x80020000, 0x60)})));
  // The header alone with an empty-length text segment 0.
  seeds.push_back(test::build_dol(test::dol_of({text_segment(0, 256, 0x80003100, 0)})));

  test::dol_spec entry_out = small_dol();
  entry_out.entry_point = 0x80400001;
  seeds.push_back(test::build_dol(entry_out));

  // The segment ends at 0x803FFFE0 + 0x40 = 0x80400020, so its last 0x20 bytes lie past
  // 0x80400000.
  test::dol_spec past_window = test::laid_out_dol({text_segment(0, 0, 0x803FFFE0, 0x40)});
  seeds.push_back(test::build_dol(past_window));

  test::dol_spec misaligned = test::laid_out_dol({text_segment(0, 0, 0x80003104, 0x20)});
  seeds.push_back(test::build_dol(misaligned));

  // The data segment joins after the layout and so keeps its offset of 2 GiB; the file size is set
  // by hand to keep the file itself at 0x300 bytes.
  test::dol_spec far_offset = small_dol();
  far_offset.segments.push_back(data_segment(0, 0x80000000, 0x80100000, 0x20));
  far_offset.file_size = 0x300;
  seeds.push_back(test::build_dol(far_offset));

  // The 0x100-byte header and the 0x1E0-byte segment need 0x2E0 bytes, which leaves 0x120 bytes
  // behind them.
  test::dol_spec trailing = small_dol();
  trailing.file_size = 0x400;
  seeds.push_back(test::build_dol(trailing));

  // Shorter than the 0x100 bytes of a DOL header.
  seeds.push_back(input(100, 0));
  return seeds;
}

std::vector<input> patch_iso_seeds() {
  std::vector<input> seeds;
  const input dol = test::build_dol(small_dol());
  seeds.push_back(with_options(0x00, test::build_el_torito_iso({.dol = dol})));
  seeds.push_back(with_options(0x11, test::build_el_torito_iso({.dol = dol, .trailing_sectors = 0})));
  seeds.push_back(with_options(
      0xFE, test::build_el_torito_iso({.dol = dol, .catalog_sector = 21, .dol_sector = 23})));

  // A DOL of 4097 bytes: its sector count rounds up.
  const input odd_dol = test::build_dol(test::laid_out_dol(
      {text_segment(0, 0, 0x80003100, 0xE00), data_segment(0, 0, 0x80010000, 0x201)}));
  seeds.push_back(with_options(0x42, test::build_el_torito_iso({.dol = odd_dol})));

  // An image the tool has patched already.
  input patched = test::build_el_torito_iso({.dol = dol});
  std::copy(boot_header_image.begin(), boot_header_image.end(), patched.begin());
  seeds.push_back(with_options(0x07, patched));

  // An image whose volume size says it has lost its last sector.
  input cut = test::build_el_torito_iso({.dol = dol});
  store_le32(&cut[16 * 2048 + 80], static_cast<std::uint32_t>(cut.size() / 2048 + 1));
  seeds.push_back(with_options(0x09, cut));

  // Too short to hold sector 17.
  seeds.push_back(with_options(0x01, input(34 * 1024, 0)));
  return seeds;
}

}  // namespace vorlin::fuzz
