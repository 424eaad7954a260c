/*
 * Builds the disc's FST as a tree of nodes and then encodes it. The volume's tree is copied node
 * by node with its names turned into FST bytes, the DOL is looked up in the copy, the banner and a
 * folder for the volume's structures are added at the root, and everything is sorted before
 * encoding. Failures travel up as a non-empty message, which ends the work at once. The order
 * matters: the root's names are checked before the added entries join them, and sorting comes
 * after.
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
  // Reached for a value outside the enumerators. With no default label in the switch, compilers
  // can warn when a new kind lacks a name.
  return "other-sectors";
}

std::string lower_ascii(std::string text) {
  // Bytes beyond ASCII stay as they are, whatever the locale.
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// Each folder's entries by name, without regard to the case of ASCII letters,
// as the console's name lookups compare them; names equal that way by their bytes.
bool comes_before(const fst_node& a, const fst_node& b) {
  const std::string la = lower_ascii(a.name);
  const std::string lb = lower_ascii(b.name);
  // Folded, "levels" comes before "Mixed.Case.TXT", though 'M' is the smaller byte. "README" and
  // "readme" fold alike, so their bytes decide and the order does not depend on the input's.
  return la != lb ? la < lb : a.name < b.name;
}

void sort_folders(fst_node& node) {
  std::sort(node.children.begin(), node.children.end(), comes_before);
  for (fst_node& child : node.children)
    if (child.is_directory) sort_folders(child);
}

// Two names of one folder that the FST would hold as the same bytes, in the
// order of their bytes, so that the message is the same whichever order the
// folder's entries come in.
std::string same_name_problem(const std::string& path, const std::string& one, const std::string& other,
                              const std::string& fst_bytes) {
  const std::string& first = std::min(one, other);
  const std::string& second = std::max(one, other);
  return path + "/" + first + " and " + path + "/" + second + " would have the same name in the FST (" +
         what_the_tools_show(fst_bytes) + "); rename one of them";
}

std::string fst_node_of(const iso_node& from, fst_node& to, const std::string& path,
                        std::vector<name_beyond_ascii>& beyond_ascii) {
  to.is_directory = from.is_directory;
  if (!from.is_directory) {
    // Keeps the narrowing below from losing bits. The end itself must fit in 32 bits: offset
    // 0xFFFFF800 with length 0x800 ends at 0x100000000 and is refused.
    if (from.offset + from.length > 0xFFFFFFFFull)
      return path + ": lies past the 4 GiB that an FST entry reaches";
    to.offset = static_cast<std::uint32_t>(from.offset);
    to.length = from.length;
    return {};
  }
  std::map<std::string, const std::string*> named;  // FST bytes, and the Rock Ridge name that has them
  for (const iso_node& child : from.children) {
    const std::string child_path = path + "/" + child.name;
    fst_node node;
    fst_name name = fst_name_for(child.name);
    // The keys are exact bytes, so names that differ in case both pass. The stored pointers refer
    // to the volume's own nodes, which outlive the map.
    const auto [place, added] = named.emplace(name.bytes, &child.name);
    if (!added) return same_name_problem(path, *place->second, child.name, name.bytes);
    // A copy, because the next line may move the whole name away.
    node.name = name.bytes;
    if (name.form != fst_name_form::ascii) beyond_ascii.push_back({child_path, std::move(name)});
    if (std::string problem = fst_node_of(child, node, child_path, beyond_ascii); !problem.empty())
      return problem;
    to.children.push_back(std::move(node));
  }
  return {};
}

// One file for each run of sectors; a kind with several runs names each by
// its first sector, so that the names sort in the disc's order.
fst_node structures_folder(const std::vector<sector_run>& runs) {
  std::map<iso_structure, int> runs_of_kind;
  // Counted beforehand, so that the first run of a kind already knows whether it needs a number.
  for (const sector_run& run : runs) ++runs_of_kind[run.kind];
  fst_node folder;
  folder.name = std::string(structures_folder_name);
  folder.is_directory = true;
  for (const sector_run& run : runs) {
    fst_node file;
    file.name = structure_name(run.kind);
    if (runs_of_kind[run.kind] > 1) {
      char sector[16];
      // Zero padding makes text order match number order up to 999999: sectors 90 and 120 give
      // "-000090" and "-000120". The buffer also holds the ten digits of the largest 32-bit value.
      std::snprintf(sector, sizeof sector, "-%06u", static_cast<unsigned>(run.first));
      file.name += sector;
    }
    file.offset = static_cast<std::uint32_t>(sector_offset(run.first));
    file.length = static_cast<std::uint32_t>(std::uint64_t{run.count} * iso_sector_size);
    folder.children.push_back(std::move(file));
  }
  return folder;
}

// The node passed in is not counted itself: a root with one folder of two files gives 2 files and
// 1 folder.
std::size_t count_of(const fst_node& node, bool directories) {
  std::size_t count = 0;
  for (const fst_node& child : node.children) {
    if (child.is_directory == directories) ++count;
    if (child.is_directory) count += count_of(child, directories);
  }
  return count;
}

}  // namespace

// `out` is filled along the way, so after a non-empty return it may hold partial results.
std::string build_disc_file_table(const iso_volume& volume, const std::string& dol_name, disc_file_table& out) {
  fst_node root;
  std::vector<name_beyond_ascii> beyond_ascii;
  // The empty root path makes its children's paths begin with a single "/".
  if (std::string problem = fst_node_of(volume.root, root, "", beyond_ascii); !problem.empty()) return problem;

  const std::string banner_name(layout::banner_file_name);
  for (const fst_node& child : root.children) {
    const std::string name = lower_ascii(child.name);
    if (name == banner_name)
      return "the disc's root holds " + child.name + ", the name of the console's banner file";
    if (name == structures_folder_name)
      return "the disc's root holds " + child.name +
             ", the name of the FST's folder for the ISO 9660 structures";
  }
  // The tree now holds FST bytes, so the DOL's name goes through the same conversion. This match
  // heeds case.
  const std::string dol_fst_name = fst_name_for(dol_name).bytes;
  const auto dol = std::find_if(root.children.begin(), root.children.end(), [&](const fst_node& n) {
    return !n.is_directory && n.name == dol_fst_name;
  });
  if (dol == root.children.end()) return "the ISO 9660 image holds no " + dol_name + " at its root";
  // Read here because the insertions below may reallocate the children and invalidate the
  // iterator.
  out.dol_offset = dol->offset;

  fst_node banner;
  banner.name = banner_name;
  banner.offset = layout::word(layout::banner_region.offset);
  banner.length = layout::word(layout::banner_region.size);
  root.children.push_back(std::move(banner));
  root.children.push_back(structures_folder(volume.structures));
  sort_folders(root);

  if (std::string problem = encode_fst(root, out.fst); !problem.empty()) return problem;
  // The counts come before the size check, whose message quotes them.
  out.files = count_of(root, false);
  out.folders = count_of(root, true);
  std::sort(beyond_ascii.begin(), beyond_ascii.end(),
            [](const name_beyond_ascii& a, const name_beyond_ascii& b) { return a.path < b.path; });
  out.names_beyond_ascii = std::move(beyond_ascii);
  if (out.fst.size() > largest_fst_size)
    return "the FST for " + std::to_string(out.files) + " files and " + std::to_string(out.folders) +
           " folders would be " + std::to_string(out.fst.size()) +
           " bytes; the apploader places it at the top of main memory, where it may take at most " +
           std::to_string(largest_fst_size);
  return {};
}

}  // namespace vorlin
