#pragma once
// Writes the ISO 9660 image of a disc with libisofs: Joliet and Rock Ridge,
// so that a PC reads every file under its own name; the DOL as a file at the
// root; an El Torito catalog whose one no-emulation entry names the DOL with
// the given count of 512-byte sectors (and no boot information table, which
// would overwrite part of the DOL). The system area is left zero: the boot
// area goes over it afterwards.
//
// The image depends on nothing but its content: every time is an input's
// (disc_times.h), owners and permissions are those of a disc made for
// others, and folders are written in the order of their names.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "mkdisc/disc_times.h"
#include "mkdisc/input_scan.h"

namespace vorlin {

// How the files' bytes reach the image. Both ways give the same image, byte
// for byte.
enum class body_copy {
  // libisofs writes the volume's structures, and the files are then copied
  // to the places that the written tree gives them (copy_bodies.h); an image
  // that is not laid out so, or a file open only for writing, from which the
  // tree cannot be read back, is written the plain way instead.
  after_structures,
  // libisofs reads every file itself, a sector at a time, and writes every
  // byte of the image: the plain way, kept to compare the other with.
  through_libisofs,
};

struct iso_content {
  std::string volume_id;
  std::string dol_name;
  std::vector<std::uint8_t> dol;
  std::int64_t dol_time = 0;  // the program file's own modification time
  std::uint16_t catalog_count = 0;
  // Each FILE or DIR as scanned, put at the root under its own name.
  std::vector<scanned_input> inputs;
  // The console's drive reads no further: a larger image is refused before
  // anything is written.
  std::uint64_t largest_size = 0;
  disc_times times;
  body_copy bodies = body_copy::after_structures;
};

// Called now and then while the image is written.
using iso_progress = std::function<void(std::uint64_t written, std::uint64_t total)>;

// Writes the image from the start of the open file `fd`. Empty text on
// success, otherwise the one message that says what went wrong; a file that
// could not be copied as it was scanned is named there, and the image is
// then not finished. `written_by`, when given, is set to the way the files'
// bytes were copied.
std::string write_iso(const iso_content& content, int fd, const iso_progress& progress,
                      body_copy* written_by = nullptr);

}  // namespace vorlin
