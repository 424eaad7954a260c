#pragma once
// Shared by the patch job's tests: running the job in-process with its
// output captured, the texts every run of the default fixture prints, and a
// look at the bytes of an image file without reading all of a large one.

#include <cstdint>
#include <string>
#include <vector>

#include "iso/patch_iso.h"
#include "tests/support/capture_output.h"
#include "tests/support/iso_builder.h"

namespace vorlin::test {

using job_run = captured_run;

// Runs patch_iso with `out` a temporary file and gives back everything written.
job_run run_patch_job(const std::string& path, const patch_options& options = {});

// An image from build_el_torito_iso with a small well-formed DOL at sector 20
// (3840 bytes of segments: 4096 in all).
iso_spec default_iso_spec();
std::vector<std::uint8_t> default_image();

// An El Torito image of `dol` (build_el_torito_iso's defaults for the rest),
// patched in place by the real patcher and padded to 1 MiB: the disc that
// vorlin -f makes of it. Throws when the patcher refuses the image.
std::vector<std::uint8_t> patched_image_of(const std::vector<std::uint8_t>& dol);

// The "DOL Size" and "DOL Sectors" lines with the empty line behind them.
std::string dol_lines(std::uint64_t size, std::uint64_t rounded, std::uint64_t count);

// Expected texts. Inline, so that they are ready before the tables of cases
// that use them. First what a run on the default fixture prints up to and
// including the "RBA" line; then "Updating ISO ..." to the web address line;
// then both with the default fixture's DOL lines in front.
inline const std::string default_information =
    "Boot Record Information\n"
    "CD ID      : CD001\n"
    "System ID  : EL TORITO SPECIFICATION\n"
    "Version    : 1\n"
    "Catalog at : 0x9800\n"
    "\n"
    "Boot Catalog Information\n"
    "Header ID  : 1\n"
    "Platform ID: Intel 80x86\n"
    "Maker      : MARROWBY TEST\n"
    "Checksum   : 0x69C1\n"
    "Key        : 0x55AA\n"
    "Bootable   : Yes\n"
    "Boot media : No Emulation\n"
    "Sectors    : 0x0004\n"
    "Segment    : 0x0000\n"
    "RBA        : 0x00000014\n";

inline const std::string success_lines =
    "Updating ISO for Nintendo GameCube.\n"
    "GC Bootable image created successfully.\n"
    "\n"
    "Boot header image and apploader by marrowby\n"
    "http://marrowby.example\n";

inline const std::string default_patch_lines = dol_lines(0x1000, 0x1000, 8) + success_lines;

// Bytes [offset, offset + count) of a file.
std::vector<std::uint8_t> read_range(const std::string& path, std::int64_t offset,
                                     std::size_t count);
std::int64_t file_size(const std::string& path);
// Extends or cuts a file to `size` without writing (a sparse hole when growing).
void set_file_size(const std::string& path, std::int64_t size);
// Writes bytes at an offset of an existing file.
void write_range(const std::string& path, std::int64_t offset, const std::vector<std::uint8_t>& bytes);

std::uint16_t sector_count_at(const std::string& path, std::int64_t catalog_offset);

}  // namespace vorlin::test
