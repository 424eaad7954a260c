/*
 * Walks the operands' files and folders into a tree of scanned_input, noting failures as problems
 * and going on to the next entry, so that one run can report many. scan_inputs takes each
 * operand's name and stat, then scanner::look_at goes by its kind and recurses through
 * list_folder. Once the whole tree stands, number_files numbers its files, with one map for all
 * the operands, so that hard links are known across them. The last two functions word messages.
 */
#include "mkdisc/input_scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <utility>

namespace vorlin {

namespace {

struct dir_closer {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

// The operand's name on the disc: its last component, or the folder's name
// when the operand ends in a slash.
std::string disc_name_of(const std::string& operand) {
  // lexically_normal keeps a trailing slash, so "a/b/" has an empty filename and the name comes
  // from its parent path "a/b". "." and ".." come out as themselves and "/" as nothing, which
  // scan_inputs refuses.
  const std::filesystem::path normal = std::filesystem::path(operand).lexically_normal();
  std::string name = normal.filename().string();
  if (name.empty()) name = normal.parent_path().filename().string();
  return name;
}

std::string joined(const std::string& folder, const std::string& name) {
  return !folder.empty() && folder.back() == '/' ? folder + name : folder + "/" + name;
}

scanned_input::kind kind_of(const struct stat& info) {
  if (S_ISREG(info.st_mode)) return scanned_input::kind::file;
  if (S_ISDIR(info.st_mode)) return scanned_input::kind::folder;
  if (S_ISLNK(info.st_mode)) return scanned_input::kind::link;
  return scanned_input::kind::special;
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

class scanner {
 public:
  explicit scanner(input_scan& scan) : scan_(scan) {}

  void look_at(scanned_input& input) {
    input.type = kind_of(input.info);
    switch (input.type) {
      case scanned_input::kind::file:
        check_readable(input);
        break;
      case scanned_input::kind::folder:
        list_folder(input);
        break;
      case scanned_input::kind::link:
        read_link(input);
        break;
      case scanned_input::kind::special:
        break;  // a device, FIFO or socket is recorded, never opened
    }
  }

 private:
  void fail(const std::string& path, int error) { scan_.problems.push_back(path + ": " + std::strerror(error)); }

  // Opened without blocking and closed again: only whether it can be read.
  void check_readable(const scanned_input& file) {
    const int fd = ::open(file.path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return fail(file.path, errno);
    ::close(fd);
  }

  void read_link(scanned_input& link) {
    // One byte more than the size lstat gave, since a length that fills the buffer may mean a
    // target cut short. Where st_size is 0, the buffer starts at 1 byte and doubles until the
    // target fits with a byte over.
    std::string target(static_cast<std::size_t>(link.info.st_size) + 1, '\0');
    for (;;) {
      const ssize_t length = ::readlink(link.path.c_str(), target.data(), target.size());
      if (length < 0) return fail(link.path, errno);
      if (static_cast<std::size_t>(length) < target.size()) {
        target.resize(static_cast<std::size_t>(length));
        break;
      }
      target.resize(target.size() * 2);  // the link grew since lstat
    }
    link.link_target = std::move(target);
  }

  void list_folder(scanned_input& folder) {
    // A folder mounted inside itself would be listed for ever.
    if (std::any_of(open_folders_.begin(), open_folders_.end(),
                    [&](const struct stat* open) { return same_file(*open, folder.info); })) {
      scan_.problems.push_back(folder.path + ": the folder contains itself");
      return;
    }
    const std::unique_ptr<DIR, dir_closer> dir(::opendir(folder.path.c_str()));
    if (!dir) return fail(folder.path, errno);
    for (;;) {
      // readdir returns null both at the end and on failure; only errno, cleared before each call,
      // tells them apart.
      errno = 0;
      const dirent* entry = ::readdir(dir.get());
      if (entry == nullptr) {
        if (errno != 0) return fail(folder.path, errno);
        break;
      }
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      scanned_input child;
      child.name = name;
      child.path = joined(folder.path, name);
      // Asks about the entry itself, not what a link points to, so links inside folders are
      // recorded as links and not followed.
      if (::fstatat(::dirfd(dir.get()), entry->d_name, &child.info, AT_SYMLINK_NOFOLLOW) != 0) {
        fail(child.path, errno);
        continue;
      }
      folder.children.push_back(std::move(child));
    }
    // readdir's order is up to the file system; sorting by name keeps the tree, and the file
    // numbers taken from it, independent of that order.
    std::sort(folder.children.begin(), folder.children.end(),
              [](const scanned_input& a, const scanned_input& b) { return a.name < b.name; });
    // The list holds only the folders from the operand down to this one, so a folder met twice
    // side by side is no problem. The pointers stay good because a children vector is neither
    // grown nor sorted once its entries are being looked at.
    open_folders_.push_back(&folder.info);
    for (scanned_input& child : folder.children) look_at(child);
    open_folders_.pop_back();
  }

  input_scan& scan_;
  std::vector<const struct stat*> open_folders_;
};

// Numbers the files in the order of the scan; a hard link to a file met
// before takes its number.
void number_files(std::vector<scanned_input>& inputs, std::map<std::pair<dev_t, ino_t>, std::uint64_t>& numbers) {
  for (scanned_input& input : inputs) {
    if (input.type == scanned_input::kind::file) {
      // size() + 1 is worked out before the insertion, so numbers start at 1: a, a hard link to a,
      // then b get 1, 1 and 2.
      const auto [place, added] =
          numbers.try_emplace({input.info.st_dev, input.info.st_ino}, numbers.size() + 1);
      input.file_number = place->second;
    }
    number_files(input.children, numbers);
  }
}

}  // namespace

input_scan scan_inputs(const std::vector<std::string>& operands) {
  input_scan scan;
  scanner look(scan);
  for (const std::string& operand : operands) {
    scanned_input input;
    input.path = operand;
    input.name = disc_name_of(operand);
    if (input.name.empty() || input.name == "." || input.name == "..") {
      scan.problems.push_back(operand + ": cannot be put on the disc under a name of its own");
      continue;
    }
    // stat, not lstat: an operand that is a link stands for what it names.
    if (::stat(operand.c_str(), &input.info) != 0) {
      scan.problems.push_back(operand + ": " + std::strerror(errno));
      continue;
    }
    look.look_at(input);
    scan.roots.push_back(std::move(input));
  }
  std::map<std::pair<dev_t, ino_t>, std::uint64_t> numbers;
  number_files(scan.roots, numbers);
  return scan;
}

std::string message_for_problems(const std::string& what, const std::vector<std::string>& problems) {
  if (problems.size() == 1) return problems.front();
  std::string message = std::to_string(problems.size()) + " " + what + ": ";
  const std::size_t shown = std::min(problems.size(), problems_shown_at_most);
  for (std::size_t i = 0; i < shown; ++i) message += (i == 0 ? "" : "; ") + problems[i];
  // With two problems over the limit, the message ends in "and 2 more".
  if (shown < problems.size()) message += "; and " + std::to_string(problems.size() - shown) + " more";
  return message;
}

// The path tells apart operands that share a last component: a/x and b/x would both be x on the
// disc.
std::string root_name_taken(const scanned_input& input) {
  return input.path + ": the disc's root already holds a file named " + input.name;
}

}  // namespace vorlin
