// What vorlin -f says of a disc, against what vorlin-boot says of the disc
// it leaves: wherever the job answers "already" or finishes, the console
// would start the program. One table of edits to whole discs (a disc of
// vorlin -f, a disc of vorlin-mkdisc, an ISO still to be patched): cut,
// trimmed, a catalog count or a disc header word changed. Each row gives the
// job's whole output and result; an "already" or a finished disc is judged
// in-process, a finished one must be byte for byte the whole disc, and a
// refused one is left as it was.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/endian.h"
#include "boot/judge.h"
#include "iso/patch_test_support.h"
#include "mkdisc/make_disc.h"
#include "tests/support/capture_output.h"
#include "tests/support/temp_dir.h"

namespace vorlin {
namespace {

using bytes = std::vector<std::uint8_t>;

// A console disc of this size here: the discs are small, but the job and
// vorlin-mkdisc treat it as the console's.
constexpr std::int64_t disc_size = 1 << 20;
constexpr std::size_t volume_size_at = 16 * 2048 + 80;  // both-endian 32-bit sector count
constexpr std::size_t catalog_count_at = 19 * 2048 + 0x26;
constexpr std::size_t dol_offset_at = 0x420;
constexpr std::size_t fst_offset_at = 0x424;
constexpr std::size_t fst_size_at = 0x428;

const std::string already_text = "This is already a marrowby bootable image!\n";
const std::string finishing = "This is a marrowby bootable image, but not a whole one: finishing it.\n";

std::string padding_line(std::int64_t padding) {
  return "Padding with " + std::to_string(padding) + " bytes ...Done.\n";
}

std::string mkdisc_refusal(const std::string& fault) {
  return "This is a disc of vorlin-mkdisc, but " + fault + "; vorlin-mkdisc can make the disc again ... aborting\n";
}

std::string cut_volume(std::int64_t volume, std::int64_t image, const char* remedy = "") {
  return "ISO image is cut short: its ISO 9660 volume is " + std::to_string(volume) + " bytes long, the image only " +
         std::to_string(image) + ", so bytes of it are lost" + remedy + " ... aborting\n";
}

// The default fixture with the volume size that its primary volume
// descriptor records set to its whole length, as authoring tools write it.
bytes unpatched_iso() {
  bytes image = test::default_image();
  const auto sectors = static_cast<std::uint32_t>(image.size() / 2048);
  store_le32(&image[volume_size_at], sectors);
  store_be32(&image[volume_size_at + 4], sectors);
  return image;
}

std::uint32_t volume_bytes(const bytes& disc) { return load_le32(&disc[volume_size_at]) * 2048; }

bytes patched_disc() {
  test::temp_dir dir;
  const std::string path = dir.write_file("patched.iso", unpatched_iso());
  if (test::run_patch_job(path, {.disc_size = disc_size}).result != 1) throw std::runtime_error("the patch failed");
  return test::read_file(path);
}

bytes mkdisc_disc() {
  test::temp_dir dir;
  mkdisc_options options;
  options.output = dir.path("made.iso");
  options.program = dir.write_file("program.dol", test::default_iso_spec().dol);
  options.paths = {dir.write_file("readme.txt", bytes(3000, 'r'))};
  options.disc_size = disc_size;
  const test::captured_run run = test::capture_output_and_errors(
      [&](std::FILE* out, std::FILE* err) { return make_disc(options, out, err); });
  if (run.result != mkdisc_done) throw std::runtime_error("vorlin-mkdisc failed: " + run.err);
  return test::read_file(options.output);
}

enum class base { unpatched, patched, mkdisc };

const bytes& whole(base which) {
  static const std::map<base, bytes> discs = {
      {base::unpatched, unpatched_iso()}, {base::patched, patched_disc()}, {base::mkdisc, mkdisc_disc()}};
  return discs.at(which);
}

std::int64_t size_of(const bytes& disc) { return static_cast<std::int64_t>(disc.size()); }
std::uint32_t word_at(const bytes& disc, std::size_t at) { return load_be32(&disc[at]); }
// Where the catalog that the boot record names says the DOL begins.
std::uint32_t catalog_dol_offset(const bytes& disc) {
  const std::uint32_t catalog = load_le32(&disc[17 * 2048 + 0x47]) * 2048;
  return load_le32(&disc[catalog + 0x28]) * 2048;
}
std::uint32_t fst_end(const bytes& disc) { return word_at(disc, fst_offset_at) + word_at(disc, fst_size_at); }

enum class outcome {
  refused,   // result 0, the image as it was
  already,   // result 0, the image as it was, and the console would start it
  finished,  // result 1, the whole disc of its kind, and the console would start it
};

struct edit_case {
  const char* name;
  base from;
  std::function<void(bytes&)> edit;
  // The whole output, from the edited disc.
  std::function<std::string(const bytes&)> out;
  outcome expected;
};

void PrintTo(const edit_case& c, std::ostream* os) { *os << c.name; }

std::function<void(bytes&)> cut_to(std::function<std::int64_t(const bytes&)> length) {
  return [length](bytes& disc) { disc.resize(static_cast<std::size_t>(length(disc))); };
}

std::function<void(bytes&)> set_word(std::size_t at, std::function<std::uint32_t(const bytes&)> value) {
  return [at, value](bytes& disc) { store_be32(&disc[at], value(disc)); };
}

const std::vector<edit_case> edit_cases = {
    // A disc of vorlin -f.
    {"patched_whole", base::patched, [](bytes&) {}, [](const bytes&) { return already_text; }, outcome::already},
    {"patched_trimmed_to_its_volume", base::patched, cut_to(volume_bytes),
     [](const bytes& d) { return finishing + padding_line(disc_size - size_of(d)); }, outcome::finished},
    {"patched_cut_inside_its_padding", base::patched, cut_to([](const bytes&) { return disc_size / 2 + 1; }),
     [](const bytes& d) { return finishing + padding_line(disc_size - size_of(d)); }, outcome::finished},
    {"patched_without_its_catalog_count", base::patched, [](bytes& d) { store_le16(&d[catalog_count_at], 4); },
     [](const bytes&) { return finishing + "Sectors    : 0x0004, now 0x0008\n"; }, outcome::finished},
    {"patched_trimmed_and_without_its_count", base::patched,
     [](bytes& d) {
       d.resize(volume_bytes(d));
       store_le16(&d[catalog_count_at], 4);
     },
     [](const bytes& d) {
       return finishing + "Sectors    : 0x0004, now 0x0008\n" + padding_line(disc_size - size_of(d));
     },
     outcome::finished},
    {"patched_cut_inside_its_volume", base::patched, cut_to([](const bytes& d) { return volume_bytes(d) - 2048; }),
     [](const bytes& d) { return cut_volume(volume_bytes(d), size_of(d)); }, outcome::refused},
    {"patched_cut_to_its_system_area_and_descriptors", base::patched, cut_to([](const bytes&) { return 17 * 2048; }),
     [](const bytes& d) { return cut_volume(volume_bytes(d), size_of(d)); }, outcome::refused},
    {"patched_without_a_volume_size_cut_inside_its_dol", base::patched,
     [](bytes& d) {
       store_le32(&d[volume_size_at], 0);
       store_be32(&d[volume_size_at + 4], 0);
       d.resize(20 * 2048 + 3000);
     },
     [](const bytes&) {
       return "This is a marrowby bootable image, but its DOL ends at byte " + std::to_string(20 * 2048 + 0x1000) +
              ", past the end of the image at byte " + std::to_string(20 * 2048 + 3000) + " ... aborting\n";
     },
     outcome::refused},
    {"patched_with_a_damaged_catalog", base::patched, [](bytes& d) { d[19 * 2048 + 4] ^= 1; },
     [](const bytes&) {
       return "This is a marrowby bootable image, but its boot structures are damaged:\n" +
              test::default_information.substr(0, test::default_information.find("Maker")) +
              "Maker      : LARROWBY TEST\nChecksum   : 0x69C1\nKey        : 0x55AA\nChecksum error ... aborting\n";
     },
     outcome::refused},

    // A disc of vorlin-mkdisc, whose FST lies behind its ISO 9660 volume.
    {"mkdisc_whole", base::mkdisc, [](bytes&) {}, [](const bytes&) { return already_text; }, outcome::already},
    {"mkdisc_trimmed_to_its_fst", base::mkdisc, cut_to(fst_end),
     [](const bytes& d) { return finishing + padding_line(disc_size - size_of(d)); }, outcome::finished},
    {"mkdisc_trimmed_to_its_volume", base::mkdisc, cut_to(volume_bytes),
     [](const bytes& d) {
       return mkdisc_refusal("its FST ends at byte " + std::to_string(fst_end(d)) + ", past the end of the image at byte " +
                             std::to_string(d.size()));
     },
     outcome::refused},
    {"mkdisc_cut_inside_its_volume", base::mkdisc, cut_to([](const bytes& d) { return volume_bytes(d) / 2; }),
     [](const bytes& d) {
       return cut_volume(volume_bytes(d), size_of(d), "; vorlin-mkdisc can make the disc again");
     },
     outcome::refused},
    {"mkdisc_fst_past_the_image", base::mkdisc, set_word(fst_offset_at, [](const bytes&) { return disc_size; }),
     [](const bytes& d) {
       return mkdisc_refusal("its FST ends at byte " + std::to_string(fst_end(d)) + ", past the end of the image at byte " +
                             std::to_string(d.size()));
     },
     outcome::refused},
    {"mkdisc_fst_past_a_console_disc", base::mkdisc,
     set_word(fst_offset_at, [](const bytes&) { return static_cast<std::uint32_t>(console_disc_size); }),
     [](const bytes& d) {
       return mkdisc_refusal("its disc header names an FST that ends past the end of a console disc, at byte " +
                             std::to_string(fst_end(d)));
     },
     outcome::refused},
    {"mkdisc_dol_past_the_image", base::mkdisc, set_word(dol_offset_at, [](const bytes&) { return disc_size; }),
     [](const bytes& d) {
       return mkdisc_refusal("its disc header names the DOL at byte " + std::to_string(disc_size) +
                             ", its boot catalog at byte " + std::to_string(catalog_dol_offset(d)));
     },
     outcome::refused},
    {"mkdisc_dol_in_the_fst", base::mkdisc,
     set_word(dol_offset_at, [](const bytes& d) { return word_at(d, fst_offset_at); }),
     [](const bytes& d) {
       return mkdisc_refusal("its disc header names the DOL at byte " + std::to_string(word_at(d, fst_offset_at)) +
                             ", its boot catalog at byte " + std::to_string(catalog_dol_offset(d)));
     },
     outcome::refused},

    // An ISO image still to be patched.
    {"unpatched_whole", base::unpatched, [](bytes&) {},
     [](const bytes& d) {
       return test::default_information + test::default_patch_lines + padding_line(disc_size - size_of(d));
     },
     outcome::finished},
    {"unpatched_cut_inside_its_volume", base::unpatched,
     cut_to([](const bytes& d) { return volume_bytes(d) - 2048; }),
     [](const bytes& d) { return cut_volume(volume_bytes(d), size_of(d)); }, outcome::refused},
};

class WholeDisc : public testing::TestWithParam<edit_case> {};

TEST_P(WholeDisc, AlreadyAndFinishedMeanTheConsoleWouldStartIt) {
  const edit_case& c = GetParam();
  bytes disc = whole(c.from);
  c.edit(disc);
  test::temp_dir dir;
  const std::string path = dir.write_file("disc.iso", disc);
  const test::job_run run = test::run_patch_job(path, {.disc_size = disc_size});
  EXPECT_EQ(run.out, c.out(disc));
  EXPECT_EQ(run.result, c.expected == outcome::finished ? 1 : 0);
  if (c.expected == outcome::finished) {
    const bytes& finished = c.from == base::unpatched ? whole(base::patched) : whole(c.from);
    EXPECT_TRUE(test::read_file(path) == finished) << "not the whole disc";
  } else {
    EXPECT_TRUE(test::read_file(path) == disc) << "the image was changed";
  }
  if (c.expected != outcome::refused) {
    const judgement j = judge_file(path);
    EXPECT_EQ(j.verdict, boot_verdict::boots) << j.reason;
  }
}

INSTANTIATE_TEST_SUITE_P(PatchIso, WholeDisc, testing::ValuesIn(edit_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// A disc that the job calls damaged, and that the console would stop on
// too: the catalog's key is the apploader's test as well.
TEST(PatchIsoWholeDisc, ADamagedKeyIsRefusedByBoth) {
  bytes damaged = whole(base::patched);
  damaged[19 * 2048 + 0x1E] = 0x54;
  test::temp_dir dir;
  const std::string path = dir.write_file("damaged.iso", damaged);
  const test::job_run run = test::run_patch_job(path, {.disc_size = disc_size});
  EXPECT_EQ(run.out, "This is a marrowby bootable image, but its boot structures are damaged:\n" +
                         test::default_information.substr(0, test::default_information.find("Key")) +
                         "Key        : 0x54AA\nInvalid key ... aborting\n");
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(judge_file(path).verdict, boot_verdict::stops);
}

}  // namespace
}  // namespace vorlin
