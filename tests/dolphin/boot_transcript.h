#pragma once
// What the Dolphin end-to-end tests share: a disc image booted by
// scripts/boot-in-dolphin.sh and its transcript (the apploader's report
// lines, the reads Dolphin performed for it, the program's UART line or the
// rumble line, and the verdict); the transcript that the disc's layout calls
// for, read from the image; and the emulated boot ROM and vorlin-boot judging
// the same image, which must have made the same reads.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorlin::test {

inline constexpr const char* booted_verdict = "booted: the program's line is in Dolphin's log";

// Where the script finds Dolphin: on the PATH, or in /usr/games, where
// Debian puts it; empty when it is not installed.
std::string dolphin_path();
// Why a Dolphin case cannot run here, or nothing when it can.
std::string dolphin_missing();

// ---- Discs

enum class iso_tool { xorriso, genisoimage };

// Where the tool is installed; empty when it is not.
std::string iso_tool_path(iso_tool tool);

// Makes the folder `root` into the El Torito image `iso`, whose
// no-emulation boot image is `boot_image` (a path inside `root`).
void author_el_torito(iso_tool tool, const std::string& root, const std::string& boot_image,
                      const std::string& iso);

// Patches the image with vorlin -f. The image is first made sparse up to
// 64 KiB short of the console disc size: the disc Dolphin reads is the same,
// but the padding that vorlin then allocates is 64 KiB instead of 1.36 GiB,
// so that parallel cases fit a small disk.
void patch(const std::string& iso);

std::vector<std::uint8_t> read_at(const std::string& path, std::uint64_t offset, std::size_t count);
void write_at(const std::string& path, std::uint64_t offset, const std::vector<std::uint8_t>& bytes);

inline constexpr std::uint32_t boot_record_offset = 0x8800;

// Where an image's El Torito structures put the catalog and the DOL, and its
// disc header the FST.
struct disc_layout {
  std::uint32_t catalog_offset = 0;
  std::uint32_t dol_offset = 0;
  std::vector<std::uint8_t> dol_header;
  std::uint32_t fst_offset = 0;
  std::uint32_t fst_size = 0;
};

disc_layout layout_of(const std::string& iso);

struct transcript {
  std::vector<std::string> lines;  // everything before the verdict
  std::string verdict;             // without the time it took
  int exit_status = -1;
};

// With a screenshot path, the script keeps the best picture it saw there.
transcript boot_in_dolphin(const std::string& image, const std::string& screenshot = "");

// The address of the apploader's sector buffer, as Dolphin logged it for the
// first read; 0 when there is no such read.
std::uint32_t sector_buffer_of(const transcript& boot);

// The transcript of a whole load, step by step, as the disc's layout calls
// for it, ending in the program's lines ("program: " and each of
// `program_lines`); `stop_after` cuts it after that step's report line and
// adds the failure text and the rumble line instead.
std::vector<std::string> expected_load(const disc_layout& layout, std::uint32_t sector_buffer,
                           std::optional<int> stop_after, const std::string& failure_text,
                           const std::vector<std::string>& program_lines);

// Dolphin's reads and ending against the emulated boot ROM's, and its report
// lines, reads and verdict against vorlin-boot's, where they are built.
// vorlin-boot's exit status is its own verdict: 1 also where the program
// starts but not as it lies on the disc, so the caller says which it expects.
void expect_emulator_agrees(const std::string& image, const transcript& boot, int vorlin_boot_status);

}  // namespace vorlin::test
