#include "mkdisc/output_target.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "base/platform_file.h"

namespace vorlin {

namespace {

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

std::string folder_of(const std::string& target) {
  const std::string dir = std::filesystem::path(target).parent_path().string();
  return dir.empty() ? "." : dir;
}

// The input that the target is, by device and inode; empty for none.
std::string input_that_is(const struct stat& target, const std::vector<named_input>& named, const input_scan& scan) {
  for (const named_input& input : named)
    if (same_file(target, input.info)) return input.role + " (" + input.path + ")";
  std::string found;
  for_each_input(scan.roots, [&](const scanned_input& input) {
    if (found.empty() && same_file(target, input.info)) found = "an input (" + input.path + ")";
  });
  return found;
}

// The folder among the inputs that holds the target's own folder entry.
std::string input_folder_holding(const struct stat& folder, const input_scan& scan) {
  std::string found;
  for_each_input(scan.roots, [&](const scanned_input& input) {
    if (found.empty() && input.type == scanned_input::kind::folder && same_file(folder, input.info))
      found = input.path;
  });
  return found;
}

}  // namespace

std::string check_output_target(const std::string& target, const std::vector<named_input>& named,
                                const input_scan& scan) {
  const std::string folder = folder_of(target);
  struct stat folder_info {};
  if (::stat(folder.c_str(), &folder_info) != 0)
    return "cannot create a file in " + folder + ": " + std::strerror(errno);
  if (const std::string holder = input_folder_holding(folder_info, scan); !holder.empty())
    return target + ": lies inside " + holder + ", a folder that goes onto the disc; the disc needs a "
                    "place outside it";

  // stat, not lstat: a link is judged by what it names.
  struct stat info {};
  if (::stat(target.c_str(), &info) != 0) {
    if (errno == ENOENT) return {};  // a new name, or a link that names nothing yet
    return target + ": " + std::strerror(errno);
  }
  if (const std::string input = input_that_is(info, named, scan); !input.empty())
    return target + ": is " + input + "; the disc needs a name of its own";
  if (!S_ISREG(info.st_mode))
    return target + ": is " + std::string(file_type_words(file_type_of_mode(info.st_mode), "a folder")) +
           "; the disc replaces only a regular file";
  return {};
}

}  // namespace vorlin
