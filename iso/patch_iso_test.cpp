// The patch job run in-process on images built in code: every refusal with
// the image left byte for byte as it was, the DOL measure, the padding on
// both of its paths, and the state of the image after a successful run.

#include "iso/patch_iso.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "base/endian.h"
#include "disc/boot_area.h"
#include "image/boot_header_image.h"
#include "iso/patch_test_support.h"
#include "tests/support/dol_builder.h"
#include "tests/support/temp_dir.h"

namespace vorlin {
namespace {

using test::catalog_offset;
using test::default_image;
using test::default_information;
using test::default_iso_spec;
using test::default_patch_lines;
using test::dol_lines;
using test::success_lines;

constexpr std::uint32_t boot_record = test::boot_record_offset;
constexpr std::uint32_t catalog = 19 * test::iso_sector;

// The whole text with each `from` replaced by its `to`; every `from` must occur.
std::string replaced(std::string text, const std::vector<std::pair<std::string, std::string>>& edits) {
  for (const auto& [from, to] : edits) {
    const auto at = text.find(from);
    if (at == std::string::npos) throw std::logic_error("no " + from + " in the text");
    text.replace(at, from.size(), to);
  }
  return text;
}

void write_text(std::vector<std::uint8_t>& image, std::size_t at, const char* text) {
  std::memcpy(&image[at], text, std::strlen(text));
}

// A DOL that is only a header whose 18 lengths are these, text segment 0
// behind the header and every other segment at offset 0: its size is the
// furthest end of those.
std::vector<std::uint8_t> dol_header_with_lengths(const std::vector<std::uint32_t>& lengths) {
  test::dol_spec spec;
  for (std::size_t k = 0; k < lengths.size(); ++k)
    spec.segments.push_back({static_cast<int>(k), k == 0 ? 0x100u : 0u, 0, lengths[k]});
  return test::build_dol_header(spec);
}

// A header the console accepts whose furthest segment ends at `end` (at
// least 0x140, a multiple of 32): 32 bytes of text behind the header and
// 32 bytes of data that end there, whatever lies between.
std::vector<std::uint8_t> dol_header_ending_at(std::uint32_t end) {
  return test::build_dol_header(test::dol_of(
      {test::text_segment(0, 0x100, 0x80003100, 0x20), test::data_segment(0, end - 0x20, 0x80010000, 0x20)}));
}

// The default fixture's DOL (text 0x80003100, 0xE00 bytes; data 0x80004000,
// 0x100 bytes) with one change to its header.
std::vector<std::uint8_t> default_dol_with(const std::function<void(test::dol_spec&)>& change) {
  test::dol_spec spec = test::laid_out_dol(
      {test::text_segment(0, 0, 0x80003100, 0xE00), test::data_segment(0, 0, 0x80004000, 0x100)});
  change(spec);
  return test::build_dol(spec);
}

std::string will_not_boot(const char* apploader_text) {
  return std::string("DOL will not boot from this disc: ") + apploader_text + " ... aborting\n";
}

// The start of a ZIP archive: a local file header for program.dol, then
// its compressed bytes.
std::vector<std::uint8_t> zip_archive() {
  std::vector<std::uint8_t> zip = {'P', 'K', 3, 4, 20, 0, 0, 0, 8, 0, 0x21, 0x6B, 0x97, 0x59,
                                   0x3C, 0x8E, 0x1D, 0x7A, 0x00, 0x40, 0x01, 0x00, 0x00, 0x80, 0x03, 0x00,
                                   11, 0, 0, 0};
  const std::string name = "program.dol";
  zip.insert(zip.end(), name.begin(), name.end());
  for (std::size_t i = 0; zip.size() < 0x800; ++i) zip.push_back(static_cast<std::uint8_t>(0xED + 7 * i));
  return zip;
}

// The start of an EFI application: the MZ stub, with the PE header's place
// at 0x3C, then the PE header.
std::vector<std::uint8_t> efi_image() {
  std::vector<std::uint8_t> efi(0x800, 0);
  efi[0] = 'M';
  efi[1] = 'Z';
  efi[0x3C] = 0x80;
  const std::uint8_t pe[] = {'P', 'E', 0, 0, 0x64, 0x86, 3, 0};
  std::copy(std::begin(pe), std::end(pe), efi.begin() + 0x80);
  return efi;
}

std::vector<std::uint8_t> image_with_dol(std::vector<std::uint8_t> dol) {
  test::iso_spec spec = default_iso_spec();
  spec.dol = std::move(dol);
  return test::build_el_torito_iso(spec);
}

// ---------------------------------------------------------------------------
// Refusals: one message after the lines before it, result 0, image untouched.

struct refusal_case {
  const char* name;
  std::function<std::vector<std::uint8_t>()> image;
  std::string expected;
};

std::vector<std::uint8_t> default_with(const std::function<void(std::vector<std::uint8_t>&)>& change) {
  auto image = default_image();
  change(image);
  return image;
}

// The default image cut to its first `length` bytes, as a copy stopped part
// way leaves it.
std::function<std::vector<std::uint8_t>()> default_cut_to(std::size_t length) {
  return [length] {
    auto image = default_image();
    image.resize(length);
    return image;
  };
}

const std::string boot_record_lines =
    "Boot Record Information\n"
    "CD ID      : CD001\n"
    "System ID  : EL TORITO SPECIFICATION\n";

// What a run on the default image prints before the catalog's own lines.
const std::string boot_record_information =
    boot_record_lines + "Version    : 1\nCatalog at : 0x9800\n\n";

const std::vector<refusal_case> refusal_cases = {
    {"empty_file", [] { return std::vector<std::uint8_t>{}; }, "This is NOT a valid ISO file\n"},
    {"shorter_than_system_area", [] { return std::vector<std::uint8_t>(32767, 0); },
     "This is NOT a valid ISO file\n"},
    {"already_patched", [] { return test::patched_image_of(default_iso_spec().dol); },
     "This is already a marrowby bootable image!\n"},
    {"last_byte_of_sector_15_set", [] { return default_with([](auto& image) { image[32767] = 1; }); },
     "ISO header is corrupt!\n"},
    // A byte that is neither zero nor the boot header image's own byte there
    // (a system area of zeros and the block's bytes is a stopped patch).
    {"first_byte_other_than_the_boot_header_images",
     [] {
       return default_with(
           [](auto& image) { image[0] = static_cast<std::uint8_t>(boot_header_image[0] + 1); });
     },
     "ISO header is corrupt!\n"},
    {"boot_header_image_but_one_byte",
     [] {
       return default_with([](auto& image) {
         std::copy(boot_header_image.begin(), boot_header_image.end(), image.begin());
         image[0x7FFF] ^= 1;
       });
     },
     "ISO header is corrupt!\n"},
    {"no_whole_sector_17", [] { return std::vector<std::uint8_t>(36863, 0); },
     "ISO Image is corrupt!\n"},
    {"cut_before_the_boot_record", default_cut_to(boot_record), "ISO Image is corrupt!\n"},
    {"cut_inside_the_boot_record", default_cut_to(boot_record + 0x4B), "ISO Image is corrupt!\n"},
    {"cut_one_byte_short_of_the_boot_record", default_cut_to(boot_record + 2047),
     "ISO Image is corrupt!\n"},
    {"nothing_behind_the_system_area", [] { return std::vector<std::uint8_t>(32768, 0); },
     "ISO Image is corrupt!\n"},
    {"set_terminator_in_sector_17",
     [] { return default_with([](auto& image) { image[boot_record] = 255; }); },
     "Unknown El Torito boot record id [255]\n"},
    {"identifier_runs_on",
     [] { return default_with([](auto& image) { image[boot_record + 7 + 23] = 'X'; }); },
     "Boot Record Information\n"
     "CD ID      : CD001\n"
     "System ID  : EL TORITO SPECIFICATIONX\n"
     "Unknown specification ... aborting\n"},
    {"identifier_with_small_letter",
     [] { return default_with([](auto& image) { image[boot_record + 7 + 3] = 't'; }); },
     "Boot Record Information\n"
     "CD ID      : CD001\n"
     "System ID  : EL tORITO SPECIFICATION\n"
     "Unknown specification ... aborting\n"},
    // 32 letters and no zero byte: the text stops at the end of the field,
    // before the unused bytes behind it.
    {"identifier_fills_its_whole_field",
     [] {
       return default_with([](auto& image) {
         write_text(image, boot_record + 7, "EL TORITO SPECIFICATION ABCDEFGH");
         image[boot_record + 39] = 'Z';
       });
     },
     "Boot Record Information\n"
     "CD ID      : CD001\n"
     "System ID  : EL TORITO SPECIFICATION ABCDEFGH\n"
     "Unknown specification ... aborting\n"},
    {"version_2", [] { return default_with([](auto& image) { image[boot_record + 6] = 2; }); },
     boot_record_lines + "Version    : 2\nUnknown version ... aborting\n"},
    {"catalog_beyond_the_end_at_sector_2_20",
     [] {
       return default_with([](auto& image) { store_le32(&image[boot_record + 0x47], 0x100000); });
     },
     boot_record_lines + "Version    : 1\nCatalog at : 0x80000000\n\nError reading boot catalog\n"},
    // Sector 2^21 + 19 lies past 4 GiB; computed in 32 bits its offset would
    // wrap onto the fixture's own catalog at sector 19.
    {"catalog_beyond_the_end_past_4_gib",
     [] {
       return default_with(
           [](auto& image) { store_le32(&image[boot_record + 0x47], (1u << 21) + 19); });
     },
     boot_record_lines + "Version    : 1\nCatalog at : 0x100009800\n\nError reading boot catalog\n"},
    {"catalog_pointer_all_ones",
     [] {
       return default_with([](auto& image) { store_le32(&image[boot_record + 0x47], 0xFFFFFFFF); });
     },
     boot_record_lines + "Version    : 1\nCatalog at : 0x7FFFFFFF800\n\nError reading boot catalog\n"},
    {"catalog_cut_short", default_cut_to(catalog + 2047),
     boot_record_information + "Error reading boot catalog\n"},
    {"cut_before_the_catalog", default_cut_to(catalog),
     boot_record_information + "Error reading boot catalog\n"},
    {"cut_inside_the_validation_entry", default_cut_to(catalog + 0x10),
     boot_record_information + "Error reading boot catalog\n"},
    {"cut_inside_the_catalog_sector", default_cut_to(catalog + 0x40),
     boot_record_information + "Error reading boot catalog\n"},
    // The header ID is tested first, even when key and checksum are wrong too.
    {"header_id_2_with_bad_key_and_checksum",
     [] {
       return default_with([](auto& image) {
         image[catalog] = 2;
         image[catalog + 0x1E] = 0;
       });
     },
     boot_record_lines +
         "Version    : 1\nCatalog at : 0x9800\n\nBoot Catalog Information\nHeader ID  : 2\n"
         "Invalid header id ... aborting\n"},
    {"header_id_0",
     [] {
       return default_with([](auto& image) {
         image[catalog] = 0;
         test::fix_validation_checksum(image, catalog);
       });
     },
     boot_record_lines +
         "Version    : 1\nCatalog at : 0x9800\n\nBoot Catalog Information\nHeader ID  : 0\n"
         "Invalid header id ... aborting\n"},
    {"keys_swapped",
     [] {
       return default_with([](auto& image) {
         image[catalog + 0x1E] = 0xAA;
         image[catalog + 0x1F] = 0x55;
       });
     },
     replaced(default_information.substr(0, default_information.find("Bootable")),
              {{"Key        : 0x55AA\n", "Key        : 0xAA55\nInvalid key ... aborting\n"}})},
    {"maker_changed_without_checksum",
     [] { return default_with([](auto& image) { image[catalog + 4] = 'N'; }); },
     replaced(default_information.substr(0, default_information.find("Bootable")),
              {{"MARROWBY", "NARROWBY"}, {"0x55AA\n", "0x55AA\nChecksum error ... aborting\n"}})},
    {"not_bootable", [] { return default_with([](auto& image) { image[catalog + 0x20] = 0; }); },
     default_information.substr(0, default_information.find("Bootable")) +
         "Bootable   : No\nNon bootable image ... aborting\n"},
    {"dol_beyond_the_end",
     [] { return default_with([](auto& image) { store_le32(&image[catalog + 0x28], 1000); }); },
     replaced(default_information, {{"0x00000014", "0x000003E8"}}) +
         "Error reading DOL header ... aborting\n"},
    {"dol_header_cut_short", default_cut_to(20 * test::iso_sector + 255),
     default_information + "Error reading DOL header ... aborting\n"},
    {"cut_before_the_dol_header", default_cut_to(20 * test::iso_sector),
     default_information + "Error reading DOL header ... aborting\n"},
    {"cut_inside_the_dol_header", default_cut_to(20 * test::iso_sector + 0x90),
     default_information + "Error reading DOL header ... aborting\n"},
    // A boot image of another kind: its bytes read as DOL header words would
    // give a size, and a count, of nonsense.
    {"zip_archive_named_dol", [] { return image_with_dol(zip_archive()); },
     default_information + "Boot image is not a DOL ... aborting\n"},
    {"efi_image", [] { return image_with_dol(efi_image()); },
     default_information + "Boot image is not a DOL ... aborting\n"},
    {"text_segment_0_not_behind_the_header",
     [] {
       return image_with_dol(test::build_dol_header(test::dol_of(
           {test::text_segment(0, 0x120, 0x80003100, 0x20), test::data_segment(0, 0x100, 0x80004000, 0x20)})));
     },
     default_information + "Boot image is not a DOL ... aborting\n"},
    {"dol_one_byte_too_large",
     [] { return image_with_dol(dol_header_with_lengths({33'552'384 - 256 + 1})); },
     default_information + dol_lines(0x01FFF801, 0x02000000, 0x10000) +
         "DOL is too large for a boot catalog entry ... aborting\n"},
    {"dol_of_all_but_4_gib",
     [] { return image_with_dol(dol_header_with_lengths({0xFFFFFEFF})); },
     default_information + dol_lines(0xFFFFFFFF, 0x100000000, 0x800000) +
         "DOL is too large for a boot catalog entry ... aborting\n"},
    // Added modulo 2^32 this end would give a DOL of 0x10 bytes and a count
    // of 4 that covers almost none of it.
    {"dol_ending_past_4_gib",
     [] { return image_with_dol(dol_header_with_lengths({0xFFFFFF10})); },
     default_information + dol_lines(0x100000010, 0x100000800, 0x800004) +
         "DOL is too large for a boot catalog entry ... aborting\n"},
    // Lengths whose 32-bit sum wraps to a small number must not give a
    // count that covers only the wrapped size: 256 + 0xFFFFFF00 + 0x200 bytes
    // need more than the 16-bit count holds. (Found by fuzzing: the count
    // used to cover the wrapped 0x200 bytes.)
    {"dol_lengths_adding_up_past_4_gib",
     [] {
       std::vector<std::uint8_t> dol = test::build_dol_header(test::dol_of(
           {test::text_segment(0, 0x100, 0x80003100, 0xFFFFFF00), test::data_segment(0, 0x100, 0x80004000, 0x200)}));
       dol.resize(0x800);
       return image_with_dol(std::move(dol));
     },
     default_information + dol_lines(0x100000000, 0x100000000, 0x800000) +
         "DOL is too large for a boot catalog entry ... aborting\n"},
    {"largest_offset_and_length",
     [] {
       return image_with_dol(test::build_dol_header(test::dol_of(
           {test::text_segment(0, 0x100, 0, 0x20), test::data_segment(10, 0xFFFFFFFF, 0, 0xFFFFFFFF)})));
     },
     default_information + dol_lines(0x1FFFFFFFE, 0x200000000, 0x1000000) +
         "DOL is too large for a boot catalog entry ... aborting\n"},

    // Headers that the apploader refuses at boot: the disc would stop the
    // console, so it is not patched.
    {"no_segment_holds_the_entry_point", [] { return image_with_dol(dol_header_with_lengths({0})); },
     default_information + dol_lines(0x100, 0x800, 4) + will_not_boot("entry point out of text segment")},
    {"entry_point_in_a_data_segment",
     [] { return image_with_dol(default_dol_with([](auto& s) { s.entry_point = 0x80004000; })); },
     default_information + dol_lines(0x1000, 0x1000, 8) + will_not_boot("entry point out of text segment")},
    {"segment_offset_inside_the_header",
     [] {
       return image_with_dol(default_dol_with([](auto& s) { s.segments.push_back(test::data_segment(5, 0x80, 0, 0)); }));
     },
     default_information + dol_lines(0x1000, 0x1000, 8) +
         will_not_boot("detected segment offset within DOL header")},
    {"segment_below_2gb",
     [] { return image_with_dol(default_dol_with([](auto& s) { s.segments[1].address = 0x7FFFFF00; })); },
     default_information + dol_lines(0x1000, 0x1000, 8) + will_not_boot("segment below 2GB")},
    {"bss_below_2gb",
     [] {
       return image_with_dol(default_dol_with([](auto& s) {
         s.bss_address = 0x7FFFFFE0;
         s.bss_length = 0x20;
       }));
     },
     default_information + dol_lines(0x1000, 0x1000, 8) + will_not_boot("BSS segment below 2GB")},
    // The memory tests, after the header tests.
    {"segment_running_into_the_apploader",
     [] { return image_with_dol(default_dol_with([](auto& s) { s.segments[1].address = 0x811FFF80; })); },
     default_information + dol_lines(0x1000, 0x1000, 8) + will_not_boot("segment ends above 0x81200000")},
    {"bss_without_address",
     [] { return image_with_dol(default_dol_with([](auto& s) { s.bss_length = 0x100; })); },
     default_information + dol_lines(0x1000, 0x1000, 8) + will_not_boot("BSS without load address")},
};

void PrintTo(const refusal_case& c, std::ostream* os) { *os << c.name; }

class Refusal : public testing::TestWithParam<refusal_case> {};

TEST_P(Refusal, PrintsOneMessageAndLeavesTheImageAsItWas) {
  const refusal_case& c = GetParam();
  test::temp_dir dir;
  const auto original = c.image();
  const std::string path = dir.write_file("image.iso", original);
  const test::job_run run = test::run_patch_job(path, {.disc_size = 200'000});
  EXPECT_EQ(run.out, c.expected);
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(test::read_file(path), original);
}

INSTANTIATE_TEST_SUITE_P(PatchIso, Refusal, testing::ValuesIn(refusal_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(PatchIso, MissingFileIsNotCreated) {
  test::temp_dir dir;
  const std::string path = dir.path("missing.iso");
  const test::job_run run = test::run_patch_job(path);
  EXPECT_EQ(run.out, "Unable to open " + path + "\n");
  EXPECT_EQ(run.result, 0);
  EXPECT_FALSE(test::file_exists(path));
}

TEST(PatchIso, DirectoryCannotBeOpenedAsAnImage) {
  test::temp_dir dir;
  const std::string path = dir.path("folder.iso");
  std::filesystem::create_directory(path);
  const test::job_run run = test::run_patch_job(path, {.disc_size = 200'000});
  EXPECT_EQ(run.out, "Unable to open " + path + "\n");
  EXPECT_EQ(run.result, 0);
  EXPECT_TRUE(std::filesystem::is_directory(path));
}

// ---------------------------------------------------------------------------
// Successful runs: the output, and the image afterwards.

// The patched image: the boot header image, then the original bytes with the
// new sector count, then zeros up to `disc_size`.
void expect_patched(const std::string& path, const std::vector<std::uint8_t>& original,
                    std::int64_t disc_size, std::uint64_t catalog_at, std::uint16_t count) {
  const auto patched = test::read_file(path);
  const auto expected_size = std::max<std::size_t>(original.size(), static_cast<std::size_t>(disc_size));
  ASSERT_EQ(patched.size(), expected_size);
  EXPECT_TRUE(std::equal(boot_header_image.begin(), boot_header_image.end(), patched.begin()));
  EXPECT_EQ(load_le16(&patched[catalog_at + 0x26]), count);
  auto expected_rest = original;
  store_le16(&expected_rest[catalog_at + 0x26], count);
  EXPECT_TRUE(std::equal(expected_rest.begin() + 0x8000, expected_rest.end(), patched.begin() + 0x8000))
      << "an original byte changed";
  EXPECT_TRUE(std::all_of(patched.begin() + static_cast<std::ptrdiff_t>(original.size()), patched.end(),
                          [](std::uint8_t byte) { return byte == 0; }))
      << "padding is not all zeros";
}

struct measure_case {
  const char* name;
  std::function<std::vector<std::uint8_t>()> dol;
  std::string dol_lines;
  std::uint16_t count;
};

const std::vector<measure_case> measure_cases = {
    {"segments_of_3840_bytes",
     [] { return default_iso_spec().dol; }, dol_lines(0x1000, 0x1000, 8), 8},
    {"4097_bytes_round_up_to_3_sectors",
     [] { return test::build_dol(test::laid_out_dol({test::text_segment(0, 0, 0x80003100, 3841)})); },
     dol_lines(0x1001, 0x1800, 12), 12},
    {"exactly_one_sector",
     [] { return test::build_dol(test::laid_out_dol({test::text_segment(0, 0, 0x80003100, 1792)})); },
     dol_lines(0x800, 0x800, 4), 4},
    {"text_0_alone_of_32_bytes",
     [] { return test::build_dol(test::dol_of({test::text_segment(0, 0x100, 0x80003100, 0x20)})); },
     dol_lines(0x120, 0x800, 4), 4},
    {"segments_in_all_18_places",
     [] {
       std::vector<test::segment_spec> segments;
       for (int k = 0; k < 18; ++k)
         segments.push_back({k, 0, 0x80003100 + 0x100 * static_cast<std::uint32_t>(k), 0x100});
       return test::build_dol(test::laid_out_dol(segments));
     },
     dol_lines(0x1300, 0x1800, 12), 12},
    // Linkers pad segments and leave gaps: the DOL ends where its furthest
    // segment ends, not at 256 plus the lengths.
    {"gap_of_32_bytes_between_text_and_data",
     [] {
       return test::build_dol(test::dol_of({test::text_segment(0, 0x100, 0x80003100, 0x20),
                                            test::data_segment(0, 0x140, 0x80004000, 0x20)}));
     },
     dol_lines(0x160, 0x800, 4), 4},
    // 256 plus the lengths is 4096, two whole sectors, but the data ends at
    // 0x1020: a count of 8 would stop the console with "segment past DOL
    // file size".
    {"gap_that_needs_one_more_sector",
     [] {
       return test::build_dol(test::dol_of({test::text_segment(0, 0x100, 0x80003100, 0xE00),
                                            test::data_segment(0, 0xF20, 0x80004000, 0x100)}));
     },
     dol_lines(0x1020, 0x1800, 12), 12},
    {"overlapping_segments",
     [] {
       return test::build_dol(test::dol_of({test::text_segment(0, 0x100, 0x80003100, 0x800),
                                            test::data_segment(0, 0x100, 0x80010000, 0x800)}));
     },
     dol_lines(0x900, 0x1000, 8), 8},
    // The header is believed even though the DOL would reach past the image.
    {"segment_past_the_end_of_the_file",
     [] { return dol_header_ending_at(0x2020); }, dol_lines(0x2020, 0x2800, 20), 20},
    {"largest_that_fits_the_field",
     [] { return dol_header_ending_at(33'552'384); },
     dol_lines(0x01FFF800, 0x01FFF800, 0xFFFC), 0xFFFC},
};

void PrintTo(const measure_case& c, std::ostream* os) { *os << c.name; }

class Measure : public testing::TestWithParam<measure_case> {};

TEST_P(Measure, RecordsTheDolInWholeSectors) {
  const measure_case& c = GetParam();
  test::temp_dir dir;
  const auto original = image_with_dol(c.dol());
  const std::string path = dir.write_file("image.iso", original);
  const std::int64_t disc_size = 100'000;
  const test::job_run run = test::run_patch_job(path, {.disc_size = disc_size});
  const std::string padding = "Padding with " + std::to_string(disc_size - std::ssize(original)) +
                              " bytes ...Done.\n";
  EXPECT_EQ(run.out, default_information + c.dol_lines + success_lines + padding);
  EXPECT_EQ(run.result, 1);
  expect_patched(path, original, disc_size, catalog, c.count);
}

INSTANTIATE_TEST_SUITE_P(PatchIso, Measure, testing::ValuesIn(measure_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Fields that are shown but decide nothing.
struct shown_field_case {
  const char* name;
  std::function<void(std::vector<std::uint8_t>&)> change;
  std::vector<std::pair<std::string, std::string>> edits;
};

const std::vector<shown_field_case> shown_field_cases = {
    {"unknown_platform",
     [](auto& image) {
       image[catalog + 1] = 0xEF;
       test::fix_validation_checksum(image, catalog);
     },
     {{"Intel 80x86", "Unknown"}, {"0x69C1", "0x7AC1"}}},
    {"power_pc_platform",
     [](auto& image) {
       image[catalog + 1] = 1;
       test::fix_validation_checksum(image, catalog);
     },
     {{"Intel 80x86", "Power PC"}, {"0x69C1", "0x68C1"}}},
    {"macintosh_platform",
     [](auto& image) {
       image[catalog + 1] = 2;
       test::fix_validation_checksum(image, catalog);
     },
     {{"Intel 80x86", "Macintosh"}, {"0x69C1", "0x67C1"}}},
    {"diskette_media", [](auto& image) { image[catalog + 0x21] = 2; },
     {{"No Emulation", "1.44Mb Diskette"}}},
    {"hard_disk_media", [](auto& image) { image[catalog + 0x21] = 4; },
     {{"No Emulation", "Hard Disk Image"}}},
    {"unknown_media", [](auto& image) { image[catalog + 0x21] = 5; }, {{"No Emulation", "Unknown"}}},
    {"media_with_high_bit", [](auto& image) { image[catalog + 0x21] = 0x80; },
     {{"No Emulation", "Unknown"}}},
    {"load_segment_and_count_shown",
     [](auto& image) {
       store_le16(&image[catalog + 0x22], 0x07C0);
       store_le16(&image[catalog + 0x26], 0xBEEF);
     },
     {{"Sectors    : 0x0004\nSegment    : 0x0000", "Sectors    : 0xBEEF\nSegment    : 0x07C0"}}},
    {"maker_fills_all_24_bytes",
     [](auto& image) {
       std::memcpy(&image[catalog + 4], "ABCDEFGHIJKLMNOPQRSTUVWX", 24);
       test::fix_validation_checksum(image, catalog);
     },
     {{"MARROWBY TEST", "ABCDEFGHIJKLMNOPQRSTUVWX"}, {"0x69C1", "0xB61A"}}},
    {"bytes_behind_the_identifier_not_examined",
     [](auto& image) { write_text(image, boot_record + 31, "JUNKJUNK"); }, {}},
    {"empty_standard_identifier",
     [](auto& image) { std::memset(&image[boot_record + 1], 0, 5); }, {{"CD001", ""}}},
};

void PrintTo(const shown_field_case& c, std::ostream* os) { *os << c.name; }

class ShownField : public testing::TestWithParam<shown_field_case> {};

TEST_P(ShownField, IsPrintedAndThePatchGoesOn) {
  const shown_field_case& c = GetParam();
  test::temp_dir dir;
  auto original = default_image();
  c.change(original);
  const std::string path = dir.write_file("image.iso", original);
  const std::int64_t disc_size = std::ssize(original);
  const test::job_run run = test::run_patch_job(path, {.disc_size = disc_size});
  EXPECT_EQ(run.out, replaced(default_information, c.edits) + default_patch_lines);
  EXPECT_EQ(run.result, 1);
  expect_patched(path, original, disc_size, catalog, 8);
}

INSTANTIATE_TEST_SUITE_P(PatchIso, ShownField, testing::ValuesIn(shown_field_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// ---------------------------------------------------------------------------
// Padding, as a hole and as appended zeros: the same bytes either way.

struct padding_case {
  const char* name;
  std::int64_t disc_size_minus_image;
  std::string padding_text;
};

const std::vector<padding_case> padding_cases = {
    {"one_byte", 1, "Padding with 1 bytes ...Done.\n"},
    {"none_at_exact_size", 0, ""},
    {"none_when_longer", -2048, ""},
    {"whole_blocks_only", 2 * 65'536, "Padding with 131072 bytes ...Done.\n"},
    {"blocks_and_rest", 7 * 65'536 + 46'592, "Padding with 505344 bytes ...Done.\n"},
    {"less_than_a_block", 65'535, "Padding with 65535 bytes ...Done.\n"},
};

void PrintTo(const padding_case& c, std::ostream* os) { *os << c.name; }

class Padding : public testing::TestWithParam<std::tuple<padding_case, padding_way>> {};

TEST_P(Padding, FillsUpToTheDiscSizeWithZeros) {
  const auto& [c, way] = GetParam();
  test::temp_dir dir;
  const auto original = default_image();
  const std::string path = dir.write_file("image.iso", original);
  const std::int64_t disc_size = std::ssize(original) + c.disc_size_minus_image;
  const test::job_run run =
      test::run_patch_job(path, {.disc_size = disc_size, .padding = way});
  EXPECT_EQ(run.out, default_information + default_patch_lines + c.padding_text);
  EXPECT_EQ(run.result, 1);
  expect_patched(path, original, disc_size, catalog, 8);
}

INSTANTIATE_TEST_SUITE_P(PatchIso, Padding,
                         testing::Combine(testing::ValuesIn(padding_cases),
                                          testing::Values(padding_way::hole, padding_way::appended_zeros)),
                         [](const auto& param_info) {
                           return std::string(std::get<0>(param_info.param).name) +
                                  (std::get<1>(param_info.param) == padding_way::hole ? "_hole" : "_appended");
                         });

TEST(PatchIso, SecondRunChangesNothing) {
  test::temp_dir dir;
  const std::string path = dir.write_file("image.iso", default_image());
  const patch_options options{.disc_size = 300'000};
  ASSERT_EQ(test::run_patch_job(path, options).result, 1);
  const auto once = test::read_file(path);
  ASSERT_EQ(once.size(), 300'000u);

  const test::job_run second = test::run_patch_job(path, options);
  EXPECT_EQ(second.out, "This is already a marrowby bootable image!\n");
  EXPECT_EQ(second.result, 0);
  EXPECT_EQ(test::read_file(path), once);
}

TEST(PatchIso, CountAlreadyRightIsWrittenBackUnchanged) {
  test::temp_dir dir;
  test::iso_spec spec = default_iso_spec();
  spec.sector_count = 8;
  const auto original = test::build_el_torito_iso(spec);
  const std::string path = dir.write_file("image.iso", original);
  const test::job_run run = test::run_patch_job(path, {.disc_size = std::ssize(original)});
  EXPECT_EQ(run.out, replaced(default_information, {{"0x0004", "0x0008"}}) + default_patch_lines);
  EXPECT_EQ(run.result, 1);
  const auto patched = test::read_file(path);
  EXPECT_TRUE(std::equal(original.begin() + 0x8000, original.end(), patched.begin() + 0x8000));
}

// The remaining 1984 bytes of the catalog sector, further entries included,
// go back as they were.
TEST(PatchIso, RestOfTheCatalogSectorIsKept) {
  test::temp_dir dir;
  auto original = default_image();
  for (std::size_t i = 64; i < 2048; ++i) original[catalog + i] = static_cast<std::uint8_t>(i * 7);
  const std::string path = dir.write_file("image.iso", original);
  const test::job_run run = test::run_patch_job(path, {.disc_size = std::ssize(original)});
  EXPECT_EQ(run.out, default_information + default_patch_lines);
  expect_patched(path, original, std::ssize(original), catalog, 8);
}

// ---------------------------------------------------------------------------
// Real sizes on sparse files: positions past 2 GiB, the console disc size.

TEST(PatchIso, OneByteShortOfTheConsoleDiscSize) {
  test::temp_dir dir;
  const std::string path = dir.write_file("image.iso", default_image());
  test::set_file_size(path, console_disc_size - 1);
  const test::job_run run = test::run_patch_job(path);
  EXPECT_EQ(run.out, default_information + default_patch_lines + "Padding with 1 bytes ...Done.\n");
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(test::file_size(path), console_disc_size);
  EXPECT_EQ(test::read_range(path, console_disc_size - 2, 2), (std::vector<std::uint8_t>{0, 0}));
}

TEST(PatchIso, ExactlyAndMoreThanTheConsoleDiscSize) {
  for (const std::int64_t size : {console_disc_size, console_disc_size + 1}) {
    test::temp_dir dir;
    const std::string path = dir.write_file("image.iso", default_image());
    test::set_file_size(path, size);
    const test::job_run run = test::run_patch_job(path);
    EXPECT_EQ(run.out, default_information + default_patch_lines) << size;
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(test::file_size(path), size);
  }
}

// The console's drive reads nothing past byte 1,459,978,240 (sector
// 712,880): a catalog sector, or a DOL's sectors as counted, beyond that are
// refused, one sector inside is patched. Sparse files of the full size; the
// default image's catalog and 2-sector DOL are copied to the sectors given,
// and stay where they were as decoys: at sector 2^21 + 19 and more, offsets
// computed in 32 bits would wrap onto them (sectors 19 and 20).
struct disc_end_case {
  const char* name;
  std::uint32_t catalog_sector;
  std::uint32_t dol_sector;
  bool patched;
};

void PrintTo(const disc_end_case& c, std::ostream* os) { *os << c.name; }

constexpr std::uint32_t last_disc_sector = console_disc_size / 2048 - 1;  // 712,879

const std::vector<disc_end_case> disc_end_cases = {
    {"catalog_in_the_last_sector", last_disc_sector, 20, true},
    {"catalog_one_sector_past_the_end", last_disc_sector + 1, 20, false},
    {"catalog_at_2_gib", 1u << 20, 20, false},
    {"dol_ending_at_the_last_byte", 19, last_disc_sector - 1, true},
    {"dol_running_one_sector_past_the_end", 19, last_disc_sector, false},
    {"dol_wholly_past_the_end", 19, 1u << 20, false},
    {"catalog_and_dol_past_4_gib", (1u << 21) + 19, (1u << 21) + 20, false},
};

class DiscEnd : public testing::TestWithParam<disc_end_case> {};

TEST_P(DiscEnd, CatalogAndDolMustLieOnAConsoleDisc) {
  const disc_end_case& c = GetParam();
  test::temp_dir dir;
  auto image = default_image();
  std::vector<std::uint8_t> catalog_sector(image.begin() + catalog, image.begin() + catalog + 2048);
  const std::vector<std::uint8_t> dol(image.begin() + 20 * 2048, image.begin() + 22 * 2048);
  store_le32(&catalog_sector[0x28], c.dol_sector);
  store_le32(&image[boot_record + 0x47], c.catalog_sector);
  const std::vector<std::uint8_t> decoy_catalog(image.begin() + catalog, image.begin() + catalog + 2048);
  const std::string path = dir.write_file("image.iso", image);
  test::set_file_size(path, console_disc_size);
  const std::int64_t catalog_at = std::int64_t{c.catalog_sector} * 2048;
  test::write_range(path, catalog_at, catalog_sector);
  test::write_range(path, std::int64_t{c.dol_sector} * 2048, dol);
  const std::int64_t size = test::file_size(path);
  const std::vector<std::uint8_t> system_area = test::read_range(path, 0, 0x8000);

  char catalog_text[32];
  char rba_text[32];
  std::snprintf(catalog_text, sizeof catalog_text, "0x%llX", static_cast<unsigned long long>(catalog_at));
  std::snprintf(rba_text, sizeof rba_text, "0x%08X", c.dol_sector);
  const std::string information = replaced(default_information, {{"0x9800", catalog_text}, {"0x00000014", rba_text}});
  const test::job_run run = test::run_patch_job(path);
  EXPECT_EQ(test::file_size(path), size);
  if (c.patched) {
    EXPECT_EQ(run.out, information + default_patch_lines);
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(test::sector_count_at(path, catalog_at), 8);
  } else {
    EXPECT_EQ(run.out, information + dol_lines(0x1000, 0x1000, 8) +
                           "Boot catalog or DOL lies past the end of a console disc ... aborting\n");
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(test::read_range(path, 0, 0x8000), system_area);
    EXPECT_EQ(test::read_range(path, catalog_at, 2048), catalog_sector);
  }
  if (c.catalog_sector != 19) {
    EXPECT_EQ(test::read_range(path, catalog, 2048), decoy_catalog) << "the decoy was changed";
  }
}

INSTANTIATE_TEST_SUITE_P(PatchIso, DiscEnd, testing::ValuesIn(disc_end_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// A whole disc made with an identity of its own carries a boot area that is
// not the standard block, yet ours: the job recognises it and changes nothing. The
// same block with one stray byte is somebody's data. A standard block cut
// short inside its description reads like a shorter description, yet it is a
// stopped patch, which the job finishes.
TEST(PatchIso, OwnIdentityIsAlreadyPatchedAndNearMissesAreNot) {
  boot_identity identity = read_boot_identity(boot_header_image);
  identity.game_code = "GTGE";
  identity.maker_code = "7Q";
  identity.game_name = identity.short_game_name = identity.long_game_name = "Tile Garden";
  identity.country_code = 2;
  identity.description = "Plant tiles";
  boot_area_bytes own{};
  ASSERT_EQ(assemble_boot_area(identity, apploader_body_of(boot_header_image), own), "");
  boot_area_bytes stray = own;
  stray[0x7FF0] = 1;

  struct area_case {
    const char* name;
    const boot_area_bytes& area;
    const char* out;
  };
  const area_case cases[] = {
      {"own identity", own, "This is already a marrowby bootable image!\n"},
      {"one stray byte", stray, "ISO header is corrupt!\n"},
  };
  for (const area_case& c : cases) {
    auto original = test::patched_image_of(default_iso_spec().dol);
    std::copy(c.area.begin(), c.area.end(), original.begin());
    test::temp_dir dir;
    const std::string path = dir.write_file("image.iso", original);
    const test::job_run run = test::run_patch_job(path, {.disc_size = 300'000});
    EXPECT_EQ(run.out, c.out) << c.name;
    EXPECT_EQ(run.result, 0) << c.name;
    EXPECT_EQ(test::read_file(path), original) << c.name;
  }

  auto cut = default_image();
  std::copy_n(boot_header_image.begin(), 0x4580 + 0x18E0 + 5, cut.begin());
  test::temp_dir dir;
  const std::string path = dir.write_file("image.iso", cut);
  EXPECT_EQ(test::run_patch_job(path, {.disc_size = 300'000}).result, 1);
  EXPECT_EQ(test::read_range(path, 0, boot_area_size),
            std::vector<std::uint8_t>(boot_header_image.begin(), boot_header_image.end()));
}

}  // namespace
}  // namespace vorlin
