#include "mkdisc/author_iso.h"

// Without libburn, libisofs.h defines struct burn_source itself.
#define LIBISOFS_WITHOUT_LIBBURN yes
#include <libisofs/libisofs.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "base/descriptor_io.h"
#include "disc/el_torito.h"
#include "mkdisc/directory_mender.h"
#include "mkdisc/input_stream.h"

namespace vorlin {

namespace {

constexpr const char* catalog_path = "/boot.catalog";
constexpr int iso_sector = static_cast<int>(iso_sector_size);
constexpr std::size_t chunk_size = iso_sector_size * 64;

std::string libisofs_message(int code) { return iso_error_to_msg(code); }

// libisofs once per process: 1, or the error code of the call that failed.
// It prints nothing itself: its messages of severity SORRY and above are
// queued, and a failure takes its words from the queue (a file that became
// unreadable names itself there).
int start_libisofs() {
  static const int started = [] {
    if (const int result = iso_init(); result < 0) return result;
    // File names are taken as UTF-8 bytes whatever the locale says, so that
    // Joliet's UTF-16 names are the same under LANG=C as under a UTF-8
    // locale; Rock Ridge keeps the bytes as they are.
    char utf8[] = "UTF-8";
    if (const int result = iso_set_local_charset(utf8, 0); result <= 0)
      return result < 0 ? result : static_cast<int>(ISO_CHARSET_CONV_ERROR);
    char queue[] = "SORRY";
    char print[] = "NEVER";
    char name[] = "vorlin-mkdisc";
    iso_set_msgs_severities(queue, print, name);
    return 1;
  }();
  return started;
}

struct image_deleter {
  void operator()(IsoImage* image) const { iso_image_unref(image); }
};
struct options_deleter {
  void operator()(IsoWriteOpts* options) const { iso_write_opts_free(options); }
};
struct burn_deleter {
  void operator()(burn_source* burn) const {
    burn->free_data(burn);
    std::free(burn);
  }
};

// Permissions as discs made for others carry them: readable by everyone,
// written by no one, executable by everyone where any execute bit was set,
// folders searchable by everyone; no set-ID or sticky bits. A
// symbolic link's own permissions mean nothing, and are all set.
mode_t disc_permissions(mode_t mode) {
  if (S_ISLNK(mode)) return 0777;
  if (S_ISDIR(mode)) return 0555;
  return (mode & 0111) != 0 ? 0555 : 0444;
}

// What Rock Ridge records of a node: the permissions above, root as owner
// (the author's user and group numbers mean nothing to anyone else), and
// one time for all three of its stamps. A file's access and change times
// move when it is merely read or linked; its modification time moves only
// with its content.
void set_attributes(IsoNode* node, mode_t mode, std::int64_t time) {
  iso_node_set_permissions(node, disc_permissions(mode));
  iso_node_set_uid(node, 0);
  iso_node_set_gid(node, 0);
  const auto stamp = static_cast<time_t>(time);
  iso_node_set_atime(node, stamp);
  iso_node_set_mtime(node, stamp);
  iso_node_set_ctime(node, stamp);
}

std::string add_dol(IsoImage* image, const iso_content& content) {
  auto* bytes = static_cast<unsigned char*>(std::malloc(content.dol.size()));
  if (bytes == nullptr) return "out of memory for the DOL";
  std::memcpy(bytes, content.dol.data(), content.dol.size());
  IsoStream* stream = nullptr;
  int result = iso_memory_stream_new(bytes, content.dol.size(), &stream);
  if (result < 0) {
    std::free(bytes);
    return "cannot hold the DOL: " + libisofs_message(result);
  }
  IsoFile* file = nullptr;
  result = iso_tree_add_new_file(iso_image_get_root(image), content.dol_name.c_str(), stream, &file);
  if (result < 0) {
    iso_stream_unref(stream);
    return "cannot put " + content.dol_name + " on the disc: " + libisofs_message(result);
  }
  set_attributes(reinterpret_cast<IsoNode*>(file), S_IFREG | 0444, content.times.of(content.dol_time));
  return {};
}

// The node for one scanned input, under its scanned name; what libisofs
// answered when it cannot be added.
int add_node(IsoDir* parent, const scanned_input& input, copy_fault_log& log, IsoNode*& node) {
  const char* name = input.name.c_str();
  switch (input.type) {
    case scanned_input::kind::file: {
      IsoStream* stream = new_input_stream(input, log);
      if (stream == nullptr) return static_cast<int>(ISO_OUT_OF_MEM);
      IsoFile* file = nullptr;
      const int result = iso_tree_add_new_file(parent, name, stream, &file);
      if (result < 0) iso_stream_unref(stream);
      node = reinterpret_cast<IsoNode*>(file);
      return result;
    }
    case scanned_input::kind::link: {
      IsoSymlink* link = nullptr;
      const int result = iso_tree_add_new_symlink(parent, name, input.link_target.c_str(), &link);
      node = reinterpret_cast<IsoNode*>(link);
      return result;
    }
    case scanned_input::kind::special: {
      IsoSpecial* special = nullptr;
      const int result = iso_tree_add_new_special(parent, name, input.info.st_mode, input.info.st_rdev, &special);
      node = reinterpret_cast<IsoNode*>(special);
      return result;
    }
    case scanned_input::kind::folder: {
      IsoDir* dir = nullptr;
      const int result = iso_tree_add_new_dir(parent, name, &dir);
      node = reinterpret_cast<IsoNode*>(dir);
      return result;
    }
  }
  return static_cast<int>(ISO_ERROR);  // no other kind is scanned
}

std::string add_input(IsoDir* parent, const scanned_input& input, const disc_times& times, copy_fault_log& log) {
  IsoNode* node = nullptr;
  const int result = add_node(parent, input, log, node);
  if (result == static_cast<int>(ISO_NODE_NAME_NOT_UNIQUE))
    return input.path + ": the disc's root already holds a file named " + input.name;
  if (result < 0) return input.path + ": " + libisofs_message(result);
  set_attributes(node, input.info.st_mode, times.of(input.info.st_mtime));
  for (const scanned_input& child : input.children) {
    if (auto problem = add_input(reinterpret_cast<IsoDir*>(node), child, times, log); !problem.empty())
      return problem;
  }
  return {};
}

std::string set_boot_entry(IsoImage* image, const iso_content& content) {
  ElToritoBootImage* boot = nullptr;
  const std::string dol_path = "/" + content.dol_name;
  int result = iso_image_set_boot_image(image, dol_path.c_str(), ELTORITO_NO_EMUL, catalog_path, &boot);
  if (result == static_cast<int>(ISO_NODE_NAME_NOT_UNIQUE))
    return std::string("the disc's root already holds a file named ") + (catalog_path + 1) +
           ", the name of the boot catalog";
  if (result < 0) return "cannot make the boot catalog: " + libisofs_message(result);
  // The field is 16 bits; libisofs takes it as a short.
  el_torito_set_load_size(boot, static_cast<short>(content.catalog_count));
  // Readers of the disc on a PC see the user's files, not the catalog.
  iso_image_set_boot_catalog_hidden(image, LIBISO_HIDE_ON_RR | LIBISO_HIDE_ON_JOLIET);
  return {};
}

// The volume descriptors' dates are the volume's time in UTC, and every
// directory record of the three trees carries its node's modification
// time, not the time of the run; the boot catalog, whose node libisofs
// makes itself, takes the volume's time.
void set_volume_times(IsoWriteOpts* options, std::int64_t volume_time) {
  iso_write_opts_set_always_gmt(options, 1);
  iso_write_opts_set_dir_rec_mtime(options, 1 | 2 | 4);
  std::string digits = volume_time_digits(volume_time);
  const auto stamp = static_cast<time_t>(volume_time);
  iso_write_opts_set_pvd_times(options, stamp, stamp, 0, 0, digits.data());
}

// The last message that libisofs queued, emptying the queue; empty when
// there is none.
std::string last_libisofs_message() {
  std::string last;
  char minimum[] = "SORRY";
  char text[ISO_MSGS_MESSAGE_LEN];
  char severity[80];
  int code = 0;
  int image_id = 0;
  while (iso_obtain_msgs(minimum, &code, &image_id, text, severity) > 0) last = text;
  return last;
}

// libisofs's own words, but for its verdict on an image whose sectors
// came out elsewhere than it had laid them out.
std::string libisofs_failure(const std::string& why) {
  if (why.find("image end address mismatch") != std::string::npos ||
      why.find("tree end address mismatch") != std::string::npos)
    return "libisofs wrote the image in other places than it had laid it out; no disc was written";
  return "libisofs could not produce the image" + (why.empty() ? std::string() : ": " + why);
}

// The local path of a folder on the disc, found by its Rock Ridge names
// among the inputs; the disc's own path where the names do not lead to one.
std::string local_path_of(const iso_content& content, const std::string& disc_path) {
  const std::vector<scanned_input>* level = &content.inputs;
  const scanned_input* found = nullptr;
  std::size_t at = 1;  // behind the leading "/"
  while (at <= disc_path.size()) {
    std::size_t end = disc_path.find('/', at);
    if (end == std::string::npos) end = disc_path.size();
    const std::string name = disc_path.substr(at, end - at);
    found = nullptr;
    for (const scanned_input& input : *level)
      if (input.name == name) found = &input;
    if (found == nullptr) return (disc_path.empty() ? "/" : disc_path) + " on the disc";
    level = &found->children;
    at = end + 1;
  }
  return found != nullptr ? found->path : "the disc's root folder";
}

std::string overlong_folder_refusal(const iso_content& content, const std::string& disc_path) {
  return local_path_of(content, disc_path) +
         ": libisofs writes the Rock Ridge records of this folder's long names in more sectors than it "
         "lays out for them, so its image would be damaged; shorter names, or fewer of them in one folder, "
         "avoid this; no disc was written";
}

std::string copy_failure(const copy_fault_log& faults) {
  return message_for_problems("inputs could not be copied as they were", faults.faults()) +
         "; no disc was written";
}

}  // namespace

std::string write_iso(const iso_content& content, int fd, const iso_progress& progress) {
  if (const int started = start_libisofs(); started < 0) return "cannot start libisofs: " + libisofs_message(started);
  IsoImage* raw_image = nullptr;
  int result = iso_image_new(content.volume_id.c_str(), &raw_image);
  if (result < 0) return "cannot start an ISO image: " + libisofs_message(result);
  const std::unique_ptr<IsoImage, image_deleter> image(raw_image);

  // The files' streams log into this while libisofs's thread reads them.
  copy_fault_log faults;
  IsoDir* root = iso_image_get_root(image.get());
  set_attributes(reinterpret_cast<IsoNode*>(root), S_IFDIR, content.times.volume);
  std::string problem = add_dol(image.get(), content);
  for (const scanned_input& input : content.inputs) {
    if (!problem.empty()) break;
    problem = add_input(root, input, content.times, faults);
  }
  if (problem.empty()) problem = set_boot_entry(image.get(), content);
  if (!problem.empty()) return problem;

  IsoWriteOpts* raw_options = nullptr;
  result = iso_write_opts_new(&raw_options, 0);
  if (result < 0) return "cannot set up the ISO writer: " + libisofs_message(result);
  const std::unique_ptr<IsoWriteOpts, options_deleter> options(raw_options);
  iso_write_opts_set_iso_level(options.get(), 3);
  iso_write_opts_set_rockridge(options.get(), 1);
  // Rock Ridge 1.10's PX entries carry no file serial numbers: libisofs
  // would number folders and links in the order of their places in memory,
  // and no two runs would give the same bytes.
  iso_write_opts_set_rrip_version_1_10(options.get(), 1);
  iso_write_opts_set_joliet(options.get(), 1);
  iso_write_opts_set_joliet_long_names(options.get(), 1);
  // Folders deeper than eight stay where they are instead of moving to a
  // relocation folder, so that the FST, read from the tree, keeps them in place.
  iso_write_opts_set_allow_deep_paths(options.get(), 1);
  set_volume_times(options.get(), content.times.volume);

  last_libisofs_message();  // nothing of an earlier disc is taken for this one's
  burn_source* raw_burn = nullptr;
  result = iso_image_create_burn_source(image.get(), options.get(), &raw_burn);
  if (result < 0) return "cannot lay out the ISO image: " + libisofs_message(result);
  const std::unique_ptr<burn_source, burn_deleter> burn(raw_burn);

  const auto total = static_cast<std::uint64_t>(burn->get_size(burn.get()));
  if (total > content.largest_size) {
    burn->cancel(burn.get());
    return "the files do not fit on a console disc: the image would be " + std::to_string(total) +
           " bytes; a console disc holds " + std::to_string(content.largest_size);
  }
  // libisofs hands the image out a sector at a time: a read of more than
  // what is left gives nothing, so the sectors are gathered here. The
  // mender puts in the zero sectors that libisofs leaves out behind folders
  // of many long names; a sector it holds back goes out behind them.
  std::vector<unsigned char> chunk(chunk_size);
  directory_mender mender;
  std::vector<unsigned char> held(iso_sector);
  bool holding = false;
  std::uint32_t zeros = 0;
  std::uint64_t written = 0;
  while (written < total) {
    std::size_t filled = 0;
    while (filled < chunk.size() && written + filled < total) {
      unsigned char* into = chunk.data() + filled;
      filled += iso_sector;
      if (zeros > 0) {
        std::memset(into, 0, iso_sector);
        --zeros;
        continue;
      }
      if (holding) {
        std::memcpy(into, held.data(), iso_sector);
        holding = false;
        continue;
      }
      const int got = burn->read_xt(burn.get(), into, iso_sector);
      if (got != iso_sector || !faults.empty()) {
        burn->cancel(burn.get());
        if (!faults.empty()) return copy_failure(faults);
        return libisofs_failure(last_libisofs_message());
      }
      const directory_mender::step step = mender.next(into);
      if (step.overlong_folder) {
        burn->cancel(burn.get());
        return overlong_folder_refusal(content, *step.overlong_folder);
      }
      if (step.zeros_before > 0) {
        std::memcpy(held.data(), into, iso_sector);
        holding = true;
        zeros = step.zeros_before - 1;
        std::memset(into, 0, iso_sector);
      }
    }
    if (!write_all_at(fd, written, chunk.data(), filled)) {
      const std::string reason = std::strerror(errno);
      burn->cancel(burn.get());
      return "cannot write the disc: " + reason;
    }
    written += filled;
    if (progress) progress(written, total);
  }
  // The last file's stream is closed, and so checked, once its bytes are in
  // the image: a fault may come with the last sector.
  if (!faults.empty()) return copy_failure(faults);
  if (holding || zeros > 0)
    return "libisofs wrote " + std::to_string(mender.zeros_added()) +
           " sectors fewer than it laid out, which no padding of its folders makes up; no disc was written";
  return {};
}

}  // namespace vorlin
