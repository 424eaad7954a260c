// vorlin-boot through the built program: the whole standard output and the
// exit status for a table of patched images and bare DOLs, every refusal of
// the apploader among them, the files it cannot judge, and the JSON report.
// Every file is compared before and after: vorlin-boot never writes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/endian.h"
#include "boot/judge.h"
#include "boot/report.h"
#include "bootsim/elf_symbols.h"
#include "iso/patch_test_support.h"
#include "tests/support/dol_builder.h"
#include "tests/support/iso_builder.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

#ifndef _WIN32
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace vorlin::test {
namespace {

// Where the apploader reads the El Torito structures, the DOL header and the
// disc header: its sector_buffer, from its linked program.
std::string sector_buffer() {
  // The ELF is read on the first call and the text kept for the rest of the process. Expected
  // outputs hold the <SB> token instead of calling this, so that they can be plain constants and a
  // file that cannot be read throws inside a running test, not while the program's globals are set
  // up.
  static const std::string text = [] {
    const auto symbols = elf_symbols::read(VORLIN_APPLOADER_ELF);
    if (!symbols) throw std::runtime_error("cannot read " VORLIN_APPLOADER_ELF);
    // Eight digits and the closing zero, in capitals as the report writes its addresses.
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08X", symbols->address_of("sector_buffer"));
    return std::string(hex);
  }();
  return text;
}

// The JSON document writes addresses as decimal numbers, so its expected text needs the value and
// not the eight digits.
std::uint32_t sector_buffer_address() { return static_cast<std::uint32_t>(std::stoul(sector_buffer(), nullptr, 16)); }

// Replaces every "<SB>" in an expected output with the sector buffer's
// address. The brackets keep it apart from the letters of a temporary
// folder's random name, which may well hold "SB".
std::string with_buffer(std::string text) {
  // The search goes on from the place just replaced. That ends, since the eight hexadecimal digits
  // put there cannot hold the token again.
  const std::string token = "<SB>";
  for (std::size_t at = text.find(token); at != std::string::npos; at = text.find(token, at))
    text.replace(at, token.size(), sector_buffer());
  return text;
}

// The apploader header of the standard block, which lies at 0x2440 on the disc. Cases that damage
// this header build their own line with apploader_line_of where the damage shows.
const std::string apploader_line = "Apploader  : 2006/01/06  entry 81200000  size 000020E0\n";

// Steps 1 to 3 of every disc here: the catalog at sector 19, the DOL at 20.
const std::string first_steps =
    "Report     : \"El Torito\" apploader\n"
    "Report     : step 1\n"
    "Read       : step 1  disc 00008800  length 00000060  to <SB>\n"
    "Report     : step 2\n"
    "Read       : step 2  disc 00009800  length 00000800  to <SB>\n"
    "Report     : step 3\n"
    "Read       : step 3  disc 0000A000  length 00000100  to <SB>\n";

// Steps 5 to 8 with the block's disc header: FST at 0x4540, 0x24 bytes.
const std::string last_steps =
    "Report     : step 5\n"
    "Read       : step 5  disc 00000000  length 00000460  to <SB>\n"
    "Report     : step 6\n"
    "Read       : step 6  disc 00004540  length 00000040  to 817FFFC0\n"
    "Report     : step 7\n"
    "Read       : step 7  disc 00000440  length 00002000  to 817FDFC0\n"
    "Report     : step 8\n";

// How a bare DOL's report begins. count is the catalog's number of 512-byte sectors as four
// hexadecimal digits: the base DOL takes one 2048-byte sector on the disc, hence "0004". A disc
// built in memory gets no Identity line.
std::string bare_dol_start(const std::string& path, const char* count) {
  return "DOL file   : " + path +
         "\nDisc       : built in memory as vorlin -f writes it, DOL at sector 20, catalog count " + count +
         " (512-byte sectors)\n" + apploader_line;
}

// Images patched by vorlin -f carry the standard identity.
std::string image_start(const std::string& path) {
  // The quotes inside the title stand unescaped between the quotes around it: the text report
  // escapes bytes outside printable ASCII, and a quote is inside.
  return "Disc       : " + path + "\n" +
         "Identity   : GBLPQV  region NTSC-U (country code 1)  title \"GAMECUBE \"EL TORITO\" BOOTLOADER\"\n" +
         apploader_line;
}

// The DOL of most cases: text 0 at 0x80003100, 0x200 bytes, data 0 at
// 0x80004000, 0x40 bytes, laid out behind the header; 0x800 bytes on disc.
dol_spec base_dol() {
  // Text 0 comes to lie at file offset 0x100 and data 0 at 0x300, so the file ends at 0x340 and
  // fills one sector of the disc. With the DOL at disc offset 0xA000 the two are read from 0xA100
  // and 0xA300, the offsets that the expected outputs hold.
  return laid_out_dol({text_segment(0, 0, 0x80003100, 0x200), data_segment(0, 0, 0x80004000, 0x40)});
}

// A header whose segments need not hold bytes, then zeros to `size`.
std::vector<std::uint8_t> header_only(const dol_spec& spec, std::size_t size = 0x800) {
  // The header may name segments far beyond the end of the vector, which is what the refusal cases
  // need: such a segment is refused before its bytes matter. The default size of 0x800 is one disc
  // sector.
  std::vector<std::uint8_t> dol = build_dol_header(spec);
  dol.resize(size, 0);
  return dol;
}

// Starts from a fresh base DOL each time, so that a case states just what it changes and no case
// sees another's change.
dol_spec base_with(const std::function<void(dol_spec&)>& change) {
  dol_spec spec = base_dol();
  change(spec);
  return spec;
}

// The disc vorlin -f makes of `dol`, then changed by `edit`.
std::vector<std::uint8_t> patched_image(const std::vector<std::uint8_t>& dol,
                                        const std::function<void(std::vector<std::uint8_t>&)>& edit = {}) {
  // The edit comes after the patching, so it can put on the disc what vorlin -f would refuse or
  // would write otherwise. Offsets in an edit are therefore offsets in the finished image.
  std::vector<std::uint8_t> image = patched_image_of(dol);
  if (edit) edit(image);
  return image;
}

// Byte offset 0x9800, the place from which step 2 reads. The validation entry takes the first 32
// bytes of the sector and the default entry begins at 0x20.
constexpr std::uint32_t catalog_at = 19 * iso_sector;

// One row of a table: the bytes of the input file and all that vorlin-boot must make of them.
// run_and_expect does the work for each table, so a new row needs no code of its own.
struct output_case {
  // Becomes part of the test's name through case_name, so it has to be unique in its table and
  // made of letters, digits and underscores, which is what GoogleTest accepts there.
  const char* name;
  std::vector<std::uint8_t> file;
  // The whole standard output; FILE stands for the file's path, <SB> for the
  // sector buffer's address.
  std::function<std::string(const std::string& path)> expected;
  // 0 when the program starts as it is on the disc, 1 when the console would stop or start it
  // otherwise, 2 when the file cannot be judged.
  int exit_status;
};

// GoogleTest finds this by the type's namespace and prints the name in its messages; without it a
// failing case would be shown as a dump of the struct's bytes.
void PrintTo(const output_case& c, std::ostream* out) { *out << c.name; }
std::string case_name(const testing::TestParamInfo<output_case>& param) { return param.param.name; }

// What standard error holds beside a text report: a file that cannot be
// judged is said there too, in the report's own last line.
std::string err_beside(const std::string& report) {
  // The search starts before the report's final newline, so it finds the one that ends the line
  // above the last. A report of a single line has none, and the whole of it is taken.
  const std::size_t last = report.rfind('\n', report.size() - 2);
  const std::string line = report.substr(last == std::string::npos ? 0 : last + 1);
  // Other last lines give an empty string, also that of a DOL that cannot go on a disc: that is a
  // judgement with exit status 1, and standard error stays empty.
  return line.starts_with("Cannot judge: ") ? "vorlin-boot: " + line : "";
}

// Writes the case's file into a folder of its own, runs the built program on it and compares
// standard output, standard error, exit status and then the file itself. Options go before the
// path, as in the usage line.
std::string run_and_expect(const output_case& c, const std::vector<std::string>& options = {}) {
  temp_dir dir;
  const std::string path = dir.write_file("input", c.file);
  std::vector<std::string> argv = {VORLIN_BOOT_PROGRAM};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back(path);
  // Not const, since the program counter in it may be replaced. "at pc 0x" is eight characters
  // long and the eight digits behind it become "PC", so that an expected text can say "at pc
  // 0xPC".
  run_result result = run_program(argv);
  // Where a crashed apploader stood depends on how it was built.
  if (const std::size_t pc = result.out.find("at pc 0x"); pc != std::string::npos)
    result.out.replace(pc + 8, 8, "PC");
  EXPECT_EQ(result.out, with_buffer(c.expected(path)));
  // A text report carries its own last line, from which the expected error follows. A JSON report
  // does not, so for a file that cannot be judged the program is run a second time without
  // options, and its text gives the line.
  if (options.empty()) EXPECT_EQ(result.err, err_beside(result.out));
  else EXPECT_EQ(result.err, c.exit_status == 2 ? err_beside(run_program({VORLIN_BOOT_PROGRAM, path}).out) : "");
  EXPECT_EQ(result.exit_status, c.exit_status);
  // Read back after the run and compared byte for byte with what was written.
  EXPECT_EQ(read_file(path), c.file) << "vorlin-boot changed the file";
  return result.out;
}

// The JSON document of a file that is not judged at all.
std::string cannot_judge_json(const std::string& quoted_path, const std::string& kind,
                              const std::string& quoted_reason) {
  // Both quoted arguments go in as they are, so the caller has to escape them for JSON. Keys
  // without a value are still present, as null or as an empty array: a reader of the document
  // finds the same keys for every file.
  return "{\n"
         "  \"file\": \"" + quoted_path + "\",\n"
         "  \"kind\": \"" + kind + "\",\n"
         "  \"verdict\": \"cannot judge\",\n"
         "  \"exit_status\": 2,\n"
         "  \"entry_point\": null,\n"
         "  \"stop_text\": null,\n"
         "  \"reason\": \"" + quoted_reason + "\",\n"
         "  \"built_disc\": null,\n"
         "  \"identity\": null,\n"
         "  \"apploader\": null,\n"
         "  \"reports\": [],\n"
         "  \"reads\": [],\n"
         "  \"dol\": null,\n"
         "  \"faults\": [],\n"
         "  \"warnings\": []\n"
         "}\n";
}

// ---- Discs that boot, or start the program other than it is on the disc

std::vector<std::uint8_t> truncated(std::vector<std::uint8_t> bytes, std::size_t size) {
  // Cuts the copy that it was given; a size above the present one would add zeros instead.
  bytes.resize(size);
  return bytes;
}

// Linked as Wii programs are: text 0 at 0x80004000, where it starts.
dol_spec wii_dol() {
  // Sizes and file offsets are those of the base DOL; the load addresses alone differ, and with
  // them the entry point. That keeps the expected reads alike but for their destinations.
  return laid_out_dol({text_segment(0, 0, 0x80004000, 0x200), data_segment(0, 0, 0x80005000, 0x40)});
}

const std::string wii_dol_reads =
    "Report     : step 4\n"
    "Read       : step 4  disc 0000A100  length 00000200  to 80004000\n"
    "Report     : step 4\n"
    "Read       : step 4  disc 0000A300  length 00000040  to 80005000\n";

const std::string wii_dol_lines =
    "\n"
    "DOL        : disc 0000A000  size 00000800  entry 80004000\n"
    "TS 00      : disc 0000A100  80004000 .. 80004200  bytes match the disc\n"
    "DS 00      : disc 0000A300  80005000 .. 80005040  bytes match the disc\n";

// Kept without label and newline, because the JSON document holds the bare sentence and the text
// report the labelled line made from it below.
const std::string wii_warning =
    "TS 00 loads at 80004000, where Wii programs load: this is probably a Wii program, which a GameCube "
    "cannot run";
const std::string wii_warning_line = "Warning    : " + wii_warning + "\n";

// What vorlin -f's discs lose to the console's disc tools: the standard
// block's FST names only the banner.
const std::string catalog_left_out_line =
    "Warning    : the disc's FST leaves out its boot catalog: console disc tools that copy, convert or "
    "scrub a disc by its FST (to CISO or RVZ, say) keep only what it names, and without its boot catalog "
    "the disc they give would not start; vorlin-mkdisc makes discs whose FST names every file\n";

// Adds nothing to its base. Each table has its own class so that its cases run under a name that
// says what they are about.
class BootsTable : public testing::TestWithParam<output_case> {};

TEST_P(BootsTable, WholeOutputAndExitStatus) { run_and_expect(GetParam()); }

// The ends are the first addresses after the segments: 80003100 plus 0x200 gives 80003300. Taken
// by itself this part also shows that both segments were compared, since "bytes match the disc" is
// told of a started program alone.
const std::string base_dol_lines =
    "\n"
    "DOL        : disc 0000A000  size 00000800  entry 80003100\n"
    "TS 00      : disc 0000A100  80003100 .. 80003300  bytes match the disc\n"
    "DS 00      : disc 0000A300  80004000 .. 80004040  bytes match the disc\n";

// The apploader asks for one segment in each loader_main call and reports its step every time, so
// step 4 stands here twice, once above each read.
const std::string base_dol_reads =
    "Report     : step 4\n"
    "Read       : step 4  disc 0000A100  length 00000200  to 80003100\n"
    "Report     : step 4\n"
    "Read       : step 4  disc 0000A300  length 00000040  to 80004000\n";

// Programs that start. A warning leaves the status at 0 and the Reads line in place; a fault takes
// the Reads line away, turns the verdict into a start "not as it is on the disc" and the status
// into 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, BootsTable,
    testing::Values(
        output_case{"patched_image", patched_image(build_dol(base_dol())),
                    [](const std::string& path) {
                      // The eight reads are one each for steps 1, 2, 3, 5, 6 and 7 and two for
                      // step 4. The warning about the FST is told of an image; the bare DOLs in
                      // this table get none, since no disc of theirs exists to be copied.
                      return image_start(path) + first_steps + base_dol_reads + last_steps + base_dol_lines +
                             catalog_left_out_line +
                             "Reads      : all 8 reads aligned to 32 bytes and inside main memory\n"
                             "\n"
                             "The console would start this program at 80003100.\n";
                    },
                    0},
        output_case{"bare_dol_with_bss", build_dol(base_with([](dol_spec& s) {
                      // The BSS begins where data 0 ends, at 0x80004040, so clearing it touches no
                      // segment and both still match the disc.
                      s.bss_address = 0x80004040;
                      s.bss_length = 0x1000;
                    })),
                    [](const std::string& path) {
                      // The BSS line stands with the DOL's lines, in front of warnings and the
                      // Reads line. Its end is 0x80004040 plus 0x1000.
                      return bare_dol_start(path, "0004") + first_steps + base_dol_reads + last_steps +
                             base_dol_lines +
                             "BSS        : 80004040 .. 80005040  cleared\n"
                             "Reads      : all 8 reads aligned to 32 bytes and inside main memory\n"
                             "\n"
                             "The console would start this program at 80003100.\n";
                    },
                    0},
        // Read in the order of their addresses, whatever their numbers; a
        // length that is not whole blocks is read rounded up.
        output_case{"bare_dol_data_first_and_odd_length",
                    build_dol(dol_of({text_segment(0, 0x100, 0x80003100, 0x1E4),
                                      data_segment(0, 0x300, 0x80003000, 0x20)})),
                    [](const std::string& path) {
                      // Data 0 loads at 0x80003000, below text 0, and so is read first although
                      // the text segment stands first in the header. The text's 0x1E4 bytes are
                      // read as 0x200, the next multiple of 32, while its line below keeps the
                      // true end, 800032E4: a read may be longer than its segment and still count
                      // as loading it.
                      return bare_dol_start(path, "0004") + first_steps +
                             "Report     : step 4\n"
                             "Read       : step 4  disc 0000A300  length 00000020  to 80003000\n"
                             "Report     : step 4\n"
                             "Read       : step 4  disc 0000A100  length 00000200  to 80003100\n" +
                             last_steps +
                             "\n"
                             "DOL        : disc 0000A000  size 00000800  entry 80003100\n"
                             "TS 00      : disc 0000A100  80003100 .. 800032E4  bytes match the disc\n"
                             "DS 00      : disc 0000A300  80003000 .. 80003020  bytes match the disc\n"
                             "Reads      : all 8 reads aligned to 32 bytes and inside main memory\n"
                             "\n"
                             "The console would start this program at 80003100.\n";
                    },
                    0},
        // The apploader clears the BSS before the last segment arrives; a
        // BSS over a segment read before it wipes that segment's bytes.
        output_case{"bss_over_a_segment_read_before", build_dol(base_with([](dol_spec& s) {
                      // The BSS covers the second half of text 0, from 0x80003200 to its end at
                      // 0x80003300. Text 0 is read first, then cleared over, so the first byte
                      // that differs is the BSS's first.
                      s.bss_address = 0x80003200;
                      s.bss_length = 0x100;
                    })),
                    [](const std::string& path) {
                      // The BSS itself is in order, hence "cleared"; the fault belongs to the
                      // segment beneath it. With a fault there is no Reads line, though the reads
                      // were aligned.
                      return bare_dol_start(path, "0004") + first_steps + base_dol_reads + last_steps +
                             "\n"
                             "DOL        : disc 0000A000  size 00000800  entry 80003100\n"
                             "TS 00      : disc 0000A100  80003100 .. 80003300  differs from the disc at 80003200\n"
                             "DS 00      : disc 0000A300  80004000 .. 80004040  bytes match the disc\n"
                             "BSS        : 80003200 .. 80003300  cleared\n"
                             "Fault      : TS 00 differs from the disc at 80003200\n"
                             "\n"
                             "The console would start this program at 80003100, but not as it is on the disc: "
                             "see the faults above.\n";
                    },
                    1},
        // The same far into a segment longer than the piece that the judge
        // compares at a time: the place is the byte's own, not the piece's.
        output_case{"bss_far_into_a_long_segment", build_dol([] {
                      // Text 0 is 0x30000 bytes long, three of the judge's 0x10000-byte pieces.
                      // The BSS starts 0x20020 bytes into it, which is 0x20 into the third piece:
                      // 80003100 + 20000 + 20 gives 80023120. A place counted from the piece's
                      // start would come out as 80003120.
                      dol_spec s = dol_of({text_segment(0, 0x100, 0x80003100, 0x30000),
                                           data_segment(0, 0x30100, 0x80040000, 0x40)});
                      s.bss_address = 0x80023120;
                      s.bss_length = 0x100;
                      return s;
                    }()),
                    [](const std::string& path) {
                      // The segments end at 0x30140, which is 0x30800 in whole 2048-byte sectors
                      // and 0x184 sectors of 512 bytes.
                      return bare_dol_start(path, "0184") + first_steps +
                             "Report     : step 4\n"
                             "Read       : step 4  disc 0000A100  length 00030000  to 80003100\n"
                             "Report     : step 4\n"
                             "Read       : step 4  disc 0003A100  length 00000040  to 80040000\n" +
                             last_steps +
                             "\n"
                             "DOL        : disc 0000A000  size 00030800  entry 80003100\n"
                             "TS 00      : disc 0000A100  80003100 .. 80033100  differs from the disc at 80023120\n"
                             "DS 00      : disc 0003A100  80040000 .. 80040040  bytes match the disc\n"
                             "BSS        : 80023120 .. 80023220  cleared\n"
                             "Fault      : TS 00 differs from the disc at 80023120\n"
                             "\n"
                             "The console would start this program at 80003100, but not as it is on the disc: "
                             "see the faults above.\n";
                    },
                    1},
        // The file ends inside DS 00: judged as vorlin-mkdisc puts it on its
        // disc, with zeros up to the segments' end, and warned of.
        output_case{"bare_dol_shorter_than_its_segments", truncated(build_dol(base_dol()), 0x320),
                    [](const std::string& path) {
                      // The segments end at 0x340 and the file at 0x320, so 32 bytes of data 0 are
                      // not in it. Data 0 still matches the disc, because the comparison is with
                      // the disc as built, zeros included.
                      return bare_dol_start(path, "0004") + first_steps + base_dol_reads + last_steps +
                             base_dol_lines +
                             "Warning    : the file ends at 00000320, 32 bytes short of where its segments end, "
                             "00000340: the disc gives it zeros up to there, as loaders that read a DOL into "
                             "cleared memory do\n"
                             "Reads      : all 8 reads aligned to 32 bytes and inside main memory\n"
                             "\n"
                             "The console would start this program at 80003100.\n";
                    },
                    0},
        // Linked where Wii programs load: it boots, with a warning.
        output_case{"bare_dol_linked_for_the_wii", build_dol(wii_dol()),
                    [](const std::string& path) {
                      // A warning is a hint and no fault: the console does start this program, so
                      // the Reads line stays and the status is 0.
                      return bare_dol_start(path, "0004") + first_steps + wii_dol_reads + last_steps +
                             wii_dol_lines + wii_warning_line +
                             "Reads      : all 8 reads aligned to 32 bytes and inside main memory\n"
                             "\n"
                             "The console would start this program at 80004000.\n";
                    },
                    0},
        // The low-memory block that the apploader fills in lies over a
        // segment loaded at 0x80000000.
        output_case{"segment_under_the_low_memory_block",
                    build_dol(laid_out_dol({text_segment(0, 0, 0x80000000, 0x100)})),
                    [](const std::string& path) {
                      // With a single segment there is one read in step 4, seven in all. The first
                      // 32 bytes of the segment are found as they are on the disc, and the first
                      // difference is at 80000020. The apploader has read the segment correctly;
                      // what changes it comes afterwards.
                      return bare_dol_start(path, "0004") + first_steps +
                             "Report     : step 4\n"
                             "Read       : step 4  disc 0000A100  length 00000100  to 80000000\n" +
                             last_steps +
                             "\n"
                             "DOL        : disc 0000A000  size 00000800  entry 80000000\n"
                             "TS 00      : disc 0000A100  80000000 .. 80000100  differs from the disc at 80000020\n"
                             "Fault      : TS 00 differs from the disc at 80000020\n"
                             "\n"
                             "The console would start this program at 80000000, but not as it is on the disc: "
                             "see the faults above.\n";
                    },
                    1}),
    case_name);

// ---- Every refusal of the apploader

// Refused in the first call of step 4, before any segment is read.
std::function<std::string(const std::string&)> refused_dol(std::string text, std::string dol_lines,
                                                           const char* count = "0004", bool on_image = false) {
  // The lambda copies its captures, since it is called long after this function has returned.
  // Three reads are done by then: boot record, catalog and DOL header. The refusal is a second
  // report of the call that reported step 4, and the verdict repeats it without its newline.
  return [=](const std::string& path) {
    return (on_image ? image_start(path) : bare_dol_start(path, count)) + first_steps +
           "Report     : step 4\n"
           "Report     : " + text + "\n"
           "\n" + dol_lines +
           "Reads      : all 3 reads aligned to 32 bytes and inside main memory\n"
           "\n"
           "The console would stop: " + text + "\n";
  };
}

// Kept apart from the segment lines because a case that changes the entry point needs another
// first line and can still use text_line and data_line.
const std::string dol_line = "DOL        : disc 0000A000  size 00000800  entry 80003100\n";
// "not read" and not a comparison: the program was not started, so the report tells what had been
// loaded when the run ended, and that was no segment.
const std::string text_line = "TS 00      : disc 0000A100  80003100 .. 80003300  not read\n";

// Takes the three numbers as text, so that a case spells out what the report must print, also
// where an offset has wrapped around.
std::string data_line(const char* disc, const char* from, const char* to) {
  return std::string("DS 00      : disc ") + disc + "  " + from + " .. " + to + "  not read\n";
}

// For headers that vorlin -f still puts on a disc, so that the refusal is the apploader's own. The
// expected output is that of a bare DOL with a catalog count of 4.
output_case refusal(const char* name, const std::function<void(dol_spec&)>& change, std::string text,
                    std::string lines) {
  return output_case{name, header_only(base_with(change)), refused_dol(std::move(text), std::move(lines)), 1};
}

// For headers whose own count would cover them: the base DOL's patched
// image (count 4) with the changed header written over the DOL afterwards,
// since vorlin -f refuses a DOL that the apploader refuses.
output_case refusal_on_image(const char* name, const std::function<void(dol_spec&)>& change, std::string text,
                             std::string lines) {
  // Built before the image and captured by reference below; patched_image calls the edit before it
  // returns, so the header is still there. Its bytes replace the first ones of the DOL at sector
  // 20, and the segments' bytes behind them stay.
  const std::vector<std::uint8_t> header = build_dol_header(base_with(change));
  return output_case{name,
                     patched_image(build_dol(base_dol()),
                                   [&](auto& image) { std::copy(header.begin(), header.end(), image.begin() + 20 * iso_sector); }),
                     refused_dol(std::move(text), std::move(lines), "0004", true), 1};
}

// segments[1] is the second entry of the base DOL's list, which is data segment 0. It is an index
// into that list and not the segment's number in the DOL header.
void set_data0(dol_spec& s, std::uint32_t offset, std::uint32_t address, std::uint32_t length) {
  s.segments[1] = data_segment(0, offset, address, length);
}

// The refusals that depend on the DOL header. Those of the El Torito structures have a table of
// their own, as their reports hold no DOL part.
class RefusalTable : public testing::TestWithParam<output_case> {};

TEST_P(RefusalTable, WholeOutputAndExitStatus) { run_and_expect(GetParam()); }

// Most values lie 32 or 16 bytes beyond a limit, so that one rule is broken and the others hold.
// Offset 0x310 is 16 bytes off a multiple of 32; 0x811FFFE0 plus 0x40 ends 32 bytes above
// 0x81200000. Offset 0x7E0 plus 0x40 is 0x820, past the 0x800 bytes of four sectors. Offset
// 0xFFFFFFE0 plus 0x40 wraps to 0x20 in 32 bits, and its disc offset wraps to 00009FE0.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusalTable,
    testing::Values(
        refusal("segment_offset_inside_the_header", [](dol_spec& s) { set_data0(s, 0x80, 0x80004000, 0x40); },
                "detected segment offset within DOL header",
                dol_line + text_line + data_line("0000A080", "80004000", "80004040")),
        refusal("unaligned_offset", [](dol_spec& s) { set_data0(s, 0x310, 0x80004000, 0x40); },
                "detected unaligned section offset",
                dol_line + text_line + data_line("0000A310", "80004000", "80004040")),
        refusal("unaligned_address", [](dol_spec& s) { set_data0(s, 0x300, 0x80004010, 0x40); },
                "unaligned section address",
                dol_line + text_line + data_line("0000A300", "80004010", "80004050")),
        refusal_on_image("segment_past_the_catalog_size", [](dol_spec& s) { set_data0(s, 0x7E0, 0x80004000, 0x40); },
                "segment past DOL file size",
                dol_line + text_line + data_line("0000A7E0", "80004000", "80004040")),
        refusal_on_image("segment_offset_that_wraps", [](dol_spec& s) { set_data0(s, 0xFFFFFFE0, 0x80004000, 0x40); },
                "segment past DOL file size",
                dol_line + text_line + data_line("00009FE0", "80004000", "80004040")),
        refusal("segment_below_2gb", [](dol_spec& s) { set_data0(s, 0x300, 0x7FFFFFE0, 0x40); },
                "segment below 2GB", dol_line + text_line + data_line("0000A300", "7FFFFFE0", "80000020")),
        refusal("segment_above_the_apploader", [](dol_spec& s) { set_data0(s, 0x300, 0x81200020, 0x40); },
                "segment above 0x81200000", dol_line + text_line + data_line("0000A300", "81200020", "81200060")),
        refusal("segment_without_address", [](dol_spec& s) { set_data0(s, 0x300, 0, 0x40); },
                "segment without load address", dol_line + text_line + data_line("0000A300", "00000000", "00000040")),
        refusal("segment_running_into_the_apploader", [](dol_spec& s) { set_data0(s, 0x300, 0x811FFFE0, 0x40); },
                "segment ends above 0x81200000",
                dol_line + text_line + data_line("0000A300", "811FFFE0", "81200020")),
        refusal("bss_below_2gb",
                [](dol_spec& s) {
                  // This BSS ends exactly at 0x80000000: it lies wholly below the limit, and its
                  // length stays a multiple of 32.
                  s.bss_address = 0x7FFFFFE0;
                  s.bss_length = 0x20;
                },
                "BSS segment below 2GB",
                dol_line + text_line + data_line("0000A300", "80004000", "80004040") +
                    "BSS        : 7FFFFFE0 .. 80000000  not cleared\n"),
        refusal("bss_without_address", [](dol_spec& s) { s.bss_length = 0x20; }, "BSS without load address",
                dol_line + text_line + data_line("0000A300", "80004000", "80004040") +
                    "BSS        : 00000000 .. 00000020  not cleared\n"),
        refusal("bss_running_into_the_apploader",
                [](dol_spec& s) {
                  // Starts 0x20 bytes below the apploader and ends 0x20 bytes above its first
                  // address, so the start alone would pass.
                  s.bss_address = 0x811FFFE0;
                  s.bss_length = 0x40;
                },
                "BSS segment ends above 0x81200000",
                dol_line + text_line + data_line("0000A300", "80004000", "80004040") +
                    "BSS        : 811FFFE0 .. 81200020  not cleared\n"),
        refusal("entry_point_in_a_data_segment", [](dol_spec& s) { s.entry_point = 0x80004000; },
                "entry point out of text segment",
                "DOL        : disc 0000A000  size 00000800  entry 80004000\n" + text_line +
                    data_line("0000A300", "80004000", "80004040"))),
    case_name);

// The El Torito structures are tested before the DOL header is read, so the
// output has no DOL part.
std::function<std::string(const std::string&)> refused_image(const std::string& steps, const char* reads,
                                                             const std::string& text) {
  // The empty line in front of "Reads" is written by the faults' part of the report, as there is
  // no DOL part to bring one. reads is the wording and not a number, since a single read is told
  // as "the one read".
  return [=](const std::string& path) {
    return image_start(path) + steps + "Report     : " + text + "\n\nReads      : " + reads +
           " aligned to 32 bytes and inside main memory\n\nThe console would stop: " + text + "\n";
  };
}

// Ends at the report of step 2, before that step's read: the boot record has been read by step 1
// and is looked at in the call that reports step 2. A refusal there is therefore the next line.
const std::string steps_to_2 =
    "Report     : \"El Torito\" apploader\n"
    "Report     : step 1\n"
    "Read       : step 1  disc 00008800  length 00000060  to <SB>\n"
    "Report     : step 2\n";
// Built from the constant above, which has to stay in front of it: globals of one source file are
// initialised in the order in which they stand.
const std::string steps_to_3 = steps_to_2 +
                               "Read       : step 2  disc 00009800  length 00000800  to <SB>\n"
                               "Report     : step 3\n";

// A disc header whose FST size sends the FST read where the console cannot
// put it.
std::vector<std::uint8_t> image_with_fst_size(std::uint32_t fst_size) {
  // 0x428 is where the disc header holds the FST's size, as a big-endian word. The patched image
  // is otherwise left as it is, so the run goes on to step 6 before the size matters.
  return patched_image(build_dol(base_dol()), [=](auto& image) { store_be32(&image[0x428], fst_size); });
}

// Both segments are told as "read" and not compared, since the run ended before the program was
// started. fst_read is empty for the case that stops before it asks for the read. No Reads line
// follows, because the run failed.
std::string stopped_at_fst_read(const std::string& path, const char* fst_read, const char* why) {
  return image_start(path) + first_steps + base_dol_reads +
         "Report     : step 5\n"
         "Read       : step 5  disc 00000000  length 00000460  to <SB>\n"
         "Report     : step 6\n" +
         fst_read +
         "\n"
         "DOL        : disc 0000A000  size 00000800  entry 80003100\n"
         "TS 00      : disc 0000A100  80003100 .. 80003300  read\n"
         "DS 00      : disc 0000A300  80004000 .. 80004040  read\n"
         "\n"
         "The console would stop: " +
         why + "\n";
}

// Images that vorlin -f has patched and an edit then spoiled at one place, from the boot record to
// the FST's size.
class ImageRefusalTable : public testing::TestWithParam<output_case> {};

TEST_P(ImageRefusalTable, WholeOutputAndExitStatus) { run_and_expect(GetParam()); }

// The edits hit single fields. The boot record's identifier starts at its byte 7, and 22 bytes on
// is the final N of "EL TORITO SPECIFICATION". In the catalog, 0x1E is the first of the validation
// entry's two key bytes and 0x20 the default entry's boot indicator.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImageRefusalTable,
    testing::Values(
        output_case{"boot_record_not_el_torito",
                    patched_image(build_dol(base_dol()), [](auto& image) { image[0x8800 + 7 + 22] = 'n'; }),
                    refused_image(steps_to_2, "the one read", "Can't find EL TORITO boot record"), 1},
        output_case{"validation_entry_key",
                    patched_image(build_dol(base_dol()), [](auto& image) { image[catalog_at + 0x1E] = 0x54; }),
                    refused_image(steps_to_3, "all 2 reads", "Invalid validation entry"), 1},
        output_case{"default_entry_not_bootable",
                    patched_image(build_dol(base_dol()), [](auto& image) { image[catalog_at + 0x20] = 0; }),
                    refused_image(steps_to_3, "all 2 reads", "Default entry not bootable"), 1},
        output_case{"fst_read_past_the_end_of_the_disc", image_with_fst_size(0x01000000),
                    [](const std::string& path) {
                      // The FST is put below 0x81800000: that address less 0x01000000 gives
                      // 80800000, which is inside main memory. So it is the source that fails,
                      // since 0x4540 plus 0x01000000 lies far beyond the end of the image. It is
                      // the seventh read, as step 4 made two.
                      return stopped_at_fst_read(
                          path, "Read       : step 6  disc 00004540  length 01000000  to 80800000\n",
                          "read 7 (01000000 bytes from disc offset 00004540) reaches past the end of the disc");
                    },
                    1},
        // The FST would go below main memory: the apploader's own cache
        // instruction on the destination faults before any read.
        output_case{"fst_placed_below_main_memory", image_with_fst_size(0x01800020),
                    [](const std::string& path) {
                      // 0x81800000 less 0x01800020 is 0x7FFFFFE0, 32 bytes below main memory.
                      // run_and_expect has put "PC" in place of the digits, which move whenever
                      // the apploader is built anew.
                      return stopped_at_fst_read(path, "",
                                                 "loader_main call 7 stopped the processor at pc 0xPC: "
                                                 "Invalid memory read (UC_ERR_READ_UNMAPPED)");
                    },
                    1}),
    case_name);

// ---- Reads that the real apploader never asks for

#ifdef BOOTSIM_TEST_LOADER_BIN
// A disc for the boot ROM's stand-in apploader: its header and body, and the
// control block at 0x8000 that makes it ask for one read as the block says
// (mode 5: no cache instructions over the destination), then finish.
std::vector<std::uint8_t> stand_in_disc(std::uint32_t length, std::uint32_t address) {
  // Lays the disc out by hand: the apploader header's date at 0x2440, entry at 0x2450, size at
  // 0x2454 and the body from 0x2460 on. The body has to end before 0x8000, where the control block
  // is written after it. No magic word is set, so the report has no Identity line.
  const std::vector<std::uint8_t> body = read_file(BOOTSIM_TEST_LOADER_BIN);
  std::vector<std::uint8_t> disc(0x10000, 0);
  const std::string date = "2026/12/22";
  std::copy(date.begin(), date.end(), disc.begin() + 0x2440);
  store_be32(&disc[0x2450], 0x81200000);
  store_be32(&disc[0x2454], static_cast<std::uint32_t>(body.size()));
  std::copy(body.begin(), body.end(), disc.begin() + 0x2460);
  // Five big-endian words. The read comes from disc offset 0x9000, and the last word is the
  // address at which the report says the program would start.
  const std::uint32_t control[] = {5, length, 0x9000, address, 0x80004000};
  for (std::size_t i = 0; i < 5; ++i) store_be32(&disc[0x8000 + 4 * i], control[i]);
  return disc;
}

// The stand-in's header line, its banner report and its first read, of its
// control block into its own memory.
std::string stand_in_start(const std::string& path) {
  const auto symbols = elf_symbols::read(BOOTSIM_TEST_LOADER_ELF);
  if (!symbols) throw std::runtime_error("cannot read " BOOTSIM_TEST_LOADER_ELF);
  // The text takes about 220 characters; snprintf would cut a longer one without a word, so a
  // further line here may need a larger buffer. The doubled percent sign is a single one in the
  // output.
  char lines[256];
  std::snprintf(lines, sizeof lines,
                "Apploader  : 2026/12/22  entry 81200000  size %08X\n"
                "Report     : test loader ok -5 beef 00001234 Z    ab|7  |%%\n"
                "Report     : step 1\n"
                "Read       : step 1  disc 00008000  length 00000020  to %08X\n"
                "Report     : step 2\n",
                static_cast<unsigned>(read_file(BOOTSIM_TEST_LOADER_BIN).size()), symbols->address_of("control"));
  return "Disc       : " + path + "\n" + lines;
}

// Reads that break the console's rules, which takes an apploader that can be told what to ask for.
class StandInTable : public testing::TestWithParam<output_case> {};

TEST_P(StandInTable, WholeOutputAndExitStatus) { run_and_expect(GetParam()); }

// Two ends of the same check: a read that the emulated boot ROM performs though the judge finds
// fault with it, and one that it cannot perform.
INSTANTIATE_TEST_SUITE_P(
    Cases, StandInTable,
    testing::Values(
        output_case{"read_not_in_whole_blocks", stand_in_disc(0x30, 0x80004010),
                    [](const std::string& path) {
                      // 0x80004010 and 0x30 are both 16 over a multiple of 32, so one read earns
                      // two faults. The run still goes on to the start, which makes the verdict a
                      // faulty start and not a stop. There is no DOL part, since this apploader
                      // reads no DOL.
                      return stand_in_start(path) +
                             "Read       : step 2  disc 00009000  length 00000030  to 80004010\n"
                             "Report     : step 3\n"
                             "Fault      : read 2 goes to 80004010, not a multiple of 32\n"
                             "Fault      : read 2 is 00000030 bytes long, not a multiple of 32\n"
                             "\n"
                             "The console would start this program at 80004000, but not as it is on the "
                             "disc: see the faults above.\n";
                    },
                    1},
        output_case{"read_outside_main_memory", stand_in_disc(0x20, 0x81800000),
                    [](const std::string& path) {
                      // 0x81800000 is the first address after main memory. The request is still in
                      // the transcript, as it was asked for, and the run ends with it: no step 3,
                      // no Reads line, and the reason names the read by its number.
                      return stand_in_start(path) +
                             "Read       : step 2  disc 00009000  length 00000020  to 81800000\n"
                             "\n"
                             "The console would stop: read 2 (00000020 bytes to 81800000) reaches outside "
                             "main memory\n";
                    },
                    1}),
    case_name);
#endif

// ---- Files it does not judge

std::vector<std::uint8_t> unpatched_iso() {
  // An ISO image with its El Torito catalog and the base DOL, before vorlin -f has put a disc
  // header and an apploader into its system area.
  iso_spec iso;
  iso.dol = build_dol(base_dol());
  return build_el_torito_iso(iso);
}

// Made from the string's iterators, so no closing zero gets into the file.
std::vector<std::uint8_t> text_file() {
  const std::string text = "This is not a disc.\n";
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

// The two bytes that end a boot sector of 512 bytes. They are enough to make the system area count
// as in use.
std::vector<std::uint8_t> with_mbr_signature(std::vector<std::uint8_t> image) {
  image[0x1FE] = 0x55;
  image[0x1FF] = 0xAA;
  return image;
}

// Begins with a space, because the path goes directly in front of it. The table and the xorriso
// test share it.
const std::string hybrid_iso_reason =
    " is an ISO image that is not patched, and its system area (the first 32 KiB) is not empty, as in a "
    "hybrid image with an MBR or HFS: vorlin -f refuses it.\n";

// Files for which no apploader is run. Their report is a single sentence, apart from the oversized
// DOL, whose file line comes first.
class NoJudgementTable : public testing::TestWithParam<output_case> {};

TEST_P(NoJudgementTable, WholeOutputAndExitStatus) { run_and_expect(GetParam()); }

// Near misses as well as plain strangers: each case stands at a border between the kinds that
// vorlin-boot tells apart, and shows on which side the file falls.
INSTANTIATE_TEST_SUITE_P(
    Cases, NoJudgementTable,
    testing::Values(
        output_case{"unpatched_iso", unpatched_iso(),
                    [](const std::string& path) {
                      // The sentence is the whole report, so run_and_expect looks for it on
                      // standard error too, behind the program's name.
                      return "Cannot judge: " + path + " is an ISO image that is not patched yet: vorlin -f patches it.\n";
                    },
                    2},
        // A hybrid image keeps its MBR's signature at 0x1FE.
        output_case{"unpatched_iso_with_a_system_area_in_use", with_mbr_signature(unpatched_iso()),
                    [](const std::string& path) {
                      // Differs from the case above by the two signature bytes alone, which
                      // changes the advice: vorlin -f patches the first image and refuses this
                      // one.
                      return "Cannot judge: " + path + hybrid_iso_reason;
                    },
                    2},
        // An apploader header that the boot ROM could use, but without a
        // date and without the magic word in a disc header: a hybrid
        // image's system area may hold anything there.
        output_case{"unpatched_iso_with_an_entry_and_size_where_an_apploader_header_is",
                    [] {
                      // Entry and size as the standard apploader has them, at the places where its
                      // header would hold them. Neither is enough to take the image for a patched
                      // disc.
                      std::vector<std::uint8_t> image = unpatched_iso();
                      store_be32(&image[0x2450], 0x81200000);
                      store_be32(&image[0x2454], 0x20E0);
                      return image;
                    }(),
                    [](const std::string& path) { return "Cannot judge: " + path + hybrid_iso_reason; }, 2},
        output_case{"text_file", text_file(),
                    [](const std::string& path) {
                      return "Cannot judge: " + path + " is neither a patched disc image, a DOL file nor a PowerPC ELF executable.\n";
                    },
                    2},
        output_case{"empty_file", {},
                    [](const std::string& path) {
                      return "Cannot judge: " + path + " is neither a patched disc image, a DOL file nor a PowerPC ELF executable.\n";
                    },
                    2},
        // The apploader would take it, but a DOL is told by its first text
        // segment starting right behind the header, as vorlin -c tells it.
        output_case{"dol_with_text_0_elsewhere",
                    build_dol(dol_of({text_segment(0, 0x120, 0x80003100, 0x20)})),
                    [](const std::string& path) {
                      // Text 0 lies at 0x120 and not at 0x100, the first byte after the header.
                      return "Cannot judge: " + path + " is neither a patched disc image, a DOL file nor a PowerPC ELF executable.\n";
                    },
                    2},
        // 0x1FFFF00 bytes of text: 16,384 sectors, one more than the catalog holds.
        output_case{"dol_too_large_for_the_catalog",
                    header_only(dol_of({text_segment(0, 0x100, 0x80003100, 0x1FFFF00)})),
                    [](const std::string& path) {
                      // Header and segment make 0x2000000 bytes, or 65,536 sectors of 512 bytes,
                      // while the catalog's 16-bit count ends at 65,535. The file itself is just
                      // 0x800 bytes long: the size is taken from its header. This is a verdict on
                      // the program, so the status is 1 and standard error stays empty.
                      return "DOL file   : " + path +
                             "\n\nThis DOL cannot go on a disc: it needs more 512-byte sectors than a boot "
                             "catalog entry holds, so vorlin -f refuses it.\n";
                    },
                    1}),
    case_name);

// The system's reason follows the path, as the GNU tools give it, in the
// text and in the JSON document.
TEST(VorlinBoot, AFileThatCannotBeOpenedIsToldWithTheSystemsReason) {
  temp_dir dir;
  // Needed as a plain file in the middle of a path, for which the system gives "Not a directory".
  const std::string plain_file = dir.write_file("plain.iso", std::vector<std::uint8_t>(16, 0));
  // Four ways for the open to fail: no file, no folder, a file used as a folder, and a name of 304
  // characters, more than the 255 that common file systems allow.
  const struct {
    std::string path;
    std::string reason;
  } cases[] = {
      {dir.path("missing.iso"), "No such file or directory"},
      {dir.path("missing/disc.iso"), "No such file or directory"},
      {plain_file + "/disc.iso", "Not a directory"},
      {dir.path(std::string(300, 'n') + ".iso"), "File name too long"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const run_result text = run_program({VORLIN_BOOT_PROGRAM, c.path});
    EXPECT_EQ(text.out, "Cannot judge: unable to open " + c.path + ": " + c.reason + ".\n");
    // The sentence goes to both streams, so that it is seen when standard output is sent
    // elsewhere.
    EXPECT_EQ(text.err, "vorlin-boot: " + text.out);
    EXPECT_EQ(text.exit_status, 2);
    const run_result json = run_program({VORLIN_BOOT_PROGRAM, "--json", c.path});
    // In the document the reason has no closing full stop; the text report adds it.
    EXPECT_EQ(json.out, cannot_judge_json(c.path, "unreadable", "unable to open " + c.path + ": " + c.reason));
    // Compared with the text run's sentence: with --json, standard error still carries the plain
    // words and not JSON.
    EXPECT_EQ(json.err, "vorlin-boot: " + text.out);
    EXPECT_EQ(json.exit_status, 2);
  }
  // After both runs, to show that neither way of trying to open the file created it.
  EXPECT_FALSE(file_exists(dir.path("missing.iso")));
}

// Each is named at once: none is opened for reading, so a FIFO without a
// writer does not keep vorlin-boot waiting.
TEST(VorlinBoot, WhatIsNotARegularFileIsNamedAtOnce) {
#ifdef _WIN32
  GTEST_SKIP() << "FIFOs and sockets are POSIX files";
#else
  temp_dir dir;
  const std::string fifo = dir.path("fifo");
  // Assertions and not expectations for the setup, here and below: without the special file the
  // loop would judge something else.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string socket_path = dir.path("socket");
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Less than and not equal, as the path must leave room for its closing zero, which the
  // zero-initialised structure supplies. It has to be asked before the copy, which would otherwise
  // run past the array.
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::copy(socket_path.begin(), socket_path.end(), address.sun_path);
  // Binding is what creates the socket's file. Nobody needs to listen on it, since the program has
  // to name it without connecting.
  ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  const std::string directory = dir.path("directory");
  std::filesystem::create_directory(directory);

  // One of each kind that a path can lead to. /dev/null would read as an empty file if it were
  // opened, so its answer shows that the type is looked at first.
  const struct {
    std::string path;
    std::string what;
  } cases[] = {
      {fifo, "a FIFO"},
      {socket_path, "a socket"},
      {"/dev/null", "a character device"},
      {directory, "a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // Should it open the FIFO and wait for a writer, timeout ends it (124).
    const run_result result = run_program({"/usr/bin/timeout", "10", VORLIN_BOOT_PROGRAM, c.path});
    // The words after "is" come from the table, so a FIFO that was waited for fails here with an
    // empty output and the status 124.
    EXPECT_EQ(result.out, "Cannot judge: " + c.path + " is " + c.what + ", not a regular file.\n");
    EXPECT_EQ(result.err, "vorlin-boot: " + result.out);
    EXPECT_EQ(result.exit_status, 2);
    // The JSON way is run under the same time limit, since it too could end up waiting for a
    // writer.
    const run_result json = run_program({"/usr/bin/timeout", "10", VORLIN_BOOT_PROGRAM, "--json", c.path});
    EXPECT_EQ(json.out, cannot_judge_json(c.path, "not a file", c.path + " is " + c.what + ", not a regular file"));
    EXPECT_EQ(json.exit_status, 2);
  }
  // Closed after the loop, so that the socket is still bound while it is judged.
  close(listener);
#endif
}

// Images as xorriso writes them for a USB stick or a Mac as well as a disc:
// a protective MBR, or an HFS+ volume with its partition map, in the system area.
TEST(VorlinBoot, HybridImagesByXorrisoAreNamed) {
  // The path is empty when the build found no xorriso; the test is then skipped and told as such
  // instead of failing.
  if (std::string(XORRISO_PATH).empty()) GTEST_SKIP() << "xorriso is not installed";
  temp_dir dir;
  std::filesystem::create_directory(dir.path("disc"));
  dir.write_file("disc/boot.dol", build_dol(base_dol()));
  // The same tree is authored three times, and the options alone decide whether the system area is
  // left empty.
  const struct {
    const char* name;
    std::vector<std::string> options;
    std::string reason;
  } cases[] = {
      {"plain.iso", {}, " is an ISO image that is not patched yet: vorlin -f patches it.\n"},
      {"hybrid.iso", {"--protective-msdos-label"}, hybrid_iso_reason},
      {"hfsplus.iso", {"-hfsplus"}, hybrid_iso_reason},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string image = dir.path(c.name);
    // The boot file is named as it is inside the tree, and the tree itself comes last, after the
    // case's own options.
    std::vector<std::string> make = {XORRISO_PATH, "-as", "mkisofs", "-quiet", "-o", image,
                                     "-b", "boot.dol", "-no-emul-boot"};
    make.insert(make.end(), c.options.begin(), c.options.end());
    make.push_back(dir.path("disc"));
    ASSERT_EQ(run_program(make).exit_status, 0);
    // Taken before the judgement, to be compared with the file afterwards: run_and_expect is not
    // used here, so the test has to see for itself that the image stays as it was.
    const std::vector<std::uint8_t> before = read_file(image);
    const run_result result = run_program({VORLIN_BOOT_PROGRAM, image});
    EXPECT_EQ(result.out, "Cannot judge: " + image + c.reason);
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(read_file(image), before);
  }
}

// ---- A DOL cut short on an authored disc

std::string hex8(std::uint64_t value) {
  // Sixteen digits and a zero would fit, so a value of more than 32 bits is shown whole and makes
  // the comparison fail instead of being cut to a wrong address.
  char text[20];
  std::snprintf(text, sizeof text, "%08llX", static_cast<unsigned long long>(value));
  return text;
}

// The whole report of an image that xorriso authored and vorlin -f patched,
// whose DOL is text 0 (0x200 bytes at file offset 0x100) and data 0
// (`data_length` bytes behind it), with `files` ISO 9660 files that the
// standard block's FST leaves out.
std::string authored_report(const std::string& path, std::uint32_t data_length, const std::string& warning,
                            int files) {
  // Where xorriso puts the catalog and the DOL is its own affair, so the expected addresses are
  // worked out from the image. The boot record names the catalog's sector at 0x47 and the default
  // entry names the DOL's at 0x28 of the catalog, both little-endian.
  const std::vector<std::uint8_t> record = read_file(path);
  const std::uint32_t catalog = load_le32(&record[boot_record_offset + 0x47]);
  const std::uint32_t rba = load_le32(&record[std::size_t{catalog} * iso_sector + 0x28]);
  const std::uint64_t dol = std::uint64_t{rba} * iso_sector;
  // What the header describes, rounded up to whole sectors: with data of 0x520 bytes the segments
  // end at 0x820, which gives 0x1000; with 0x40 bytes they end at 0x340, which gives 0x800.
  const std::uint64_t size = (0x300 + data_length + iso_sector - 1) / iso_sector * iso_sector;
  // data_length is printed both as the segment's length and as the read's, so it has to be a
  // multiple of 32; another length would be read rounded up. The file count stands twice, since
  // the standard block's FST names none of them.
  return image_start(path) +
         "Report     : \"El Torito\" apploader\n"
         "Report     : step 1\n"
         "Read       : step 1  disc 00008800  length 00000060  to <SB>\n"
         "Report     : step 2\n"
         "Read       : step 2  disc " + hex8(std::uint64_t{catalog} * iso_sector) + "  length 00000800  to <SB>\n"
         "Report     : step 3\n"
         "Read       : step 3  disc " + hex8(dol) + "  length 00000100  to <SB>\n"
         "Report     : step 4\n"
         "Read       : step 4  disc " + hex8(dol + 0x100) + "  length 00000200  to 80003100\n"
         "Report     : step 4\n"
         "Read       : step 4  disc " + hex8(dol + 0x300) + "  length " + hex8(data_length) + "  to 80004000\n" +
         last_steps +
         "\n"
         "DOL        : disc " + hex8(dol) + "  size " + hex8(size) + "  entry 80003100\n"
         "TS 00      : disc " + hex8(dol + 0x100) + "  80003100 .. 80003300  bytes match the disc\n"
         "DS 00      : disc " + hex8(dol + 0x300) + "  80004000 .. " + hex8(0x80004000 + data_length) +
         "  bytes match the disc\n"
         "Warning    : the segments reach " + warning + "\n"
         "Warning    : the disc's FST leaves out its boot catalog and " + std::to_string(files) + " of its " +
         std::to_string(files) +
         " ISO 9660 files: console disc tools that copy, convert or scrub a disc by its FST (to CISO or RVZ, "
         "say) keep only what it names, and without its boot catalog the disc they give would not start; "
         "vorlin-mkdisc makes discs whose FST names every file\n"
         "Reads      : all 8 reads aligned to 32 bytes and inside main memory\n"
         "\n"
         "The console would start this program at 80003100.\n";
}

// What the apploader loads behind a DOL file that ends before its segments
// do, found through the ISO 9660 directory: the zeros that pad the file's
// last sector, the file behind it, or space no file records. Each disc is
// authored by xorriso, which puts the boot file first, and patched by
// vorlin -f, which measures the DOL by its header and keeps its output.
TEST(VorlinBoot, WhatIsLoadedBehindADolCutShortOnADisc) {
  if (std::string(XORRISO_PATH).empty()) GTEST_SKIP() << "xorriso is not installed";
  // The offsets in the warnings are written as "DOL+" and hexadecimal digits, because the DOL's
  // place on the disc is not known until the image has been authored.
  const struct {
    const char* name;
    std::uint32_t data_length;  // the segments end at 0x300 plus this
    // The file's length decides what lies behind it. With 0x7F0 bytes and segments up to 0x820, 48
    // bytes are short: 16 up to the sector's end at 0x800 and 32 in the next sector.
    std::size_t file_size;
    bool with_readme;
    std::string warning;
  } cases[] = {
      {"inside its last sector", 0x40, 0x320, true,
       "32 bytes past the end of the boot file /boot.dol, disc DOL+320 .. DOL+340, and the apploader loads "
       "there 32 zero bytes of sector padding"},
      {"at its last sector's end", 0x520, 0x800, true,
       "32 bytes past the end of the boot file /boot.dol, disc DOL+800 .. DOL+820, and the apploader loads "
       "there 32 bytes of /readme.txt"},
      {"across the padding into the next file", 0x520, 0x7F0, true,
       "48 bytes past the end of the boot file /boot.dol, disc DOL+7F0 .. DOL+820, and the apploader loads "
       "there 16 zero bytes of sector padding, then 32 bytes of /readme.txt"},
      {"with no file behind it", 0x520, 0x800, false,
       "32 bytes past the end of the boot file /boot.dol, disc DOL+800 .. DOL+820, and the apploader loads "
       "there 32 bytes of space that no file records"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    temp_dir dir;
    std::filesystem::create_directory(dir.path("disc"));
    // The header is laid out for the full length and the file cut afterwards, so that the header
    // keeps naming bytes that the file no longer has.
    std::vector<std::uint8_t> dol =
        build_dol(laid_out_dol({text_segment(0, 0, 0x80003100, 0x200), data_segment(0, 0, 0x80004000, c.data_length)}));
    dol.resize(c.file_size);
    dir.write_file("disc/boot.dol", dol);
    if (c.with_readme) {
      // Longer than the 32 bytes that the segments reach into it, so that the warning speaks of
      // the readme alone and not of its padding too.
      const std::string text = "The readme that follows the program on the disc, all of it text.\n";
      dir.write_file("disc/readme.txt", std::vector<std::uint8_t>(text.begin(), text.end()));
    }
    const std::string image = dir.path("disc.iso");
    ASSERT_EQ(run_program({XORRISO_PATH, "-as", "mkisofs", "-quiet", "-R", "-o", image, "-b", "boot.dol",
                           "-no-emul-boot", dir.path("disc")})
                  .exit_status,
              0);
    // A disc of 1 MiB instead of a full-sized one keeps the image small; it has to hold what
    // xorriso has written.
    patch_options options;
    options.disc_size = 0x100000;
    ASSERT_EQ(run_patch_job(image, options).result, 1);

    // Read again after patching: this is the image that the program will judge.
    const std::vector<std::uint8_t> record = read_file(image);
    const std::uint32_t catalog = load_le32(&record[boot_record_offset + 0x47]);
    const std::uint64_t at = std::uint64_t{load_le32(&record[std::size_t{catalog} * iso_sector + 0x28])} * iso_sector;
    std::string warning = c.warning;
    // Turns each mark into an address. The digits run up to the first character that is no capital
    // hexadecimal digit, such as the blank or comma behind them; with the DOL at 0x10000, DOL+320
    // would become 00010320. The loop ends because no replacement contains a mark.
    for (std::size_t mark; (mark = warning.find("DOL+")) != std::string::npos;) {
      const std::size_t end = warning.find_first_not_of("0123456789ABCDEF", mark + 4);
      const std::uint64_t offset = std::stoull(warning.substr(mark + 4, end - mark - 4), nullptr, 16);
      warning.replace(mark, end - mark, hex8(at + offset));
    }
    const run_result result = run_program({VORLIN_BOOT_PROGRAM, image});
    // The boot file, the catalog and the readme, when there is one.
    const int files = c.with_readme ? 3 : 2;
    // The expected text is built from the authored image and then gets the sector buffer's
    // address, in the same way as the tables' outputs.
    EXPECT_EQ(result.out, with_buffer(authored_report(image, c.data_length, warning, files)));
    EXPECT_EQ(result.exit_status, 0);
  }
}

// ---- The console disc's last byte, 1,459,978,240 (0x57058000 bytes)

constexpr std::uint32_t console_disc_sectors = 712880;

// A sparse image file as long as `sectors`: a patched 1 MiB image whose
// catalog, or DOL, is moved to sector `moved_to`. Holes cost no disk.
struct sparse_image {
  // Beside the path it keeps the pieces written and their offsets, so that a test can compare
  // those afterwards without reading more than a gigabyte of holes.
  std::string path;
  std::vector<std::pair<std::uint64_t, std::vector<std::uint8_t>>> written;
};

sparse_image write_sparse_image(const temp_dir& dir, bool move_catalog, std::uint32_t moved_to) {
  // Starts from an image that works, so that the place of the moved sector is the one thing that
  // can make the outcome differ.
  std::vector<std::uint8_t> image = patched_image(build_dol(base_dol()));
  std::vector<std::uint8_t> moved;
  if (move_catalog) {
    // The sector is copied and the boot record pointed at the copy. The old one stays where it
    // was, unused, since the apploader goes by the boot record.
    moved.assign(image.begin() + catalog_at, image.begin() + catalog_at + iso_sector);
    store_le32(&image[boot_record_offset + 0x47], moved_to);
  } else {
    // One sector is enough for the base DOL, whose file ends at 0x340. The default entry in the
    // catalog then names the new sector.
    moved.assign(image.begin() + 20 * iso_sector, image.begin() + 21 * iso_sector);
    store_le32(&image[catalog_at + 0x28], moved_to);
  }
  sparse_image sparse{dir.path("sparse.iso"), {{0, image}, {std::uint64_t{moved_to} * iso_sector, moved}}};
  std::ofstream out(sparse.path, std::ios::binary);
  // Seeking beyond the end and writing there leaves a hole. The second piece is the last, so the
  // file ends with the moved sector.
  for (const auto& [offset, bytes] : sparse.written) {
    out.seekp(static_cast<std::streamoff>(offset));
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  if (!out) throw std::runtime_error("cannot write " + sparse.path);
  return sparse;
}

// Opens the file for the one piece. A file that has become too short leaves zeros at the end of
// the vector, which then differ from what was written.
std::vector<std::uint8_t> read_at(const std::string& path, std::uint64_t offset, std::size_t count) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(offset));
  std::vector<std::uint8_t> bytes(count);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(count));
  return bytes;
}

// The limit is tried from both sides: the last sector of the console disc and the one behind it.
// In each case the file holds the sector asked for, so it is the drive's limit that decides and
// not the end of the image.
TEST(VorlinBoot, TheDriveReadsNothingPastTheConsoleDiscsLastByte) {
  const std::string past =
      " reaches past the console disc's last byte, 57057FFF: the drive cannot read there\n";
  const struct {
    const char* name;
    bool move_catalog;
    std::uint32_t sector;
    std::function<std::string(const std::string&)> expected;
    int exit_status;
  } cases[] = {
      // In the disc's last sector, the catalog is read and the program starts.
      {"catalog_in_the_last_sector", true, console_disc_sectors - 1,
       [](const std::string& path) {
         // Sector 712,879 starts at 57057800, and 0x800 bytes from there end exactly at 57058000:
         // the last byte read is 57057FFF. The DOL has not moved, so the rest of the run is the
         // usual one.
         return image_start(path) + steps_to_2 +
                "Read       : step 2  disc 57057800  length 00000800  to <SB>\n"
                "Report     : step 3\n"
                "Read       : step 3  disc 0000A000  length 00000100  to <SB>\n" +
                base_dol_reads + last_steps + base_dol_lines + catalog_left_out_line +
                "Reads      : all 8 reads aligned to 32 bytes and inside main memory\n"
                "\n"
                "The console would start this program at 80003100.\n";
       },
       0},
      {"catalog_past_the_last_byte", true, console_disc_sectors,
       [=](const std::string& path) {
         // One sector further on, the read starts at the first byte that the drive cannot reach.
         // The run ends at its second read, before step 3, and with no DOL header read the report
         // has no DOL part.
         return image_start(path) + steps_to_2 +
                "Read       : step 2  disc 57058000  length 00000800  to <SB>\n"
                "\n"
                "The console would stop: read 2 (00000800 bytes from disc offset 57058000)" + past;
       },
       1},
      {"dol_past_the_last_byte", false, console_disc_sectors,
       [=](const std::string& path) {
         // The catalog is read from its usual place, and the sector it names for the DOL is the
         // one out of reach. Hence it is the third read that fails, that of the header.
         return image_start(path) + steps_to_3 +
                "Read       : step 3  disc 57058000  length 00000100  to <SB>\n"
                "\n"
                "The console would stop: read 3 (00000100 bytes from disc offset 57058000)" + past;
       },
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    temp_dir dir;
    const sparse_image image = write_sparse_image(dir, c.move_catalog, c.sector);
    const run_result result = run_program({VORLIN_BOOT_PROGRAM, image.path});
    EXPECT_EQ(result.out, with_buffer(c.expected(image.path)));
    EXPECT_EQ(result.exit_status, c.exit_status);
    // Confirms that the file is as long as was meant and is not lengthened or cut by the program.
    // For the last two cases this is one sector more than the console disc has.
    EXPECT_EQ(std::filesystem::file_size(image.path), (std::uint64_t{c.sector} + 1) * iso_sector);
    // Compares the written pieces alone, for a full comparison would have to read through the
    // holes.
    for (const auto& [offset, bytes] : image.written)
      EXPECT_EQ(read_at(image.path, offset, bytes.size()), bytes) << "vorlin-boot changed the file";
  }
}

// The whole text, so that a change to the options or to the exit statuses has to be made here as
// well.
const std::string usage =
    "Usage: vorlin-boot [--json] FILE\n"
    "Runs the disc's own apploader in an emulated console boot ROM and tells\n"
    "whether the console would start the program. FILE is a disc image patched\n"
    "by vorlin -f or made by vorlin-mkdisc, or a bare DOL file or PowerPC ELF\n"
    "executable, which is put on a disc in memory as vorlin -f would write it\n"
    "(an ELF as the DOL that vorlin-mkdisc makes of it). The file is only read.\n"
    "      --json     print the same facts as one JSON document\n"
    "  -h, --help     print this text and exit\n"
    "      --version  print the version and exit\n"
    "Exit status: 0 it boots, 1 the console would not start it as built,\n"
    "2 cannot judge (the file cannot be read or is no disc or program, or the\n"
    "report cannot be written) or usage error.\n";

// A usage error: one line that names the fault, one that points to --help.
std::string usage_error(const std::string& problem) {
  // Goes to standard error with the status 2, while standard output stays empty.
  return "vorlin-boot: " + problem + "\nTry 'vorlin-boot --help' for more information.\n";
}

// The whole JSON document for a file that cannot be opened.
std::string unreadable_json(const std::string& path) {
  // For a name that needs no escaping in JSON, as the path goes into the document unchanged.
  return cannot_judge_json(path, "unreadable", "unable to open " + path + ": No such file or directory");
}

// Unlike output_case this one has fixed outputs and makes no file: the cases name files that do
// not exist, or are settled before a file would be opened.
struct command_line_case {
  const char* name;
  std::vector<std::string> arguments;
  std::string out;
  std::string err;
  int exit_status;
};

void PrintTo(const command_line_case& c, std::ostream* out) { *out << c.name; }

class VorlinBootCommandLine : public testing::TestWithParam<command_line_case> {};

// Runs in the current folder with relative names, so no file called missing.iso may lie there.
TEST_P(VorlinBootCommandLine, WholeOutputAndExitStatus) {
  const command_line_case& c = GetParam();
  std::vector<std::string> argv = {VORLIN_BOOT_PROGRAM};
  argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
  const run_result result = run_program(argv);
  EXPECT_EQ(result.out, c.out);
  EXPECT_EQ(result.err, c.err);
  EXPECT_EQ(result.exit_status, c.exit_status);
}

// The command line as the GNU tools read it: options may follow the file, a long one may be
// shortened, capitals count, and "--" makes even "--help" a file name. With --help the text comes
// although a file that does not exist stands in front of it.
INSTANTIATE_TEST_SUITE_P(
    Cases, VorlinBootCommandLine,
    testing::Values(
        command_line_case{"help", {"--help"}, usage, "", 0},
        command_line_case{"h", {"-h"}, usage, "", 0},
        command_line_case{"help_after_the_file", {"missing.iso", "--help"}, usage, "", 0},
        command_line_case{"help_abbreviated", {"--he"}, usage, "", 0},
        command_line_case{"version", {"--version"}, "vorlin-boot (marrowby) 0.1\n", "", 0},
        command_line_case{"nothing", {}, "", usage_error("missing FILE"), 2},
        command_line_case{"json_without_a_file", {"--json"}, "", usage_error("missing FILE"), 2},
        command_line_case{"unknown_short_option", {"-x", "file.iso"}, "", usage_error("invalid option -- 'x'"), 2},
        command_line_case{"long_option_in_capitals", {"--JSON", "file.iso"}, "",
                          usage_error("unrecognized option '--JSON'"), 2},
        command_line_case{"argument_to_help", {"--help=all"}, "",
                          usage_error("option '--help' doesn't allow an argument"), 2},
        command_line_case{"two_files", {"a.iso", "b.iso"}, "", usage_error("extra operand 'b.iso'"), 2},
        command_line_case{"json_and_two_files", {"--json", "a.iso", "b.iso"}, "",
                          usage_error("extra operand 'b.iso'"), 2},
        command_line_case{"json_after_the_file", {"missing.iso", "--json"}, unreadable_json("missing.iso"),
                          "vorlin-boot: Cannot judge: unable to open missing.iso: No such file or directory.\n", 2},
        command_line_case{"file_after_the_end_of_options", {"--", "--help"},
                          "Cannot judge: unable to open --help: No such file or directory.\n",
                          "vorlin-boot: Cannot judge: unable to open --help: No such file or directory.\n", 2}),
    [](const auto& row) { return std::string(row.param.name); });

// A report that cannot be written is a failure said on standard error, not
// the verdict's status: a DOL that boots, reported as text and as JSON, and
// the help, into a full disk and into a pipe whose reader has gone (SIGPIPE
// is ignored, so the failed write is told, not a silent death). A closed
// standard output is /dev/null to it: the verdict stands.
TEST(VorlinBoot, AReportThatCannotBeWrittenIsAFailure) {
  temp_dir dir;
  const std::string boots = dir.write_file("boots.dol", build_dol(base_dol()));
  using output = child_setup::output;
  // What the child's standard output is connected to decides the error, and the three kinds of
  // answer, text, JSON and the help or version, must all notice it.
  const struct {
    const char* name;
    output standard_output;
    std::vector<std::string> arguments;
    std::string err;
    // 2 where the report was lost, although the same DOL boots and would give 0. The closed output
    // is the one case that keeps the verdict's status.
    int exit_status;
  } cases[] = {
      {"text to a full disk", output::full_disk, {boots},
       "vorlin-boot: cannot write to standard output: No space left on device\n", 2},
      {"json to a full disk", output::full_disk, {"--json", boots},
       "vorlin-boot: cannot write to standard output: No space left on device\n", 2},
      {"text to a gone reader", output::reader_gone, {boots},
       "vorlin-boot: cannot write to standard output: Broken pipe\n", 2},
      {"json to a gone reader", output::reader_gone, {"--json", boots},
       "vorlin-boot: cannot write to standard output: Broken pipe\n", 2},
      {"help to a gone reader", output::reader_gone, {"--help"},
       "vorlin-boot: cannot write to standard output: Broken pipe\n", 2},
      {"version to a full disk", output::full_disk, {"--version"},
       "vorlin-boot: cannot write to standard output: No space left on device\n", 2},
      {"closed", output::closed, {boots}, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> argv{VORLIN_BOOT_PROGRAM};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    // A fresh setup for each case; standard output is all that is changed in it.
    child_setup setup;
    setup.standard_output = c.standard_output;
    const run_result result = run_program(argv, setup);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.exit_status, c.exit_status);
    // A child ended by SIGPIPE would have no exit status of its own, so this says outright that it
    // left by itself.
    EXPECT_EQ(result.end_signal, 0);
  }
}

// ---- A PowerPC ELF, judged as the DOL vorlin-mkdisc makes of it

const std::string sample_dir = SAMPLE_DOL_DIR;

// Each sample ELF and the DOL the build converted it into: the two reports
// differ only in the lines that name the file.
TEST(VorlinBootElf, IsJudgedAsTheDolItBecomes) {
  // Counted because the loop passes over what it cannot use: an empty folder would otherwise make
  // the test succeed without comparing anything.
  std::size_t samples = 0;
  for (const auto& entry : std::filesystem::directory_iterator(sample_dir)) {
    if (entry.path().extension() != ".elf") continue;
    const std::string elf = entry.path().string();
    const std::string dol = std::filesystem::path(elf).replace_extension(".dol").string();
    // An ELF without its converted DOL beside it has nothing to be compared with.
    if (!std::filesystem::exists(dol)) continue;
    SCOPED_TRACE(elf);
    ++samples;
    const run_result of_dol = run_program({VORLIN_BOOT_PROGRAM, dol});
    const run_result of_elf = run_program({VORLIN_BOOT_PROGRAM, elf});
    // The DOL's report becomes the expected one once its first line is exchanged for the ELF's
    // two. The size in the second is that of the DOL file, so this also ties the conversion done
    // in memory to the length of the one on disk.
    std::string expected = of_dol.out;
    const std::string file_line = "DOL file   : " + dol + "\n";
    ASSERT_TRUE(expected.starts_with(file_line));
    expected.replace(0, file_line.size(),
                     "ELF file   : " + elf + "\nConverted  : to a DOL of " +
                         std::to_string(std::filesystem::file_size(dol)) + " bytes, as vorlin-mkdisc converts it\n");
    EXPECT_EQ(of_elf.out, expected);
    // Empty, so each sample must be one that can be judged.
    EXPECT_EQ(of_elf.err, "");
    EXPECT_EQ(of_elf.exit_status, of_dol.exit_status);

    // In the document just the file and the kind differ: the size of the converted DOL is told in
    // the text report and has no key here.
    std::string json = run_program({VORLIN_BOOT_PROGRAM, "--json", dol}).out;
    const std::string dol_head = "  \"file\": \"" + dol + "\",\n  \"kind\": \"dol\",\n";
    // Asserted first, because replace with the position of a text that is not there would throw
    // and hide what was wrong.
    ASSERT_NE(json.find(dol_head), std::string::npos);
    json.replace(json.find(dol_head), dol_head.size(), "  \"file\": \"" + elf + "\",\n  \"kind\": \"elf\",\n");
    EXPECT_EQ(run_program({VORLIN_BOOT_PROGRAM, "--json", elf}).out, json);
  }
  EXPECT_GE(samples, 10u);
}

// Changes a copy in memory; the sample on disk stays for the other tests. The edits in the table
// go up to byte 0x13, so the sample has to be longer than that.
std::vector<std::uint8_t> sample_elf_with(const std::function<void(std::vector<std::uint8_t>&)>& change) {
  std::vector<std::uint8_t> elf = read_file(sample_dir + "/sample.elf");
  change(elf);
  return elf;
}

class ElfRefusalTable : public testing::TestWithParam<output_case> {};

TEST_P(ElfRefusalTable, WholeOutputAndExitStatus) { run_and_expect(GetParam()); }

// The status that belongs to this is 2, unlike that of a DOL which cannot go on a disc: an ELF
// that is not converted gives no program to pass a verdict on.
std::function<std::string(const std::string&)> cannot_become_a_dol(const std::string& why) {
  return [why](const std::string& path) {
    return "Cannot judge: " + path + ": this ELF cannot become a DOL: " + why + ".\n";
  };
}

// Each edit breaks one field of the ELF header. Byte 4 is the class, where 2 means 64 bits, byte 5
// the byte order, where 1 means little-endian, and 0x13 the low byte of the big-endian machine
// number. A 32-bit header takes 52 bytes and one program header 32, so 60 bytes end within the
// table.
INSTANTIATE_TEST_SUITE_P(
    Cases, ElfRefusalTable,
    testing::Values(
        output_case{"magic_alone", {0x7F, 'E', 'L', 'F'}, cannot_become_a_dol("not an ELF file"), 2},
        output_case{"cut_short_in_its_program_headers",
                    sample_elf_with([](std::vector<std::uint8_t>& elf) { elf.resize(60); }),
                    cannot_become_a_dol("program header table lies outside the file"), 2},
        output_case{"sixty_four_bit", sample_elf_with([](std::vector<std::uint8_t>& elf) { elf[4] = 2; }),
                    cannot_become_a_dol("not a 32-bit ELF file"), 2},
        output_case{"little_endian", sample_elf_with([](std::vector<std::uint8_t>& elf) { elf[5] = 1; }),
                    cannot_become_a_dol("not a big-endian ELF file"), 2},
        output_case{"not_powerpc", sample_elf_with([](std::vector<std::uint8_t>& elf) { elf[0x13] = 3; }),
                    cannot_become_a_dol("not a PowerPC ELF file (machine 3)"), 2}),
    case_name);

// ---- An ISO image without a boot catalog, as xorriso writes one without -b

TEST(VorlinBoot, AnIsoWithoutABootCatalogIsToldWhatMakesADisc) {
  if (std::string(XORRISO_PATH).empty()) GTEST_SKIP() << "xorriso is not installed";
  temp_dir dir;
  std::filesystem::create_directory(dir.path("tree"));
  dir.write_file("tree/boot.dol", build_dol(base_dol()));
  const std::string image = dir.path("plain.iso");
  // Made without -b, so the image has no El Torito boot record; the DOL is on it as an ordinary
  // file.
  ASSERT_EQ(run_program({XORRISO_PATH, "-as", "mkisofs", "-quiet", "-R", "-o", image, dir.path("tree")}).exit_status,
            0);
  // Written once for three comparisons: the text report, standard error and the document. It ends
  // without a full stop, which the text adds.
  const std::string reason =
      image + " is an ISO image without an El Torito boot catalog, so it names no program to boot and vorlin -f "
              "cannot patch it: author it again with the DOL as a no-emulation boot image (xorriso -as mkisofs -b "
              "PROGRAM.dol -no-emul-boot, or genisoimage -b PROGRAM.dol -no-emul-boot), or make the disc with "
              "vorlin-mkdisc";
  const run_result text = run_program({VORLIN_BOOT_PROGRAM, image});
  EXPECT_EQ(text.out, "Cannot judge: " + reason + ".\n");
  EXPECT_EQ(text.err, "vorlin-boot: Cannot judge: " + reason + ".\n");
  EXPECT_EQ(text.exit_status, 2);
  const run_result json = run_program({VORLIN_BOOT_PROGRAM, "--json", image});
  // The kind is that of an image not yet patched, even though vorlin -f could not patch this one
  // as it is.
  EXPECT_EQ(json.out, cannot_judge_json(image, "unpatched image", reason));
  EXPECT_EQ(json.exit_status, 2);
  // The same tree with the DOL as its no-emulation boot image is one that
  // vorlin -f patches, as the advice says.
  const std::string bootable = dir.path("bootable.iso");
  // Differs from the first command by the boot options alone, which are those that the advice
  // names.
  ASSERT_EQ(run_program({XORRISO_PATH, "-as", "mkisofs", "-quiet", "-R", "-o", bootable, "-b", "boot.dol",
                         "-no-emul-boot", dir.path("tree")})
                .exit_status,
            0);
  EXPECT_EQ(run_program({VORLIN_BOOT_PROGRAM, bootable}).out,
            "Cannot judge: " + bootable + " is an ISO image that is not patched yet: vorlin -f patches it.\n");
}

// ---- The JSON document

std::string n(std::uint32_t value) { return std::to_string(value); }

// call and text are put in as finished JSON, so that a report made outside loader_main can pass
// null and the others a number. last leaves out the comma, which JSON does not allow behind the
// final element.
std::string report_entry(const char* routine, const std::string& call, const std::string& text, bool last = false) {
  return "    {\n"
         "      \"routine\": \"" + std::string(routine) + "\",\n"
         "      \"call\": " + call + ",\n"
         "      \"text\": " + text + "\n"
         "    }" + (last ? "\n" : ",\n");
}

// The text keeps the newline that the apploader printed, escaped as \n; the text report ends a
// line there instead.
std::string step_report(int call, int step) {
  return report_entry("loader_main", std::to_string(call), "\"step " + std::to_string(step) + "\\n\"");
}

// The call is counted from 1 and differs from the step as soon as step 4 has taken more than one
// call.
std::string read_entry(int call, int step, std::uint32_t disc, std::uint32_t length, std::uint32_t address,
                       bool last = false) {
  return "    {\n"
         "      \"call\": " + std::to_string(call) + ",\n"
         "      \"step\": " + std::to_string(step) + ",\n"
         "      \"disc_offset\": " + n(disc) + ",\n"
         "      \"length\": " + n(length) + ",\n"
         "      \"address\": " + n(address) + "\n"
         "    }" + (last ? "\n" : ",\n");
}

// number is the segment's place in the DOL header, where seven text segments come first: data
// segment 0 is number 7. The disc offset assumes a DOL at 0xA000. first_difference is fixed at
// null, so this serves segments that match or were not compared.
std::string segment_entry(const char* name, int number, std::uint32_t offset, std::uint32_t address,
                          std::uint32_t length, bool read, const char* matches, bool last) {
  return "      {\n"
         "        \"name\": \"" + std::string(name) + "\",\n"
         "        \"number\": " + std::to_string(number) + ",\n"
         "        \"offset\": " + n(offset) + ",\n"
         "        \"address\": " + n(address) + ",\n"
         "        \"length\": " + n(length) + ",\n"
         "        \"disc_offset\": " + n(0xA000 + offset) + ",\n"
         "        \"read\": " + (read ? "true" : "false") + ",\n"
         "        \"matches_disc\": " + matches + ",\n"
         "        \"first_difference\": null\n"
         "      }" + (last ? "\n" : ",\n");
}

// Stops inside the reports array, after step 4's first report, because that is as far as a run
// that boots and one that is refused agree. The caller adds the remaining entries and closes the
// array. The sector count is fixed at 4, for a DOL of one disc sector.
std::string json_start(const std::string& path, const char* verdict, int exit_status, const std::string& entry,
                       const std::string& stop_text) {
  return "{\n"
         "  \"file\": \"" + path + "\",\n"
         "  \"kind\": \"dol\",\n"
         "  \"verdict\": \"" + verdict + "\",\n"
         "  \"exit_status\": " + std::to_string(exit_status) + ",\n"
         "  \"entry_point\": " + entry + ",\n"
         "  \"stop_text\": " + stop_text + ",\n"
         "  \"reason\": null,\n"
         "  \"built_disc\": {\n"
         "    \"catalog_sector\": 19,\n"
         "    \"dol_sector\": 20,\n"
         "    \"sector_count\": 4\n"
         "  },\n"
         "  \"identity\": null,\n"
         "  \"apploader\": {\n"
         "    \"date\": \"2006/01/06\",\n"
         "    \"entry\": " + n(0x81200000) + ",\n"
         "    \"size\": " + n(0x20E0) + ",\n"
         "    \"trailer_size\": " + n(0x20000) + "\n"
         "  },\n"
         "  \"reports\": [\n" +
         report_entry("loader_init", "null", "\"\\\"El Torito\\\" apploader\\n\"") + step_report(1, 1) +
         step_report(2, 2) + step_report(3, 3) + step_report(4, 4);
}

// Leaves the array open as well. last is true for a run that ends after these three reads, so that
// no comma follows the third.
std::string first_json_reads(bool last = false) {
  const std::uint32_t buffer = sector_buffer_address();
  return "  \"reads\": [\n" + read_entry(1, 1, 0x8800, 0x60, buffer) + read_entry(2, 2, 0x9800, 0x800, buffer) +
         read_entry(3, 3, 0xA000, 0x100, buffer, last);
}

// The whole JSON document of a bare DOL of one text and one data segment
// (at 0xA100 and 0xA300 on the disc) that boots, with `warnings_json` as the
// warnings array.
std::string booting_json(const std::string& path, std::uint32_t text_address, std::uint32_t data_address,
                         const std::string& warnings_json) {
  // Nine calls of loader_main: steps 1 to 3 in calls 1 to 3, step 4 in calls 4 and 5, and from
  // then on the call is one ahead of the step. The ninth reports step 8 and asks for no read,
  // hence eight reads. The segments' sizes are those of the base DOL.
  const std::uint32_t buffer = sector_buffer_address();
  return json_start(path, "boots", 0, n(text_address), "null") + step_report(5, 4) + step_report(6, 5) +
         step_report(7, 6) + step_report(8, 7) + report_entry("loader_main", "9", "\"step 8\\n\"", true) +
         "  ],\n" + first_json_reads() + read_entry(4, 4, 0xA100, 0x200, text_address) +
         read_entry(5, 4, 0xA300, 0x40, data_address) + read_entry(6, 5, 0, 0x460, buffer) +
         read_entry(7, 6, 0x4540, 0x40, 0x817FFFC0) + read_entry(8, 7, 0x440, 0x2000, 0x817FDFC0, true) +
         "  ],\n"
         "  \"dol\": {\n"
         "    \"disc_offset\": " + n(0xA000) + ",\n"
         "    \"size\": " + n(0x800) + ",\n"
         "    \"entry_point\": " + n(text_address) + ",\n"
         "    \"segments\": [\n" +
         segment_entry("TS 00", 0, 0x100, text_address, 0x200, true, "true", false) +
         segment_entry("DS 00", 7, 0x300, data_address, 0x40, true, "true", true) +
         "    ],\n"
         "    \"bss\": null\n"
         "  },\n"
         "  \"faults\": [],\n"
         "  \"warnings\": " + warnings_json + "\n"
         "}\n";
}

// Given as an output_case although it is in no table, so that run_and_expect also checks standard
// error, the status and the file.
TEST(VorlinBootJson, AProgramThatBoots) {
  const output_case c{
      "boots", build_dol(base_dol()),
      [](const std::string& path) { return booting_json(path, 0x80003100, 0x80004000, "[]"); }, 0};
  run_and_expect(c, {"--json"});
}

TEST(VorlinBootJson, AProgramThatTheApploaderRefuses) {
  // The text segment is in order and data 0 lies above the apploader's start, so the refusal comes
  // from the second segment and still precedes the reading of the first.
  const output_case c{
      "stops", header_only(base_with([](dol_spec& s) { set_data0(s, 0x300, 0x81200020, 0x40); })),
      [](const std::string& path) {
        // The first entry_point is null, as the program was not started, while the one in the dol
        // object is what the header says. stop_text ends in the newline that the text report's
        // verdict takes off. matches_disc is null and not false, since nothing was compared.
        return json_start(path, "stops", 1, "null", "\"segment above 0x81200000\\n\"") +
               report_entry("loader_main", "4", "\"segment above 0x81200000\\n\"", true) + "  ],\n" +
               first_json_reads(true) + "  ],\n" +
               "  \"dol\": {\n"
               "    \"disc_offset\": " + n(0xA000) + ",\n"
               "    \"size\": " + n(0x800) + ",\n"
               "    \"entry_point\": " + n(0x80003100) + ",\n"
               "    \"segments\": [\n" +
               segment_entry("TS 00", 0, 0x100, 0x80003100, 0x200, false, "null", false) +
               segment_entry("DS 00", 7, 0x300, 0x81200020, 0x40, false, "null", true) +
               "    ],\n"
               "    \"bss\": null\n"
               "  },\n"
               "  \"faults\": [],\n"
               "  \"warnings\": []\n"
               "}\n";
      },
      1};
  run_and_expect(c, {"--json"});
}

// A file name with characters outside ASCII comes out as it is; one with a
// byte that is not UTF-8 gets that byte escaped.
TEST(VorlinBootJson, NonAsciiFileNames) {
  temp_dir dir;
  const struct {
    std::string name;
    std::string quoted;
  } cases[] = {
      {"caf\xC3\xA9.txt", "caf\xC3\xA9.txt"},
      {"\xE3\x83\x87\xE3\x82\xA3\xE3\x82\xB9\xE3\x82\xAF.txt", "\xE3\x83\x87\xE3\x82\xA3\xE3\x82\xB9\xE3\x82\xAF.txt"},
      {"caf\xE9.txt", "caf\\u00E9.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.quoted);
    const std::string path = dir.write_file(c.name, text_file());
    // Relies on the folder's own path needing no escapes, so that the name's are the only ones.
    const std::string quoted = dir.path(c.quoted);
    const run_result result = run_program({VORLIN_BOOT_PROGRAM, "--json", path});
    EXPECT_EQ(result.out,
              cannot_judge_json(quoted, "unknown", quoted + " is neither a patched disc image, a DOL file nor a PowerPC ELF executable"));
    EXPECT_EQ(result.exit_status, 2);
    // The text report gives the name byte for byte, also the one that is not UTF-8: a path is not
    // passed through the escaping that the apploader's texts get.
    const run_result text = run_program({VORLIN_BOOT_PROGRAM, path});
    EXPECT_EQ(text.out, "Cannot judge: " + path + " is neither a patched disc image, a DOL file nor a PowerPC ELF executable.\n");
  }
}

TEST(VorlinBootJson, AWiiProgramIsWarnedOf) {
  // The base document with other addresses and one entry in its warnings array; the verdict
  // remains "boots".
  const output_case c{"wii", build_dol(wii_dol()),
                      [](const std::string& path) {
                        return booting_json(path, 0x80004000, 0x80005000,
                                            "[\n    \"" + wii_warning + "\"\n  ]");
                      },
                      0};
  run_and_expect(c, {"--json"});
}

TEST(VorlinBootJson, AFileItCannotJudge) {
  temp_dir dir;
  // The quotes in the name must be escaped wherever the path appears, in the file's own key and
  // within the reason. The document is written out here in full, so it does not lean on
  // cannot_judge_json.
  const std::string path = dir.path("missing \"disc\".iso");
  const run_result result = run_program({VORLIN_BOOT_PROGRAM, "--json", path});
  const std::string quoted = dir.path("missing \\\"disc\\\".iso");
  EXPECT_EQ(result.out,
            "{\n"
            "  \"file\": \"" + quoted + "\",\n"
            "  \"kind\": \"unreadable\",\n"
            "  \"verdict\": \"cannot judge\",\n"
            "  \"exit_status\": 2,\n"
            "  \"entry_point\": null,\n"
            "  \"stop_text\": null,\n"
            "  \"reason\": \"unable to open " + quoted + ": No such file or directory\",\n"
            "  \"built_disc\": null,\n"
            "  \"identity\": null,\n"
            "  \"apploader\": null,\n"
            "  \"reports\": [],\n"
            "  \"reads\": [],\n"
            "  \"dol\": null,\n"
            "  \"faults\": [],\n"
            "  \"warnings\": []\n"
            "}\n");
  EXPECT_EQ(result.exit_status, 2);
}

// ---- A program that is no longer on the disc

// `file` with `count` zero bytes from `from` on.
std::vector<std::uint8_t> zeroed(std::vector<std::uint8_t> file, std::size_t from, std::size_t count) {
  // The stretch has to lie within the file: fill_n does not lengthen it. Callers give file
  // offsets, in which text 0 of the base DOL starts at 0x100.
  std::fill_n(file.begin() + static_cast<std::ptrdiff_t>(from), count, 0);
  return file;
}

// The base DOL's run up to its segment lines, as a bare DOL.
std::string base_dol_run(const std::string& path) {
  // Ends where warnings, faults or the Reads line begin, which is where the cases below differ
  // from one another.
  return bare_dol_start(path, "0004") + first_steps + base_dol_reads + last_steps + base_dol_lines;
}

// For the runs without a fault. Those with a zero entry instruction do not have this line,
// although their reads are the same.
const std::string all_reads_line = "Reads      : all 8 reads aligned to 32 bytes and inside main memory\n";
// Fault and reason are two sentences for one finding: the fault names the instruction, the reason
// tells what the console would do with it. The verdict uses the reason, and the document holds
// both.
const std::string zero_entry_fault =
    "the instruction at the entry point 80003100 is 00000000, which the processor cannot run";
const std::string zero_entry_reason =
    "it would start the program at 80003100 and stop at once, since the instruction there is 00000000, which the "
    "processor cannot run";
// The fault, the empty line and the verdict as the text report ends. Here the judge's own reason
// is the verdict, as the apploader has refused nothing.
const std::string zero_entry_end =
    "Fault      : " + zero_entry_fault + "\n\nThe console would stop: " + zero_entry_reason + "\n";
const std::string lost = ": the program's bytes there were probably lost";

// A text segment of 64 KiB at 0x80003100 and a data segment behind it.
dol_spec long_text_dol() {
  // Long enough to hold a run of 32 KiB of zeros with other bytes on either side.
  return laid_out_dol({text_segment(0, 0, 0x80003100, 0x10000), data_segment(0, 0, 0x80020000, 0x40)});
}

std::string long_text_run(const std::string& path) {
  // The segments end at 0x10140, in whole sectors 0x10800 bytes, which are 0x84 sectors of 512.
  // Data 0 follows the text at file offset 0x10100 and so at 0001A100 on the disc.
  return bare_dol_start(path, "0084") + first_steps +
         "Report     : step 4\n"
         "Read       : step 4  disc 0000A100  length 00010000  to 80003100\n"
         "Report     : step 4\n"
         "Read       : step 4  disc 0001A100  length 00000040  to 80020000\n" +
         last_steps +
         "\n"
         "DOL        : disc 0000A000  size 00010800  entry 80003100\n"
         "TS 00      : disc 0000A100  80003100 .. 80013100  bytes match the disc\n"
         "DS 00      : disc 0001A100  80020000 .. 80020040  bytes match the disc\n";
}

// The DOL is zeroed before it goes on the disc, so memory and disc agree and the segments are told
// as matching. What gives such a program away is its content and not the comparison.
class ZeroedProgramTable : public testing::TestWithParam<output_case> {};

TEST_P(ZeroedProgramTable, WholeOutputAndExitStatus) { run_and_expect(GetParam()); }

// Cases in pairs around each rule: the entry word itself and the words beside it, a text segment
// of zeros and a short data segment of zeros, a run of 32,768 zero bytes and one of 32,767.
INSTANTIATE_TEST_SUITE_P(
    Cases, ZeroedProgramTable,
    testing::Values(
        // The word 0 is no instruction: the program is started and stops.
        output_case{"entry_instruction_zero", zeroed(build_dol(base_dol()), 0x100, 4),
                    [](const std::string& path) { return base_dol_run(path) + zero_entry_end; }, 1},
        output_case{"text_segment_of_zeros", zeroed(build_dol(base_dol()), 0x100, 0x200),
                    [](const std::string& path) {
                      // Both findings are told: the warning for the segment as a whole and the
                      // fault for its first word, which is also the entry point.
                      return base_dol_run(path) + "Warning    : TS 00 holds only zero bytes, 80003100 .. 80003300" +
                             lost + "\n" + zero_entry_end;
                    },
                    1},
        // Only the word at the entry point counts, not the ones around it.
        output_case{"zeros_next_to_the_entry_instruction", zeroed(zeroed(build_dol(base_dol()), 0xFC, 4), 0x104, 4),
                    [](const std::string& path) {
                      // Offset 0xFC is the last word of the header and 0x104 the second
                      // instruction of the text. The entry word at 0x100 stays between them.
                      return base_dol_run(path) + all_reads_line +
                             "\nThe console would start this program at 80003100.\n";
                    },
                    0},
        // Real programs have short data segments of zeros: one is not warned
        // of (for a long one, see the wit round trip below).
        output_case{"short_data_segment_of_zeros_on_a_patched_image",
                    patched_image(build_dol(base_dol()), [](auto& image) { std::fill_n(image.begin() + 0xA300, 0x40, 0); }),
                    [](const std::string& path) {
                      // The zeros are put straight on the image, where data 0 lies at 0xA300. The
                      // warning about the FST is there as on other patched images and has nothing
                      // to do with them.
                      return image_start(path) + first_steps + base_dol_reads + last_steps + base_dol_lines +
                             catalog_left_out_line + all_reads_line +
                             "\nThe console would start this program at 80003100.\n";
                    },
                    0},
        output_case{"zero_run_of_32_kib_in_code", zeroed(build_dol(long_text_dol()), 0x4100, 0x8000),
                    [](const std::string& path) {
                      // File offset 0x4100 is 0x4000 into text 0, so the zeros begin at 80007100
                      // and end 0x8000 later at 8000F100. The entry word is untouched and the
                      // program starts: this is a warning, and the status is 0.
                      return long_text_run(path) +
                             "Warning    : TS 00 holds 32768 zero bytes in a row, 80007100 .. 8000F100: code has no "
                             "gap of zeros that long, so the program's bytes there were probably lost\n" +
                             all_reads_line + "\nThe console would start this program at 80003100.\n";
                    },
                    0},
        output_case{"zero_run_one_byte_short", zeroed(build_dol(long_text_dol()), 0x4100, 0x7FFF),
                    [](const std::string& path) {
                      // One byte less is below the limit. This holds as long as the byte behind
                      // the shortened run is not itself zero.
                      return long_text_run(path) + all_reads_line +
                             "\nThe console would start this program at 80003100.\n";
                    },
                    0}),
    case_name);

// wit's CISO keeps only the blocks that the disc header and the FST name:
// of a disc of vorlin -f whose data segment lies 2 MiB into its DOL, it
// gives back the text segment and zeros for the data, 215,616 bytes of
// them. The report is the first disc's with one more warning.
TEST(VorlinBoot, ADataSegmentLostThroughWitsCisoIsWarnedOf) {
  // Needs both tools, one to author the disc and one to send it through a CISO file and back.
  if (std::string(XORRISO_PATH).empty() || std::string(WIT_PATH).empty())
    GTEST_SKIP() << "xorriso or wit is not installed";
  temp_dir dir;
  std::filesystem::create_directory(dir.path("disc"));
  // Data 0 is far behind the text so that it falls into other blocks of the CISO than the start of
  // the disc does. 215,616 is 0x34A40, hence the end 80334A40 in the warning.
  dir.write_file("disc/boot.dol", build_dol(dol_of({text_segment(0, 0x100, 0x80003100, 0x2000),
                                                    data_segment(0, 0x200000, 0x80300000, 215616)})));
  const std::string image = dir.path("disc.iso");
  ASSERT_EQ(run_program({XORRISO_PATH, "-as", "mkisofs", "-quiet", "-o", image, "-b", "boot.dol", "-no-emul-boot",
                         dir.path("disc")})
                .exit_status,
            0);
  patch_options options;
  // Enough for a DOL of more than 2 MiB, which the 1 MiB of the other tests could not hold.
  options.disc_size = 16 * 1024 * 1024;
  ASSERT_EQ(run_patch_job(image, options).result, 1);
  const std::string ciso = dir.path("disc.ciso");
  const std::string back = dir.path("back.iso");
  ASSERT_EQ(run_program({WIT_PATH, "copy", "--quiet", image, ciso, "--ciso"}).exit_status, 0);
  ASSERT_EQ(run_program({WIT_PATH, "copy", "--quiet", ciso, back, "--iso"}).exit_status, 0);

  const run_result before = run_program({VORLIN_BOOT_PROGRAM, image});
  // Should the first disc fail to boot, the comparison would say nothing about the loss, so the
  // test stops and shows the report.
  ASSERT_EQ(before.exit_status, 0) << before.out;
  std::string expected = before.out;
  // The path stands once in the report, in its first line; the rest must be the same for the disc
  // that came back.
  expected.replace(expected.find(image), image.size(), back);
  const std::string zeros =
      "Warning    : DS 00 holds only zero bytes, 80300000 .. 80334A40: the program's bytes there were probably "
      "lost\n";
  // Warnings about the segments come before the one about the FST, so the new line is put directly
  // in front of it.
  expected.insert(expected.find("Warning    : the disc's FST"), zeros);
  const run_result after = run_program({VORLIN_BOOT_PROGRAM, back});
  EXPECT_EQ(after.out, expected);
  EXPECT_EQ(after.exit_status, 0);
}

// `document` with each line that starts with a key's text replaced.
std::string with_lines(std::string document, const std::vector<std::pair<std::string, std::string>>& lines) {
  // Replaces from the first place where the key's text is found to the end of that line and leaves
  // the newline. A key that is not there throws, so that a misspelt one cannot pass as a line
  // without change. The replacement may hold several lines.
  for (const auto& [from, to] : lines) {
    const std::size_t at = document.find(from);
    if (at == std::string::npos) throw std::runtime_error("no line " + from);
    document.replace(at, document.find('\n', at) - at, to);
  }
  return document;
}

TEST(VorlinBootJson, AZeroEntryInstructionAndASegmentOfZeros) {
  const output_case c{
      "zero entry", zeroed(build_dol(base_dol()), 0x100, 0x200),
      [](const std::string& path) {
        // The program was started, so entry_point keeps its number and stop_text stays null; the
        // verdict, the status, the reason and the faults are what the zero instruction changes.
        return with_lines(booting_json(path, 0x80003100, 0x80004000,
                                       "[\n    \"TS 00 holds only zero bytes, 80003100 .. 80003300" + lost + "\"\n  ]"),
                          {{"  \"verdict\"", "  \"verdict\": \"stops\","},
                           {"  \"exit_status\"", "  \"exit_status\": 1,"},
                           {"  \"reason\"", "  \"reason\": \"" + zero_entry_reason + "\","},
                           {"  \"faults\"", "  \"faults\": [\n    \"" + zero_entry_fault + "\"\n  ],"}});
      },
      1};
  run_and_expect(c, {"--json"});
}

// ---- A damaged apploader header

// The boot ROM reads the header's entry and size, but not its date: a disc
// with the console's magic word in its disc header is judged whatever the
// header holds, and one without it by its apploader header.
std::string apploader_line_of(const char* date, const char* entry, const char* size) {
  // Takes the values as they must be printed, so that a case can state a date with an escaped byte
  // in it.
  return std::string("Apploader  : ") + date + "  entry " + entry + "  size " + size + "\n";
}

const std::string identity_line =
    "Identity   : GBLPQV  region NTSC-U (country code 1)  title \"GAMECUBE \"EL TORITO\" BOOTLOADER\"\n";

std::function<std::string(const std::string&)> damaged_and_boots(std::string apploader, bool with_identity = true) {
  // For damage that the boot ROM does not mind: the run and the verdict are those of an untouched
  // image, and the Apploader line alone shows what was changed, if it shows at all.
  return [=](const std::string& path) {
    return "Disc       : " + path + "\n" + (with_identity ? identity_line : "") + apploader + first_steps +
           base_dol_reads + last_steps + base_dol_lines + catalog_left_out_line + all_reads_line +
           "\nThe console would start this program at 80003100.\n";
  };
}

std::function<std::string(const std::string&)> damaged_and_stops(std::string apploader, std::string why) {
  return [=](const std::string& path) {
    // The header is refused before the apploader runs, so the report goes from the Apploader line
    // straight to the verdict: no transcript, no DOL part and no Reads line.
    return "Disc       : " + path + "\n" + identity_line + apploader + "\nThe console would stop: " + why + "\n";
  };
}

output_case damaged(const char* name, std::size_t offset, std::uint8_t byte,
                    std::function<std::string(const std::string&)> expected, int exit_status) {
  // One byte is changed, and the captures are copied. The edit runs on the finished image, so the
  // offsets are places on the disc.
  return output_case{name, patched_image(build_dol(base_dol()), [=](auto& image) { image[offset] = byte; }),
                     std::move(expected), exit_status};
}

class DamagedHeaderTable : public testing::TestWithParam<output_case> {};

TEST_P(DamagedHeaderTable, WholeOutputAndExitStatus) { run_and_expect(GetParam()); }

// The date takes ten bytes from 0x2440 on, so a zero at 0x2444 leaves "2006", and 0x244F lies
// behind it. Entry and size are big-endian: at 0x2450 the byte 01 makes 01200000 of 81200000, and
// at 0x2454 it makes 010020E0 of 000020E0. Trailer size and reserved bytes appear nowhere in the
// text report.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedHeaderTable,
    testing::Values(
        damaged("date_first_digit", 0x2440, 'X', damaged_and_boots(apploader_line_of("X006/01/06", "81200000", "000020E0")), 0),
        damaged("date_slash", 0x2444, '-', damaged_and_boots(apploader_line_of("2006-01/06", "81200000", "000020E0")), 0),
        damaged("date_cut_by_a_zero", 0x2444, 0, damaged_and_boots(apploader_line_of("2006", "81200000", "000020E0")), 0),
        damaged("date_not_ascii", 0x2449, 0xC7, damaged_and_boots(apploader_line_of("2006/01/0\\xC7", "81200000", "000020E0")), 0),
        damaged("date_padding", 0x244F, 0xFF, damaged_and_boots(apploader_line), 0),
        damaged("entry_outside_the_apploader", 0x2450, 0x01,
                damaged_and_stops(apploader_line_of("2006/01/06", "01200000", "000020E0"),
                                  "the apploader entry 0x01200000 lies outside the loaded apploader"),
                1),
        damaged("size_too_large", 0x2454, 0x01,
                damaged_and_stops(apploader_line_of("2006/01/06", "81200000", "010020E0"),
                                  "the apploader size 0x010020E0 does not fit in memory at 0x81200000"),
                1),
        damaged("trailer_size", 0x2459, 0x03, damaged_and_boots(apploader_line), 0),
        damaged("reserved", 0x245C, 0xFF, damaged_and_boots(apploader_line), 0),
        // Without the magic word the disc names no identity, but its
        // apploader header still makes it a disc.
        damaged("disc_magic", 0x1C, 0x00, damaged_and_boots(apploader_line, false), 0)),
    case_name);

// The magic word's place in a DOL is data segment 0's offset: a DOL long
// enough to hold an apploader header that has the word there stays a DOL.
TEST(VorlinBoot, ADolWithTheMagicWordWhereADiscHeaderHasItIsADol) {
  temp_dir dir;
  // 0x100 of header and 0x2400 of text make 0x2500 bytes, more than the 0x2460 at which an
  // apploader header on a disc would end. So the file's length alone cannot rule out a disc.
  std::vector<std::uint8_t> dol = build_dol(laid_out_dol({text_segment(0, 0, 0x80003100, 0x2400)}));
  // Seven text offsets of four bytes come first in a DOL header, which puts data 0's at 0x1C. The
  // segment has no length here, so its offset does not matter to the program.
  store_be32(&dol[0x1C], 0xC2339F3D);
  // Calls the judge directly, as the kind is all that is in question and no report has to be
  // compared.
  const judgement j = judge_file(dir.write_file("magic.dol", dol));
  EXPECT_EQ(j.kind, input_kind::bare_dol);
}

// ---- The verdict on its own

// verdict_text is the paragraph that the text report ends with, for a file
// that is run and for one that never is; a caller that tells only the
// verdict gets the report's own words.
TEST(VerdictText, IsTheReportsLastParagraph) {
  temp_dir dir;
  // One file for each way in which verdict_text ends: a start, a stop in a run, a stop without a
  // run, and a file that cannot be judged.
  const struct {
    const char* name;
    std::string path;
    std::string verdict;
  } cases[] = {
      {"a disc that boots", dir.write_file("boots.iso", patched_image(build_dol(base_dol()))),
       "The console would start this program at 80003100.\n"},
      {"a DOL the apploader refuses",
       dir.write_file("refused.dol", build_dol(base_with([](dol_spec& s) { s.entry_point = 0x80004000; }))),
       "The console would stop: entry point out of text segment\n"},
      {"a DOL too large for the catalog",
       dir.write_file("large.dol", header_only(dol_of({text_segment(0, 0x100, 0x80003100, 0x1FFFF00)}))),
       "This DOL cannot go on a disc: it needs more 512-byte sectors than a boot catalog entry holds, so "
       "vorlin -f refuses it.\n"},
      {"a file that is missing", dir.path("missing.iso"),
       "Cannot judge: unable to open " + dir.path("missing.iso") + ": No such file or directory.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Judged once and told twice, so that the verdict and the report come from the same judgement.
    const judgement j = judge_file(c.path);
    const std::string verdict = verdict_text(j);
    EXPECT_EQ(verdict, c.verdict);
    // The whole report, or what follows its last empty line.
    const std::string report = report_text(j);
    // The last empty line and not the first, as one may stand above the DOL part too. The report
    // on a file that cannot be judged has none and is the verdict as a whole.
    const std::size_t gap = report.rfind("\n\n");
    EXPECT_EQ(gap == std::string::npos ? report : report.substr(gap + 2), verdict);
  }
}

// ---- A file that fails while it is read

#ifndef _WIN32
// vorlin-boot under strace with these options.
run_result run_traced(std::vector<std::string> strace_options, const std::string& path) {
  // -qq keeps strace's own messages out, so that a trace has one line for each call and the
  // program's output stays its own.
  std::vector<std::string> argv{STRACE_PROGRAM, "-qq"};
  argv.insert(argv.end(), strace_options.begin(), strace_options.end());
  argv.insert(argv.end(), {VORLIN_BOOT_PROGRAM, path});
  // strace works through ptrace, under which LeakSanitizer cannot run; a build with the sanitizer
  // would otherwise fail for that reason.
  child_setup traced;
  traced.environment.push_back(without_leak_checks());
  return run_program(argv, traced);
}

// How many calls of `call` judging `path` makes on it.
int calls_on(const std::string& call, const std::string& path) {
  // Written beside the image and removed after counting. With -P strace records just the calls
  // that touch this path, so the program's other files do not count.
  const std::string trace = path + ".trace";
  const run_result run = run_traced({"-o", trace, "-P", path, "-e", "trace=" + call}, path);
  // An image that is judged without trouble is the measure; the count of a run that broke off
  // early would be too small.
  EXPECT_EQ(run.exit_status, 0) << run.out;
  const std::vector<std::uint8_t> text = read_file(trace);
  std::filesystem::remove(trace);
  // One line for one call, so the newlines are the number of calls.
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// A read or seek of an image that fails, at its start, in the run or in
// the checks after it, says nothing of the console: the file cannot be
// judged, with the system's reason.
TEST(ReadFailure, AnImageThatFailsToBeReadCannotBeJudged) {
  temp_dir dir;
  const std::string path = dir.write_file("boots.iso", patched_image(build_dol(base_dol())));
  for (const std::string call : {"read", "lseek"}) {
    // Counted anew for each kind of call, since the number depends on how the program happens to
    // read the file.
    const int count = calls_on(call, path);
    // With more than four calls the first, the middle and the last are three different ones, so
    // that the start, the run and the checks behind it have their turn.
    ASSERT_GT(count, 4) << call;
    // strace lets the chosen call fail with EIO and passes the others through, so the error comes
    // once and must still be noticed at the end.
    for (const int when : {1, count / 2, count}) {
      SCOPED_TRACE(call + " " + std::to_string(when) + " of " + std::to_string(count));
      const run_result run = run_traced(
          {"-o", "/dev/null", "-P", path, "-e", "inject=" + call + ":error=EIO:when=" + std::to_string(when)}, path);
      // The sentence must be the whole output. Nothing of the report may come out beforehand, even
      // when it is the last call that fails and the run itself is already over.
      EXPECT_EQ(run.out, "Cannot judge: unable to read " + path + ": Input/output error.\n");
      EXPECT_EQ(run.exit_status, 2);
    }
  }
}
#endif

}  // namespace
}  // namespace vorlin::test
