#include "mkdisc/author_iso.h"

// Without libburn, libisofs.h defines struct burn_source itself.
#define LIBISOFS_WITHOUT_LIBBURN yes
#include <libisofs/libisofs.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>

#include "base/descriptor_io.h"
#include "disc/el_torito.h"
#include "mkdisc/copy_bodies.h"
#include "mkdisc/directory_mender.h"
#include "mkdisc/input_stream.h"
#include "mkdisc/read_back_volume.h"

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

// Where the streams of the files come from, and where their faults go.
struct stream_source {
  body_copy bodies;
  copy_fault_log& log;
};

IsoStream* stream_for(const scanned_input& input, const stream_source& source) {
  return source.bodies == body_copy::through_libisofs ? new_input_stream(input, source.log)
                                                      : new_stand_in_stream(input);
}

// The node for one scanned input, under its scanned name; what libisofs
// answered when it cannot be added.
int add_node(IsoDir* parent, const scanned_input& input, const stream_source& source, IsoNode*& node) {
  const char* name = input.name.c_str();
  switch (input.type) {
    case scanned_input::kind::file: {
      IsoStream* stream = stream_for(input, source);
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

std::string add_input(IsoDir* parent, const scanned_input& input, const disc_times& times,
                      const stream_source& source) {
  IsoNode* node = nullptr;
  const int result = add_node(parent, input, source, node);
  if (result == static_cast<int>(ISO_NODE_NAME_NOT_UNIQUE)) return root_name_taken(input);
  if (result < 0) return input.path + ": " + libisofs_message(result);
  set_attributes(node, input.info.st_mode, times.of(input.info.st_mtime));
  for (const scanned_input& child : input.children) {
    if (auto problem = add_input(reinterpret_cast<IsoDir*>(node), child, times, source); !problem.empty())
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

// An image laid out and ready to be read from libisofs.
struct started_image {
  std::unique_ptr<IsoImage, image_deleter> image;
  std::unique_ptr<IsoWriteOpts, options_deleter> options;
  std::unique_ptr<burn_source, burn_deleter> burn;
  std::uint64_t total = 0;
  // The mender puts in the zero sectors that libisofs leaves out behind
  // folders of many long names; a sector it holds back goes out behind
  // them. Its state runs on from one stretch of the image to the next.
  directory_mender mender;
  std::vector<unsigned char> held = std::vector<unsigned char>(iso_sector);
  bool holding = false;
  std::uint32_t zeros = 0;
};

// The image's tree: the DOL, the user's files and the boot entry.
std::string fill_image(const iso_content& content, const stream_source& source, started_image& out) {
  IsoImage* raw_image = nullptr;
  const int result = iso_image_new(content.volume_id.c_str(), &raw_image);
  if (result < 0) return "cannot start an ISO image: " + libisofs_message(result);
  out.image.reset(raw_image);

  IsoDir* root = iso_image_get_root(out.image.get());
  set_attributes(reinterpret_cast<IsoNode*>(root), S_IFDIR, content.times.volume);
  std::string problem = add_dol(out.image.get(), content);
  for (const scanned_input& input : content.inputs) {
    if (!problem.empty()) break;
    problem = add_input(root, input, content.times, source);
  }
  if (problem.empty()) problem = set_boot_entry(out.image.get(), content);
  return problem;
}

std::string set_write_options(const iso_content& content, started_image& out) {
  IsoWriteOpts* raw_options = nullptr;
  const int result = iso_write_opts_new(&raw_options, 0);
  if (result < 0) return "cannot set up the ISO writer: " + libisofs_message(result);
  out.options.reset(raw_options);
  IsoWriteOpts* options = out.options.get();
  iso_write_opts_set_iso_level(options, 3);
  iso_write_opts_set_rockridge(options, 1);
  // Rock Ridge 1.10's PX entries carry no file serial numbers: libisofs
  // would number folders and links in the order of their places in memory,
  // and no two runs would give the same bytes.
  iso_write_opts_set_rrip_version_1_10(options, 1);
  iso_write_opts_set_joliet(options, 1);
  iso_write_opts_set_joliet_long_names(options, 1);
  // Folders deeper than eight stay where they are instead of moving to a
  // relocation folder, so that the FST, read from the tree, keeps them in place.
  iso_write_opts_set_allow_deep_paths(options, 1);
  set_volume_times(options, content.times.volume);
  return {};
}

// The image laid out, ready to hand out its bytes, and its size known.
std::string lay_out_image(const iso_content& content, started_image& out) {
  last_libisofs_message();  // nothing of an earlier disc is taken for this one's
  burn_source* raw_burn = nullptr;
  const int result = iso_image_create_burn_source(out.image.get(), out.options.get(), &raw_burn);
  if (result < 0) return "cannot lay out the ISO image: " + libisofs_message(result);
  out.burn.reset(raw_burn);

  out.total = static_cast<std::uint64_t>(out.burn->get_size(out.burn.get()));
  if (out.total > content.largest_size) {
    out.burn->cancel(out.burn.get());
    return "the files do not fit on a console disc: the image would be " + std::to_string(out.total) +
           " bytes; a console disc holds " + std::to_string(content.largest_size);
  }
  return {};
}

std::string start_image(const iso_content& content, const stream_source& source, started_image& out) {
  if (const int started = start_libisofs(); started < 0) return "cannot start libisofs: " + libisofs_message(started);
  if (auto problem = fill_image(content, source, out); !problem.empty()) return problem;
  if (auto problem = set_write_options(content, out); !problem.empty()) return problem;
  return lay_out_image(content, out);
}

// The image's next sector, as libisofs gives it and the mender mends it.
std::string next_sector(const iso_content& content, started_image& started, const copy_fault_log& faults,
                        unsigned char* into) {
  if (started.zeros > 0) {
    std::memset(into, 0, iso_sector);
    --started.zeros;
    return {};
  }
  if (started.holding) {
    std::memcpy(into, started.held.data(), iso_sector);
    started.holding = false;
    return {};
  }
  burn_source* burn = started.burn.get();
  const int got = burn->read_xt(burn, into, iso_sector);
  if (got != iso_sector || !faults.empty()) {
    burn->cancel(burn);
    if (!faults.empty()) return copy_failure(faults);
    return libisofs_failure(last_libisofs_message());
  }
  const directory_mender::step step = started.mender.next(into);
  if (step.overlong_folder) {
    burn->cancel(burn);
    return overlong_folder_refusal(content, *step.overlong_folder);
  }
  if (step.zeros_before > 0) {
    std::memcpy(started.held.data(), into, iso_sector);
    started.holding = true;
    started.zeros = step.zeros_before - 1;
    std::memset(into, 0, iso_sector);
  }
  return {};
}

// Writes the image's bytes [from, until) as libisofs gives them, following
// the bytes before `from`, which it gave already.
std::string write_from_libisofs(const iso_content& content, started_image& started, std::uint64_t from,
                                std::uint64_t until, int fd, const copy_fault_log& faults,
                                const iso_progress& progress) {
  // libisofs hands the image out a sector at a time: a read of more than
  // what is left gives nothing, so the sectors are gathered here.
  std::vector<unsigned char> chunk(chunk_size);
  std::uint64_t written = from;
  while (written < until) {
    std::size_t filled = 0;
    while (filled < chunk.size() && written + filled < until) {
      if (auto problem = next_sector(content, started, faults, chunk.data() + filled); !problem.empty())
        return problem;
      filled += iso_sector;
    }
    if (!write_all_at(fd, written, chunk.data(), filled)) {
      const std::string reason = std::strerror(errno);
      started.burn->cancel(started.burn.get());
      return "cannot write the disc: " + reason;
    }
    written += filled;
    if (progress) progress(written, started.total);
  }
  return {};
}

std::string write_through_libisofs(const iso_content& content, int fd, const iso_progress& progress) {
  // The files' streams log into this while libisofs's thread reads them.
  copy_fault_log faults;
  started_image started;
  if (auto problem = start_image(content, {body_copy::through_libisofs, faults}, started); !problem.empty())
    return problem;
  if (auto problem = write_from_libisofs(content, started, 0, started.total, fd, faults, progress);
      !problem.empty())
    return problem;
  // The last file's stream is closed, and so checked, once its bytes are in
  // the image: a fault may come with the last sector.
  if (!faults.empty()) return copy_failure(faults);
  if (started.holding || started.zeros > 0)
    return "libisofs wrote " + std::to_string(started.mender.zeros_added()) +
           " sectors fewer than it laid out, which no padding of its folders makes up; no disc was written";
  return {};
}

// The structures from libisofs, up to where the files' bytes begin; then
// the files themselves, copied to the places the written tree gives them.
// The tree lies before the files' data, so it is read back before the
// sectors that follow it, up to the first file, come from libisofs.
// Nothing when libisofs laid the image out otherwise: the image is then
// for the plain way to write.
std::optional<std::string> write_structures_then_bodies(const iso_content& content, int fd,
                                                        const iso_progress& progress) {
  copy_fault_log faults;
  started_image started;
  if (auto problem = start_image(content, {body_copy::after_structures, faults}, started); !problem.empty())
    return problem;
  std::uint32_t data_start = 0;
  const bool known = iso_write_opts_get_data_start(started.options.get(), &data_start, 0) >= 0;
  const auto structures_end = static_cast<std::uint64_t>(sector_offset(data_start));
  if (!known || structures_end > started.total) {
    started.burn->cancel(started.burn.get());
    return std::nullopt;
  }
  if (auto problem = write_from_libisofs(content, started, 0, structures_end, fd, faults, progress);
      !problem.empty())
    return problem;
  iso_volume tree;
  body_plan plan;
  if (auto problem = read_back_volume(fd, read_back::tree_only, tree); !problem.empty()) {
    started.burn->cancel(started.burn.get());
    return problem;
  }
  if (!plan_bodies(tree, content, structures_end, started.total, plan)) {
    started.burn->cancel(started.burn.get());
    return std::nullopt;
  }
  if (auto problem = write_from_libisofs(content, started, structures_end, plan.start, fd, faults, progress);
      !problem.empty())
    return problem;
  // What libisofs would write from here on is the stand-ins' zeros.
  started.burn->cancel(started.burn.get());
  if (auto problem = copy_bodies(plan, content.dol, fd, started.total, progress, faults); !problem.empty())
    return problem;
  if (!faults.empty()) return copy_failure(faults);
  return std::string();
}

// The written tree is read back from `fd`: only a file open for reading too
// can have its files copied after its structures.
bool can_read_back(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && (flags & O_ACCMODE) == O_RDWR;
}

}  // namespace

std::string write_iso(const iso_content& content, int fd, const iso_progress& progress, body_copy* written_by) {
  if (content.bodies == body_copy::after_structures && can_read_back(fd)) {
    if (std::optional<std::string> result = write_structures_then_bodies(content, fd, progress)) {
      if (written_by != nullptr) *written_by = body_copy::after_structures;
      return *result;
    }
  }
  if (written_by != nullptr) *written_by = body_copy::through_libisofs;
  return write_through_libisofs(content, fd, progress);
}

}  // namespace vorlin
