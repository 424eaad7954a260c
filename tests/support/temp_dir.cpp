/*
 * Creates a uniquely named folder under the system's temporary directory, hands out UTF-8 paths
 * inside it and deletes it on destruction. Every string path is converted through `path_from_utf8`
 * before it reaches the file system, so names outside ASCII work alike on each platform.
 */
#include "tests/support/temp_dir.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace vorlin::test {

#if defined(_WIN32)
// Windows has no mkdtemp: try random names until one can be created, which
// fails for a name that exists already.
temp_dir::temp_dir() {
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto candidate = std::filesystem::temp_directory_path() /
                           ("vorlin-test-" + std::to_string(random() % 1'000'000'000));
    std::error_code error;
    // For a folder that exists already this returns false, so another name is tried and a folder
    // is never shared; after 100 failures the constructor throws.
    if (std::filesystem::create_directory(candidate, error)) {
      root_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary directory");
}
#else
temp_dir::temp_dir() {
  // mkdtemp replaces the six X's in place and creates the folder in the same step, so it needs a
  // writable string, which then holds the real name.
  std::string pattern = (std::filesystem::temp_directory_path() / "vorlin-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
}
#endif

temp_dir::~temp_dir() {
  std::error_code ignored;
  // Tests may leave read-only files behind; make them removable first.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root_, ignored))
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
  // With an error code given, a failed removal is ignored instead of throwing out of the
  // destructor.
  std::filesystem::remove_all(root_, ignored);
}

std::filesystem::path path_from_utf8(const std::string& path) {
  return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

std::string utf8_from_path(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::string temp_dir::path(const std::string& name) const {
  // An absolute `name` would replace the root altogether, so names have to be relative.
  return utf8_from_path(root_ / path_from_utf8(name));
}

std::string temp_dir::write_file(const std::string& name,
                                 const std::vector<std::uint8_t>& bytes) const {
  const std::string file_path = path(name);
  // A file of the same name is emptied first. A subfolder in the name must exist already, as none
  // is created.
  std::ofstream out(path_from_utf8(file_path), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A failed open leaves the stream in a failed state too, so this one check covers both opening
  // and writing.
  if (!out) throw std::runtime_error("cannot write " + file_path);
  return file_path;
}

std::vector<std::uint8_t> read_file(const std::string& path) {
  std::ifstream in(path_from_utf8(path), std::ios::binary);
  // Without this check a missing file would look like an empty one.
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// True for folders as well as files.
bool file_exists(const std::string& path) { return std::filesystem::exists(path_from_utf8(path)); }

}  // namespace vorlin::test
