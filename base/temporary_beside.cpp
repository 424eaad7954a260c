#include "base/temporary_beside.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "base/folder_sync.h"

namespace vorlin {

namespace {

constexpr const char* unique_suffix = ".XXXXXX";
constexpr std::size_t pattern_extra = 1 + 7;  // the leading '.' and the suffix

bool continues_a_utf8_character(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

std::size_t longest_name_in(const std::string& folder) {
  const long longest = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  return longest > 0 ? static_cast<std::size_t>(longest) : NAME_MAX;
}

}  // namespace

std::string temporary_name_for(const std::string& target_name, std::size_t longest_name) {
  std::size_t kept = target_name.size();
  if (kept + pattern_extra > longest_name) {
    kept = target_name.size() > pattern_extra ? target_name.size() - pattern_extra : 0;
    while (kept > 0 && continues_a_utf8_character(target_name[kept])) --kept;
  }
  // Built piece by piece: GCC 12 at -O3 takes "." + string for an
  // overlapping copy (-Wrestrict).
  std::string name(1, '.');
  name.append(target_name, 0, kept);
  name += unique_suffix;
  return name;
}

temporary_place temporary_place_beside(const std::string& target) {
  const std::filesystem::path target_path(target);
  std::filesystem::path folder = target_path.parent_path();
  if (folder.empty()) folder = ".";
  const std::string name = temporary_name_for(target_path.filename().string(), longest_name_in(folder.string()));
  return {folder.string(), (folder / name).string()};
}

mode_t new_file_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

bool rename_into_place(const std::string& temporary, const std::string& target) {
  if (std::rename(temporary.c_str(), target.c_str()) != 0) return false;
  (void)sync_folder_of(target);
  return true;
}

}  // namespace vorlin
