#pragma once
// The files' bytes of an image whose structures libisofs has written with
// stand-in streams (input_stream.h): each file is copied to the place that
// the tree read back from the image gives it, in the order of the disc, with
// the zeros that fill its last sector. A file of a MiB and more is read in
// blocks of a MiB; a smaller one is read a sector at a time, as
// libisofs reads it, and gathered with its neighbours into blocks of a MiB.
// Either way its bytes are read into one buffer and written from it, with a
// few calls for every MiB, where libisofs's own way copies them four times
// and hands them from one thread to another, with calls for every sector.

#include <cstdint>
#include <string>
#include <vector>

#include "disc/iso9660_volume.h"
#include "mkdisc/author_iso.h"
#include "mkdisc/input_stream.h"

namespace vorlin {

// The bytes of one file at their place on the disc.
struct file_body {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  const scanned_input* file = nullptr;  // nullptr: the DOL, from memory
};

struct body_plan {
  std::uint64_t start = 0;                        // where the first body lies
  std::vector<file_body> bodies;                  // in the order of the disc, hard links once
  std::vector<const scanned_input*> empty_files;  // no bytes to copy, but checked all the same
};

// The places of the content's files in the tree read back from its image.
// False when the tree does not hold them as they were given, or when their
// bytes and the zeros after each do not fill the image's end, up to
// `image_end`, one behind the other from a place at or behind `data_start`
// (what lies between, the boot catalog, is libisofs's to write): such an
// image is left to libisofs.
bool plan_bodies(const iso_volume& tree, const iso_content& content, std::uint64_t data_start,
                 std::uint64_t image_end, body_plan& out);

// Copies every body of the plan into `fd` and checks the empty files,
// reporting the image's end reached to `progress`. Empty text on success or
// on a fault of a file (logged in `faults`, and the copy stopped); "cannot
// write the disc: REASON" when a write fails.
std::string copy_bodies(const body_plan& plan, const std::vector<std::uint8_t>& dol, int fd,
                        std::uint64_t image_end, const iso_progress& progress, copy_fault_log& faults);

}  // namespace vorlin
