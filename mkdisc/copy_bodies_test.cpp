// The two ways of writing an image's files (author_iso.h): copied after
// libisofs's structures, as the program does, and through libisofs's
// streams, the plain way. Both must give the same image byte for byte, on
// trees whose files end at every kind of boundary; and the copy after the
// structures must refuse a file that changes under it as the plain way does.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "mkdisc/author_iso.h"
#include "mkdisc/copy_bodies.h"
#include "mkdisc/input_scan.h"
#include "mkdisc/test_trees.h"
#include "tests/support/temp_dir.h"

namespace vorlin {
namespace {

namespace fs = std::filesystem;
using bytes = std::vector<std::uint8_t>;

const std::string sample_dol = std::string(SAMPLE_DOL_DIR) + "/sample.dol";
constexpr std::uint64_t MiB = 1u << 20;

// Bytes that differ from file to file and from sector to sector, so that a
// file copied to the wrong place or from the wrong offset shows.
bytes patterned(std::size_t size, unsigned seed) {
  bytes content(size);
  for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<std::uint8_t>(seed * 131 + i * 7 + (i >> 11));
  return content;
}

iso_content content_of(const std::vector<std::string>& paths, body_copy way) {
  iso_content content;
  content.volume_id = "BODIES";
  content.dol_name = "sample.dol";
  content.dol = test::read_file(sample_dol);
  content.catalog_count = 4;
  content.largest_size = 256 * MiB;
  const input_scan scan = scan_inputs(paths);
  EXPECT_TRUE(scan.problems.empty()) << message_for_problems("inputs", scan.problems);
  content.inputs = scan.roots;
  content.bodies = way;
  return content;
}

struct written_image {
  std::string problem;
  body_copy way = body_copy::through_libisofs;
  bytes image;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;  // (written, total) as told
};

// The image written into a new file, open for reading and writing as the
// program's temporary disc is; `during` is called at each report of
// progress.
written_image write_image(const iso_content& content, const std::string& path,
                          const std::function<void(std::uint64_t)>& during = {}) {
  written_image out;
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  EXPECT_GE(fd, 0);
  out.problem = write_iso(
      content, fd,
      [&](std::uint64_t written, std::uint64_t total) {
        out.progress.emplace_back(written, total);
        if (during) during(written);
      },
      &out.way);
  ::close(fd);
  out.image = test::read_file(path);
  fs::remove(path);
  return out;
}

// The reports rise to the whole image and end with it.
void expect_progress_to_the_end(const written_image& written, const std::string& what) {
  ASSERT_FALSE(written.progress.empty()) << what;
  for (std::size_t i = 1; i < written.progress.size(); ++i)
    EXPECT_LE(written.progress[i - 1].first, written.progress[i].first) << what << " at report " << i;
  EXPECT_EQ(written.progress.back().first, written.image.size()) << what;
  EXPECT_EQ(written.progress.back().second, written.image.size()) << what;
}

// Files that end at, just before and just past a sector and the copy's
// block, empty ones, two names for one file (hard links), a link and a
// FIFO, in folders three deep.
test::user_tree boundary_tree(const test::temp_dir& dir) {
  const std::size_t sizes[] = {0, 1, 2047, 2048, 2049, MiB - 2048, MiB - 1, MiB, MiB + 1, 3 * MiB + 777, 0};
  fs::create_directories(dir.path("in/a/b/c"));
  unsigned seed = 1;
  for (const std::size_t size : sizes) {
    const std::string name = "in/" + std::string(seed % 2 == 0 ? "a/" : "a/b/c/") + "f" + std::to_string(seed);
    dir.write_file(name, patterned(size, seed));
    ++seed;
  }
  dir.write_file("in/small.bin", patterned(5000, 91));
  dir.write_file("in/large.bin", patterned(2 * MiB + 3, 92));
  fs::create_hard_link(dir.path("in/small.bin"), dir.path("in/a/small-again.bin"));
  fs::create_hard_link(dir.path("in/large.bin"), dir.path("in/a/b/large-again.bin"));
  fs::create_symlink("small.bin", dir.path("in/link"));
  EXPECT_EQ(::mkfifo(dir.path("in/a/fifo").c_str(), 0600), 0);
  dir.write_file("top.bin", patterned(MiB + 2048, 93));
  return {"sizes around a sector and a block, hard links, a link and a FIFO", {dir.path("in"), dir.path("top.bin")}};
}

TEST(MkdiscBodies, BothWaysWriteTheSameImage) {
  const std::function<test::user_tree(const test::temp_dir&)> trees[] = {
      boundary_tree, test::mixed_tree, test::thousands_tree, test::deep_tree};
  for (const auto& make_tree : trees) {
    test::temp_dir dir;
    const test::user_tree tree = make_tree(dir);
    const written_image after = write_image(content_of(tree.paths, body_copy::after_structures), dir.path("a.iso"));
    const written_image plain = write_image(content_of(tree.paths, body_copy::through_libisofs), dir.path("p.iso"));
    ASSERT_EQ(after.problem, "") << tree.name;
    ASSERT_EQ(plain.problem, "") << tree.name;
    EXPECT_EQ(after.way, body_copy::after_structures) << tree.name;
    EXPECT_EQ(plain.way, body_copy::through_libisofs) << tree.name;
    ASSERT_EQ(after.image.size(), plain.image.size()) << tree.name;
    std::size_t first_difference = 0;
    while (first_difference < after.image.size() && after.image[first_difference] == plain.image[first_difference])
      ++first_difference;
    EXPECT_EQ(first_difference, after.image.size()) << tree.name << ": the images differ from this byte on";
    expect_progress_to_the_end(after, tree.name + std::string(", after the structures"));
    expect_progress_to_the_end(plain, tree.name + std::string(", through libisofs"));
  }
}

// A file open only for writing cannot be read back: it is written the
// plain way, and the image is the same.
TEST(MkdiscBodies, WriteOnlyFileIsWrittenThroughLibisofs) {
  test::temp_dir dir;
  const test::user_tree tree = boundary_tree(dir);
  const iso_content content = content_of(tree.paths, body_copy::after_structures);
  const int fd = ::open(dir.path("w.iso").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  body_copy way = body_copy::after_structures;
  EXPECT_EQ(write_iso(content, fd, {}, &way), "");
  ::close(fd);
  EXPECT_EQ(way, body_copy::through_libisofs);
  EXPECT_EQ(test::read_file(dir.path("w.iso")).size() % 2048, 0u);
}

// The ways a file changes under the copy, each tried on a large file while
// its blocks are copied and on a small file between the structures and its
// copy; the fault names the file.
TEST(MkdiscBodies, FileThatChangesUnderTheCopyIsRefusedByName) {
  struct change_case {
    const char* name;
    std::function<void(const test::temp_dir&, const std::string&)> change;
    std::string fault_while_copied;  // the large file, in the middle of its blocks
    std::string fault_before;        // the small file, before it is opened
  };
  const auto write_at_start = [](const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_EQ(::pwrite(fd, "x", 1, 0), 1);
    // A time of its own, whatever the clock's grain.
    const timespec times[2] = {{0, UTIME_OMIT}, {1234567890, 0}};
    ASSERT_EQ(::futimens(fd, times), 0);
    ::close(fd);
  };
  const change_case cases[] = {
      {"shrinks", [](const test::temp_dir&, const std::string& path) { fs::resize_file(path, 10); },
       "became shorter while the disc was written", "changed while the disc was written"},
      {"grows",
       [](const test::temp_dir&, const std::string& path) {
         const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
         ASSERT_EQ(::write(fd, "more", 4), 4);
         ::close(fd);
       },
       "changed while the disc was written", "changed while the disc was written"},
      {"is written in place", [&](const test::temp_dir&, const std::string& path) { write_at_start(path); },
       "changed while the disc was written", "changed while the disc was written"},
      {"is replaced by another file",
       [](const test::temp_dir& dir, const std::string& path) {
         fs::rename(dir.write_file("other.bin", bytes(fs::file_size(path), 'o')), path);
       },
       "was replaced while the disc was written", "was replaced while the disc was written"},
      {"is replaced by a folder",
       [](const test::temp_dir& dir, const std::string& path) {
         // Made before the file goes, so that it cannot take the file's inode.
         fs::create_directory(dir.path("folder"));
         fs::remove(path);
         fs::rename(dir.path("folder"), path);
       },
       "was replaced while the disc was written", "was replaced while the disc was written"},
      {"is deleted", [](const test::temp_dir&, const std::string& path) { fs::remove(path); },
       "is gone: No such file or directory", "No such file or directory"},
  };
  for (const change_case& c : cases) {
    for (const bool large : {true, false}) {
      test::temp_dir dir;
      fs::create_directory(dir.path("in"));
      const std::string small = dir.write_file("in/small.txt", patterned(3000, 1));
      const std::string big = dir.write_file("in/big.bin", patterned(8 * MiB, 2));
      const std::string& changed_file = large ? big : small;
      // The structures end far below the first MiB: a report past it comes
      // from the large file's blocks.
      const std::uint64_t change_at = large ? 2 * MiB : 1;
      bool changed = false;
      const written_image written =
          write_image(content_of({dir.path("in")}, body_copy::after_structures), dir.path("image.iso"),
                      [&](std::uint64_t reached) {
                        if (changed || reached < change_at) return;
                        changed = true;
                        c.change(dir, changed_file);
                      });
      const std::string what = std::string(c.name) + (large ? ", the large file" : ", the small file");
      EXPECT_TRUE(changed) << what << ": the image ended before the change";
      EXPECT_EQ(written.way, body_copy::after_structures) << what;
      EXPECT_EQ(written.problem,
                changed_file + ": " + (large ? c.fault_while_copied : c.fault_before) + "; no disc was written")
          << what;
    }
  }
}

// ---- The plan from the tree read back

scanned_input scanned_file(const std::string& name, off_t size) {
  scanned_input file;
  file.type = scanned_input::kind::file;
  file.name = name;
  file.path = "in/" + name;
  file.info.st_size = size;
  return file;
}

iso_node file_node(const std::string& name, std::uint64_t offset, std::uint32_t length) {
  iso_node node;
  node.name = name;
  node.offset = offset;
  node.length = length;
  return node;
}

// The files' places must fill the image from the first of them, at or
// behind the data's start, to its end; anything else is left to libisofs.
TEST(MkdiscBodies, PlanTakesOnlyFilesThatFillTheImageOneBehindTheOther) {
  constexpr std::uint64_t data_start = 10 * 2048;
  struct plan_case {
    const char* name;
    std::vector<iso_node> root;  // beside the DOL, 1000 bytes at its own place
    std::uint64_t dol_offset;
    std::uint64_t image_end;
    bool planned;
    std::size_t bodies;  // the DOL's and the files', two names of one file once
    std::size_t empty_files;
  };
  const plan_case cases[] = {
      {"one behind the other", {file_node("a", 22528, 5000)}, 20480, 28672, true, 2, 0},
      {"after the boot catalog's sector", {file_node("a", 24576, 5000)}, 22528, 30720, true, 2, 0},
      {"a sector between two files", {file_node("a", 24576, 5000)}, 20480, 30720, false, 0, 0},
      {"the end short of the image's", {file_node("a", 22528, 5000)}, 20480, 30720, false, 0, 0},
      {"a file past the image's end", {file_node("a", 22528, 5000)}, 20480, 26624, false, 0, 0},
      {"a file among the structures", {file_node("a", 22528, 5000)}, 18432, 28672, false, 0, 0},
      {"a length other than the scan's", {file_node("a", 22528, 4999)}, 20480, 28672, false, 0, 0},
      {"the file missing", {file_node("other", 22528, 5000)}, 20480, 28672, false, 0, 0},
      {"a folder in the file's place",
       {[] {
         iso_node folder = file_node("a", 22528, 2048);
         folder.is_directory = true;
         return folder;
       }()},
       20480, 28672, false, 0, 0},
  };
  for (const plan_case& c : cases) {
    iso_volume tree;
    tree.root.is_directory = true;
    tree.root.children = c.root;
    tree.root.children.push_back(file_node("sample.dol", c.dol_offset, 1000));
    iso_content content;
    content.dol_name = "sample.dol";
    content.dol = bytes(1000, 'd');
    content.inputs = {scanned_file("a", 5000)};
    body_plan plan;
    EXPECT_EQ(plan_bodies(tree, content, data_start, c.image_end, plan), c.planned) << c.name;
    if (!c.planned) continue;
    EXPECT_EQ(plan.bodies.size(), c.bodies) << c.name;
    EXPECT_EQ(plan.start, c.dol_offset) << c.name;
  }

  // Two names of one file, an empty file and a folder: one body for the
  // two names, the empty file to check, the folder's file inside it.
  iso_volume tree;
  tree.root.is_directory = true;
  iso_node folder = file_node("folder", 8192, 2048);
  folder.is_directory = true;
  folder.children = {file_node("inner", 28672, 3000)};
  tree.root.children = {file_node("sample.dol", 20480, 1000), file_node("a", 22528, 5000),
                        file_node("a-again", 22528, 5000), file_node("empty", 0, 0), folder};
  iso_content content;
  content.dol_name = "sample.dol";
  content.dol = bytes(1000, 'd');
  scanned_input inputs_folder;
  inputs_folder.type = scanned_input::kind::folder;
  inputs_folder.name = "folder";
  inputs_folder.children = {scanned_file("inner", 3000)};
  content.inputs = {scanned_file("a", 5000), scanned_file("a-again", 5000), scanned_file("empty", 0), inputs_folder};
  body_plan plan;
  ASSERT_TRUE(plan_bodies(tree, content, data_start, 28672 + 4096, plan));
  ASSERT_EQ(plan.bodies.size(), 3u);
  EXPECT_EQ(plan.bodies[0].file, nullptr);
  EXPECT_EQ(plan.bodies[1].offset, 22528u);
  EXPECT_EQ(plan.bodies[2].file->name, "inner");
  ASSERT_EQ(plan.empty_files.size(), 1u);
  EXPECT_EQ(plan.empty_files[0]->name, "empty");
}

}  // namespace
}  // namespace vorlin
