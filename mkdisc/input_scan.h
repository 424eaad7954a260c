#pragma once
// The FILE and DIR operands as they stand before the disc is written: every
// file, folder, link and special file, with what stat said of it. The image
// is built from this scan and nothing else, so what the disc holds is what
// was looked at here; a file is then copied only while it is still the one
// scanned (see input_stream.h). An operand that is a symbolic link is
// followed, for a file as for a folder; a link inside a folder stays a link,
// as ISO authoring tools keep it.

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vorlin {

struct scanned_input {
  enum class kind { file, folder, link, special };
  kind type = kind::special;
  std::string name;         // its name on the disc
  std::string path;         // the local path, as the user's operand spells it
  struct stat info {};      // what stat (operands) or lstat (inside folders) said
  std::string link_target;  // for a link: what it points to
  std::vector<scanned_input> children;  // for a folder, sorted by name
  // For a file: from 1 in the order of the scan (operands in order, each
  // folder's entries by name), the same for hard links to one file.
  std::uint64_t file_number = 0;
};

struct input_scan {
  std::vector<scanned_input> roots;  // one for each operand, in order
  std::vector<std::string> problems;  // "path: reason", one for each input that cannot be read
};

// Looks at every operand and everything inside the folders among them. A
// folder is listed and a file opened for reading (and closed again) here, so
// that an unreadable one is refused before anything is written.
input_scan scan_inputs(const std::vector<std::string>& operands);

// One message for a list of "path: reason" entries: the entry itself when
// there is one; otherwise how many, the first `shown_at_most` of them, and
// how many more.
inline constexpr std::size_t problems_shown_at_most = 10;
std::string message_for_problems(const std::string& what, const std::vector<std::string>& problems);

// The refusal of an operand whose name the disc's root holds already: the
// program's, or another operand's. Inside a folder, names are the folder's
// own and cannot meet.
std::string root_name_taken(const scanned_input& input);

// Calls `visit` for every input in the scan, operands and all they contain.
template <typename Visit>
void for_each_input(const std::vector<scanned_input>& inputs, const Visit& visit) {
  for (const scanned_input& input : inputs) {
    visit(input);
    for_each_input(input.children, visit);
  }
}

}  // namespace vorlin
