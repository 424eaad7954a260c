/*
 * Turns the tree of an ISO 9660 volume into the bytes of an FST. The volume's nodes are copied
 * recursively into fst_node values, with names converted for the disc's region, and the root is
 * then given two entries that are not part of that tree: the banner and the folder of structures.
 * Sorting and encoding come last, once the tree is complete. A problem comes back as text and ends
 * the work at once, so `out` may be partly filled when the text is not empty.
 */
#include "mkdisc/disc_file_table.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "disc/boot_layout.h"
#include "disc/console_disc.h"
#include "disc/console_fst.h"
#include "disc/el_torito.h"

namespace vorlin {

namespace {

const char* structure_name(iso_structure kind) {
  switch (kind) {
    case iso_structure::volume_descriptors: return "volume-descriptors";
    case iso_structure::boot_catalog: return "boot-catalog";
    case iso_structure::path_tables: return "path-tables";
    case iso_structure::directories: return "directories";
    case iso_structure::other: return "other-sectors";
  }
  // Reached only by a value that no case names.
  return "other-sectors";
}

// Changes only A to Z, whatever the locale, so bytes from 0x80 up keep their values.
std::string lower_ascii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// Each folder's entries by name, without regard to the case of ASCII letters,
// as the console's name lookups compare them; names equal that way by their bytes.
bool comes_before(const fst_node& a, const fst_node& b) {
  const std::string la = lower_ascii(a.name);
  const std::string lb = lower_ascii(b.name);
  // The second comparison gives names such as "README" and "readme" a fixed order (the capital
  // first, 0x52 before 0x72); std::sort alone promises none for entries that compare equal.
  return la != lb ? la < lb : a.name < b.name;
}

void sort_folders(fst_node& node) {
  std::sort(node.children.begin(), node.children.end(), comes_before);
  for (fst_node& child : node.children)
    if (child.is_directory) sort_folders(child);
}

// Copies one node and, for a folder, all below it; the first problem ends the whole walk. `path`
// serves the messages only and is built from the volume's names, not the converted ones.
std::string fst_node_of(const iso_node& from, fst_node& to, const std::string& path, fst_names names) {
  to.name = fst_name_for(from.name, names);
  to.is_directory = from.is_directory;
  if (!from.is_directory) {
    // The end of the file has to fit as well as its start, which also keeps the cast below exact:
    // a file at 0xFFFFF800 may be 0x7FF bytes long, but not 0x800.
    if (from.offset + from.length > 0xFFFFFFFFull)
      return path + ": lies past the 4 GiB that an FST entry reaches";
    to.offset = static_cast<std::uint32_t>(from.offset);
    to.length = from.length;
    return {};
  }
  for (const iso_node& child : from.children) {
    fst_node node;
    if (std::string problem = fst_node_of(child, node, path + "/" + child.name, names); !problem.empty())
      return problem;
    to.children.push_back(std::move(node));
  }
  return {};
}

// One file for each run of sectors; a kind with several runs names each by
// its first sector, so that the names sort in the disc's order.
fst_node structures_folder(const std::vector<sector_run>& runs) {
  std::map<iso_structure, int> runs_of_kind;
  // Counted in a pass of its own, since the first run of a kind must already know whether others
  // follow.
  for (const sector_run& run : runs) ++runs_of_kind[run.kind];
  fst_node folder;
  folder.name = std::string(structures_folder_name);
  folder.is_directory = true;
  for (const sector_run& run : runs) {
    fst_node file;
    file.name = structure_name(run.kind);
    if (runs_of_kind[run.kind] > 1) {
      char sector[16];
      // Padding with zeros makes text order follow sector order: of two path-table runs, the one
      // at sector 20 becomes "path-tables-000020". The dash, at most ten digits and the final zero
      // fit in the 16 bytes.
      std::snprintf(sector, sizeof sector, "-%06u", static_cast<unsigned>(run.first));
      file.name += sector;
    }
    file.offset = static_cast<std::uint32_t>(sector_offset(run.first));
    file.length = static_cast<std::uint32_t>(std::uint64_t{run.count} * iso_sector_size);
    folder.children.push_back(std::move(file));
  }
  return folder;
}

// Counts what lies below the node, not the node itself. Folders are entered whichever kind is
// being counted.
std::size_t count_of(const fst_node& node, bool directories) {
  std::size_t count = 0;
  for (const fst_node& child : node.children) {
    if (child.is_directory == directories) ++count;
    if (child.is_directory) count += count_of(child, directories);
  }
  return count;
}

}  // namespace

// The conversion is all or nothing: at the first character outside the range, the half-built text
// is dropped and the name goes back untouched.
std::string fst_name_for(const std::string& rock_ridge_name, fst_names names) {
  if (names == fst_names::japanese) return rock_ridge_name;
  // Latin-1's characters past ASCII, U+00A0 to U+00FF, are the UTF-8 pairs
  // C2 A0 to C2 BF and C3 80 to C3 BF.
  std::string latin1;
  for (std::size_t i = 0; i < rock_ridge_name.size(); ++i) {
    const auto byte = static_cast<unsigned char>(rock_ridge_name[i]);
    if (byte < 0x80) {
      latin1.push_back(static_cast<char>(byte));
      continue;
    }
    // A lead byte at the very end has no second byte to read.
    if (i + 1 == rock_ridge_name.size()) return rock_ridge_name;
    const auto next = static_cast<unsigned char>(rock_ridge_name[i + 1]);
    if ((byte != 0xC2 && byte != 0xC3) || (next & 0xC0) != 0x80) return rock_ridge_name;
    // For "é", C3 A9, this is (0x03 << 6) | 0x29 = 0xE9, its single Latin-1 byte.
    const unsigned point = ((byte & 0x1Fu) << 6) | (next & 0x3Fu);
    if (point < 0xA0) return rock_ridge_name;  // the C1 control characters
    latin1.push_back(static_cast<char>(point));
    ++i;
  }
  return latin1;
}

std::string build_disc_file_table(const iso_volume& volume, const std::string& dol_name, fst_names names,
                                  disc_file_table& out) {
  fst_node root;
  if (std::string problem = fst_node_of(volume.root, root, "", names); !problem.empty()) return problem;
  root.name.clear();

  const std::string banner_name(layout::banner_file_name);
  // This has to run before the two entries are added below, or it would find them. Folding the
  // case matters because the console's lookups ignore it: "Opening.BNR" would clash just as well.
  for (const fst_node& child : root.children) {
    const std::string name = lower_ascii(child.name);
    if (name == banner_name)
      return "the disc's root holds " + child.name + ", the name of the console's banner file";
    if (name == structures_folder_name)
      return "the disc's root holds " + child.name +
             ", the name of the FST's folder for the ISO 9660 structures";
  }
  const auto dol = std::find_if(root.children.begin(), root.children.end(), [&](const fst_node& n) {
    return !n.is_directory && n.name == dol_name;
  });
  if (dol == root.children.end()) return "the ISO 9660 image holds no " + dol_name + " at its root";
  // Copied now because the push_back calls below may move the children and leave `dol` dangling.
  out.dol_offset = dol->offset;

  fst_node banner;
  banner.name = banner_name;
  // The banner's place comes from the fixed boot layout, not from the volume.
  banner.offset = layout::word(layout::banner_region.offset);
  banner.length = layout::word(layout::banner_region.size);
  root.children.push_back(std::move(banner));
  root.children.push_back(structures_folder(volume.structures));
  // Only here are both added entries in place; adding anything later would break the order.
  sort_folders(root);

  if (std::string problem = encode_fst(root, out.fst); !problem.empty()) return problem;
  out.files = count_of(root, false);
  out.folders = count_of(root, true);
  // Tested after the counts are taken, since the message quotes them.
  if (out.fst.size() > largest_fst_size)
    return "the FST for " + std::to_string(out.files) + " files and " + std::to_string(out.folders) +
           " folders would be " + std::to_string(out.fst.size()) +
           " bytes; the apploader places it at the top of main memory, where it may take at most " +
           std::to_string(largest_fst_size);
  return {};
}

}  // namespace vorlin
