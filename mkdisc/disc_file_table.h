#pragma once
// The FST of a disc that vorlin-mkdisc makes, from its ISO 9660 volume as
// written: every file and folder of the tree at the bytes ISO 9660 gives it,
// the banner opening.bnr in the boot area, and a folder whose files cover
// the volume's own structures, so that the console's disc tools, which copy
// or scrub a disc by its FST, keep the disc whole for PCs and for the boot.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "disc/iso9660_volume.h"

namespace vorlin {

// The folder at the FST's root that holds the volume's structures.
inline constexpr std::string_view structures_folder_name = "iso9660-structures";

struct disc_file_table {
  std::vector<std::uint8_t> fst;
  std::uint32_t dol_offset = 0;
  std::size_t files = 0;    // file entries, opening.bnr and the structures included
  std::size_t folders = 0;  // directory entries other than the root
};

// How the console's disc tools read the FST's names: as Windows-1252 on a
// disc of the American or European region, as Shift-JIS on a Japanese one.
enum class fst_names { western, japanese };

// The name that the FST holds for a Rock Ridge name (UTF-8, as PCs write
// it): on a western disc, a name whose every character is one of Latin-1's
// (U+00A0 to U+00FF beside ASCII) in Latin-1, which Windows-1252 reads the
// same; any other name byte for byte as it is.
std::string fst_name_for(const std::string& rock_ridge_name, fst_names names);

// `dol_name` is the DOL's name at the volume's root. Empty text on success;
// otherwise why the disc can have no such FST.
std::string build_disc_file_table(const iso_volume& volume, const std::string& dol_name, fst_names names,
                                  disc_file_table& out);

}  // namespace vorlin
