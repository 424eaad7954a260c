// The ISO 9660 volume reader on volumes built in code: names with and
// without Rock Ridge, a nested directory, the sectors of the volume's own
// structures, and trees that would never end or lie outside the volume; and
// on a volume that libisofs writes (through xorriso), damaged place by place.

#include "disc/iso9660_volume.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/endian.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_trees.h"

namespace vorlin {
namespace {

constexpr std::size_t sector = 2048;

struct record_spec {
  std::string name;          // "\0" and "\1" for . and ..
  std::uint32_t extent = 0;
  std::uint32_t size = 0;
  bool directory = false;
  std::string rock_ridge_name;  // empty: none
};

// One directory record, both-endian numbers written as ISO 9660 has them.
std::vector<std::uint8_t> directory_record(const record_spec& r) {
  std::vector<std::uint8_t> system_use;
  if (!r.rock_ridge_name.empty()) {
    system_use = {'N', 'M', static_cast<std::uint8_t>(5 + r.rock_ridge_name.size()), 1, 0};
    system_use.insert(system_use.end(), r.rock_ridge_name.begin(), r.rock_ridge_name.end());
  }
  const std::size_t name_end = 33 + r.name.size() + (r.name.size() % 2 == 0 ? 1 : 0);
  std::vector<std::uint8_t> record(name_end + system_use.size() + ((name_end + system_use.size()) % 2), 0);
  record[0] = static_cast<std::uint8_t>(record.size());
  store_le32(&record[2], r.extent);
  store_be32(&record[6], r.extent);
  store_le32(&record[10], r.size);
  store_be32(&record[14], r.size);
  record[25] = r.directory ? 2 : 0;
  record[32] = static_cast<std::uint8_t>(r.name.size());
  std::memcpy(&record[33], r.name.data(), r.name.size());
  std::copy(system_use.begin(), system_use.end(), record.begin() + static_cast<std::ptrdiff_t>(name_end));
  return record;
}

struct image {
  std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(40 * sector, 0);

  image(std::uint32_t root_extent) {
    std::uint8_t* pvd = &bytes[16 * sector];
    pvd[0] = 1;
    std::memcpy(pvd + 1, "CD001", 5);
    store_le32(pvd + 80, static_cast<std::uint32_t>(bytes.size() / sector));  // the volume space
    store_be32(pvd + 84, static_cast<std::uint32_t>(bytes.size() / sector));
    const auto root = directory_record({std::string(1, '\0'), root_extent, sector, true, ""});
    std::copy(root.begin(), root.end(), pvd + 156);
    std::uint8_t* terminator = &bytes[17 * sector];
    terminator[0] = 255;
    std::memcpy(terminator + 1, "CD001", 5);
  }

  void put_directory(std::uint32_t extent, std::uint32_t parent, const std::vector<record_spec>& records) {
    std::size_t at = std::size_t{extent} * sector;
    std::vector<record_spec> all = {{std::string(1, '\0'), extent, sector, true, ""},
                                    {std::string(1, '\1'), parent, sector, true, ""}};
    all.insert(all.end(), records.begin(), records.end());
    for (const record_spec& r : all) {
      const auto record = directory_record(r);
      std::copy(record.begin(), record.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
      at += record.size();
    }
  }

  volume_reader reader() const {
    return [this](std::uint64_t offset, std::uint8_t* to, std::size_t count) {
      if (offset + count > bytes.size()) return false;
      std::memcpy(to, bytes.data() + offset, count);
      return true;
    };
  }
};

// The tree, a line for each file and folder: its path, first sector, length
// and whether it is a folder.
void describe(const iso_node& node, const std::string& path, std::vector<std::string>& lines) {
  lines.push_back(path + " " + std::to_string(node.offset / sector) + " " + std::to_string(node.length) +
                  (node.is_directory ? " dir" : ""));
  for (const iso_node& child : node.children) describe(child, (path == "/" ? "/" : path + "/") + child.name, lines);
}

std::vector<std::string> described(const iso_volume& volume) {
  std::vector<std::string> lines;
  describe(volume.root, "/", lines);
  return lines;
}

TEST(Iso9660Volume, EveryEntryOfTheTreeWithItsRockRidgeOrIsoName) {
  image disc(20);
  disc.put_directory(20, 20, {{"BOOT.DOL;1", 24, 0x920, false, "boot.dol"},
                              {"README.TXT;1", 26, 47, false, ""},
                              {"DATA", 21, sector, true, "data"}});
  disc.put_directory(21, 20, {{"LEVEL_1.BIN;1", 27, 5000, false, "level-1.bin"}});
  iso_volume volume;
  ASSERT_EQ(read_iso_volume(disc.reader(), volume), "");
  EXPECT_EQ(described(volume),
            (std::vector<std::string>{"/ 20 2048 dir", "/boot.dol 24 2336", "/README.TXT 26 47",
                                      "/data 21 2048 dir", "/data/level-1.bin 27 5000"}));
  EXPECT_EQ(volume.structures, (std::vector<sector_run>{{iso_structure::volume_descriptors, 16, 2},
                                                        {iso_structure::directories, 20, 2}}));
  EXPECT_EQ(volume.volume_sectors, 40u);
}

// A sector that nothing claims but that holds bytes is the volume writer's,
// and a whole-volume read keeps it; the tree's own read does not look, and
// finds the same tree.
TEST(Iso9660Volume, OnlyTheWholeVolumeReadLooksAtSectorsNothingClaims) {
  image disc(20);
  disc.put_directory(20, 20, {{"README.TXT;1", 26, 47, false, ""}});
  disc.bytes[35 * sector + 7] = 0x5A;
  iso_volume whole;
  ASSERT_EQ(read_iso_volume(disc.reader(), whole), "");
  EXPECT_EQ(whole.structures, (std::vector<sector_run>{{iso_structure::volume_descriptors, 16, 2},
                                                       {iso_structure::directories, 20, 1},
                                                       {iso_structure::other, 35, 1}}));
  iso_volume tree;
  ASSERT_EQ(read_iso_tree(disc.reader(), tree), "");
  EXPECT_EQ(tree.structures, (std::vector<sector_run>{{iso_structure::volume_descriptors, 16, 2},
                                                      {iso_structure::directories, 20, 1}}));
  EXPECT_EQ(described(tree), described(whole));
  EXPECT_EQ(described(tree), (std::vector<std::string>{"/ 20 2048 dir", "/README.TXT 26 47"}));
}

// A tree that would never end, or that lies outside the volume, is refused
// with what it is, never followed; so is a volume with no tree at all.
TEST(Iso9660Volume, TreesThatWouldNeverEndOrLieOutsideTheVolumeAreRefused) {
  struct tree_case {
    const char* name;
    std::vector<record_spec> root;
    bool primary_descriptor;
    std::string problem;
  };
  const std::vector<tree_case> cases = {
      {"a directory that is its own parent's root", {{"LOOP", 20, sector, true, ""}}, true,
       "/LOOP: a directory is reached twice"},
      {"a directory past the volume's end", {{"FAR", 5000, sector, true, ""}}, true,
       "/FAR: the directory lies outside the volume"},
      {"the set terminator where the primary descriptor belongs", {}, false,
       "the volume has no primary volume descriptor"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    image disc(20);
    disc.put_directory(20, 20, c.root);
    if (!c.primary_descriptor) disc.bytes[16 * sector] = 255;
    iso_volume volume;
    EXPECT_EQ(read_iso_volume(disc.reader(), volume), c.problem);
  }
}

// ---- The volume reader on damaged volumes written by libisofs

using bytes = std::vector<std::uint8_t>;

// The mixed tree and a program as xorriso writes them: with Rock Ridge,
// Joliet and an El Torito boot record, as vorlin-mkdisc's discs have them.
bytes volume_of_mixed_tree(const test::temp_dir& dir) {
  test::mixed_tree(dir);
  dir.write_file("mixed/boot.dol", bytes(64, 0));
  const std::string iso = dir.path("volume.iso");
  const test::run_result run =
      test::run_program({XORRISO_PATH, "-as", "mkisofs", "-R", "-J", "-joliet-long", "-iso-level", "3", "-b",
                         "boot.dol", "-no-emul-boot", "-o", iso, dir.path("mixed")});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  return test::read_file(iso);
}

std::string read_volume_of(const bytes& disc, iso_volume& volume) {
  const volume_reader read = [&disc](std::uint64_t offset, std::uint8_t* into, std::size_t count) {
    if (offset > disc.size() || count > disc.size() - offset) return false;
    std::copy_n(disc.begin() + static_cast<std::ptrdiff_t>(offset), count, into);
    return true;
  };
  return read_iso_volume(read, volume);
}

// Every length and place that the reader follows comes from the disc: each
// damaged one is refused with what it is, never followed.
TEST(IsoVolumeReader, DamagedVolumesAreRefused) {
  if (std::string(XORRISO_PATH).empty()) GTEST_SKIP() << "xorriso runs on the build host only";
  test::temp_dir dir;
  const bytes disc = volume_of_mixed_tree(dir);
  iso_volume volume;
  ASSERT_EQ(read_volume_of(disc, volume), "");
  EXPECT_EQ(volume.structures.front(), (sector_run{iso_structure::volume_descriptors, 16, 4}));

  constexpr std::size_t pvd = 16 * 2048;
  const std::uint32_t root = load_le32(&disc[pvd + 156 + 2]);
  // The record of the folder "data" in the root directory: ISO name DATA.
  const std::string iso_name = "DATA";
  const auto data_name = std::search(disc.begin() + std::ptrdiff_t{root} * 2048,
                                     disc.begin() + std::ptrdiff_t{root + 1} * 2048, iso_name.begin(), iso_name.end());
  const std::size_t data_record = static_cast<std::size_t>(data_name - disc.begin()) - 33;
  struct damage_case {
    const char* what;
    std::function<void(bytes&)> damage;
    std::string problem;
  };
  const damage_case cases[] = {
      {"no descriptor at sector 16", [](bytes& d) { d[pvd + 1] = 'X'; }, "sector 16 is no volume descriptor"},
      {"no primary descriptor", [](bytes& d) { d[pvd] = 3; }, "the volume has no primary volume descriptor"},
      {"a volume space larger than a disc", [](bytes& d) { store_le32(&d[pvd + 80], 0x00400000); },
       "the volume space of 4194304 sectors is no disc's"},
      {"the root outside the volume", [](bytes& d) { store_le32(&d[pvd + 156 + 2], 0x00100000); },
       "cannot read the root directory"},
      {"a record shorter than its fields",
       [root](bytes& d) { d[std::size_t{root} * 2048] = 20; }, "/: a directory record is damaged"},
      {"a folder that is its own parent",
       [root, data_record](bytes& d) { store_le32(&d[data_record + 2], root); },
       "/data: a directory is reached twice"},
      {"a file past the volume",
       [](bytes& d) {
         const std::string name = "README.TXT";
         const auto at = std::search(d.begin() + 20 * 2048, d.end(), name.begin(), name.end());
         store_le32(&d[static_cast<std::size_t>(at - d.begin()) - 33 + 10], 0x7FFFFFFF);
       },
       "/readme.txt: the file lies outside the volume"},
      {"a disc that ends behind the root directory", [root](bytes& d) { d.resize(std::size_t{root + 1} * 2048); },
       "/: cannot read a Rock Ridge continuation area"},
  };
  for (const damage_case& c : cases) {
    bytes damaged = disc;
    c.damage(damaged);
    EXPECT_EQ(read_volume_of(damaged, volume), c.problem) << c.what;
  }
}

}  // namespace
}  // namespace vorlin
