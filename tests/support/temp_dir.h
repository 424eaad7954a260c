#pragma once
// A private directory for one test's files, removed with everything in it
// when the test ends.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vorlin::test {

class temp_dir {
 public:
  temp_dir();
  ~temp_dir();
  temp_dir(const temp_dir&) = delete;
  temp_dir& operator=(const temp_dir&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::string path(const std::string& name) const;
  // Writes the bytes to a new file in the directory and returns its path.
  std::string write_file(const std::string& name, const std::vector<std::uint8_t>& bytes) const;

 private:
  std::filesystem::path root_;
};

std::vector<std::uint8_t> read_file(const std::string& path);
bool file_exists(const std::string& path);

// Paths in the tests are UTF-8 strings, as the tool takes them. These give the
// file system's path for one and back; on Windows, std::filesystem::path
// would otherwise read and write a std::string in the ANSI code page.
std::filesystem::path path_from_utf8(const std::string& path);
std::string utf8_from_path(const std::filesystem::path& path);

}  // namespace vorlin::test
