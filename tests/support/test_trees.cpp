#include "tests/support/test_trees.h"

#include <filesystem>

namespace vorlin::test {

namespace {

namespace fs = std::filesystem;
using bytes = std::vector<std::uint8_t>;

bytes pattern(std::size_t count, unsigned seed) {
  bytes b(count);
  for (std::size_t i = 0; i < count; ++i) b[i] = static_cast<std::uint8_t>((i * 13 + seed) ^ (i >> 7));
  return b;
}

bytes text(const std::string& s) { return bytes(s.begin(), s.end()); }

void add_long_name_folders(const temp_dir& dir, int first, int count) {
  for (int folder = first; folder < first + count; ++folder) {
    const std::string name = "long-names/folder-" + std::to_string(folder);
    fs::create_directories(dir.root() / name);
    for (int i = 0; i < 500; ++i) {
      std::string file = std::to_string(folder * 500 + i);
      file += std::string(60 - file.size(), 'n');
      dir.write_file(name + "/" + file, {});
    }
  }
}

}  // namespace

user_tree largest_fst_tree(const temp_dir& dir) {
  add_long_name_folders(dir, 0, 27);
  return {"largest_fst", {dir.path("long-names")}};
}

void grow_past_the_largest_fst(const temp_dir& dir, user_tree& tree) {
  (void)tree;  // the same folder, grown
  add_long_name_folders(dir, 27, 2);
}

user_tree mixed_tree(const temp_dir& dir) {
  fs::create_directories(dir.root() / "mixed" / "data" / "levels");
  dir.write_file("mixed/readme.txt", text("hello\n"));
  dir.write_file("mixed/data/levels/level-one.bin", pattern(100'001, 3));
  dir.write_file("mixed/data/levels/whole-sector.bin", pattern(2048, 5));
  dir.write_file("mixed/data/A Long Name With Spaces, Longer Than Thirty Characters.txt", pattern(5000, 9));
  dir.write_file("mixed/data/Mixed.Case.TXT", text("case\n"));
  dir.write_file("mixed/data/caf\xC3\xA9.txt", text("beyond ASCII\n"));
  dir.write_file("mixed/data/empty", {});
  return {"mixed", {dir.path("mixed/readme.txt"), dir.path("mixed/data")}};
}

user_tree thousands_tree(const temp_dir& dir) {
  for (int folder = 0; folder < 30; ++folder) {
    const std::string name = "many/folder-" + std::to_string(folder);
    fs::create_directories(dir.root() / name);
    for (int file = 0; file < 100; ++file)
      dir.write_file(name + "/file-" + std::to_string(file) + ".txt",
                     text("folder " + std::to_string(folder) + ", file " + std::to_string(file) + "\n"));
  }
  return {"thousands", {dir.path("many")}};
}

user_tree deep_tree(const temp_dir& dir) {
  std::string path = "deep";
  for (unsigned level = 1; level <= 23; ++level) {
    path += "/level-" + std::to_string(level);
    fs::create_directories(dir.root() / path);
    dir.write_file(path + "/at-" + std::to_string(level) + ".bin", pattern(700 + 100 * level, level));
  }
  return {"deep", {dir.path("deep")}};
}

}  // namespace vorlin::test
