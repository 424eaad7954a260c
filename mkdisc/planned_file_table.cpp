#include "mkdisc/planned_file_table.h"

#include <set>

#include "disc/console_disc.h"

namespace vorlin {

namespace {

// Links and special files have no FST entry (they are told as such once
// the image is read back); places are left at zero, the FST's size does not
// depend on them.
void add_planned_node(const scanned_input& input, iso_node& parent) {
  if (input.type != scanned_input::kind::file && input.type != scanned_input::kind::folder) return;
  iso_node node;
  node.name = input.name;
  node.is_directory = input.type == scanned_input::kind::folder;
  for (const scanned_input& child : input.children) add_planned_node(child, node);
  parent.children.push_back(std::move(node));
}

// Every image holds its volume descriptors, a boot catalog, path tables and
// directories; each kind in one run is the fewest.
std::vector<sector_run> fewest_structures() {
  return {{iso_structure::volume_descriptors, 16, 2},
          {iso_structure::boot_catalog, 18, 1},
          {iso_structure::path_tables, 19, 1},
          {iso_structure::directories, 20, 1}};
}

}  // namespace

std::string check_planned_file_table(const std::vector<scanned_input>& inputs, const std::string& dol_name) {
  // The root is the one folder whose names come from several places: the
  // program and each operand.
  std::set<std::string> root_names = {dol_name};
  for (const scanned_input& input : inputs)
    if (!root_names.insert(input.name).second) return root_name_taken(input);
  iso_volume volume;
  volume.root.is_directory = true;
  iso_node dol;
  dol.name = dol_name;
  volume.root.children.push_back(std::move(dol));
  for (const scanned_input& input : inputs) add_planned_node(input, volume.root);
  volume.structures = fewest_structures();
  disc_file_table table;
  std::string problem = build_disc_file_table(volume, dol_name, table);
  if (table.fst.size() > largest_fst_size)
    return "the FST for " + std::to_string(table.files) + " files and " + std::to_string(table.folders) +
           " folders would be at least " + std::to_string(table.fst.size()) +
           " bytes; the apploader places it at the top of main memory, where it may take at most " +
           std::to_string(largest_fst_size) + "; no disc was written";
  return problem;
}

}  // namespace vorlin
