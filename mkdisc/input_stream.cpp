#include "mkdisc/input_stream.h"

// Without libburn, libisofs.h defines struct burn_source itself.
#define LIBISOFS_WITHOUT_LIBBURN yes
#include <fcntl.h>
#include <libisofs/libisofs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

namespace vorlin {

namespace {

// struct iso_stream as libisofs lays it out. Its first member is named
// "class", so libisofs.h leaves it out of C++; this copy has the same
// members in the same order.
struct stream_record {
  IsoStreamIface* interface;
  int refcount;
  void* data;
};

// Marks the streams of this file as ours for libisofs's comparisons of
// stream identities: files with the same device and inode (hard links) are
// one file on the disc, written once. The identity handed out is the scan's
// number for the file, not its inode: libisofs numbers the disc's Rock Ridge
// inodes in the order of these identities, and the disc must not depend on
// where the file system put the files.
constexpr unsigned int input_fs_id = 0x766D6B64;

// libisofs's error codes are unsigned constants; its calls return them as int.
constexpr int error_code(unsigned int code) { return static_cast<int>(code); }

struct input_file {
  std::string path;
  struct stat scanned {};
  copy_fault_log* log = nullptr;
  std::uint64_t number = 0;
  int fd = -1;
  off_t position = 0;
  bool faulted = false;

  void fault(const std::string& why) {
    if (faulted) return;
    faulted = true;
    log->add(path + ": " + why);
  }
};

input_file& file_of(IsoStream* stream) {
  return *static_cast<input_file*>(reinterpret_cast<stream_record*>(stream)->data);
}

bool same_identity(const struct stat& now, const struct stat& scanned) {
  return now.st_dev == scanned.st_dev && now.st_ino == scanned.st_ino;
}

bool same_contents_as_scanned(const struct stat& now, const struct stat& scanned) {
  return now.st_size == scanned.st_size && now.st_mtim.tv_sec == scanned.st_mtim.tv_sec &&
         now.st_mtim.tv_nsec == scanned.st_mtim.tv_nsec;
}

// The path, the open file and the scan must still agree.
void check_still_scanned(input_file& file) {
  struct stat by_path {};
  struct stat open_file {};
  if (::stat(file.path.c_str(), &by_path) != 0) return file.fault(std::string("is gone: ") + std::strerror(errno));
  if (::fstat(file.fd, &open_file) != 0) return file.fault(std::strerror(errno));
  if (!same_identity(by_path, file.scanned) || !same_identity(open_file, file.scanned))
    return file.fault("was replaced while the disc was written");
  if (!same_contents_as_scanned(open_file, file.scanned))
    return file.fault("changed while the disc was written");
}

int open_input(IsoStream* stream) {
  input_file& file = file_of(stream);
  if (file.fd >= 0) return error_code(ISO_FILE_ALREADY_OPENED);
  file.position = 0;
  // Without blocking, so that a FIFO put in the file's place cannot hold the
  // run; the identity check below then refuses it.
  file.fd = ::open(file.path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (file.fd < 0) {
    file.fault(std::strerror(errno));
    return error_code(ISO_FILE_CANT_WRITE);
  }
  check_still_scanned(file);
  return file.faulted ? error_code(ISO_FILE_CANT_WRITE) : 1;
}

int close_input(IsoStream* stream) {
  input_file& file = file_of(stream);
  if (file.fd < 0) return error_code(ISO_FILE_NOT_OPENED);
  if (!file.faulted) check_still_scanned(file);
  ::close(file.fd);
  file.fd = -1;
  return 1;
}

off_t size_of_input(IsoStream* stream) { return file_of(stream).scanned.st_size; }

// The whole count, or what is left of the scanned size; a file that ends
// before its scanned size, or whose read fails, is a fault.
int read_input(IsoStream* stream, void* buffer, size_t count) {
  input_file& file = file_of(stream);
  if (file.fd < 0) return error_code(ISO_FILE_NOT_OPENED);
  if (file.faulted) return error_code(ISO_FILE_READ_ERROR);
  const off_t left = file.scanned.st_size - file.position;
  if (left <= 0) return 0;
  if (static_cast<off_t>(count) > left) count = static_cast<size_t>(left);
  auto* bytes = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < count) {
    const ssize_t got = ::pread(file.fd, bytes + done, count - done, file.position + static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      file.fault(std::string("cannot be read to its end: ") + std::strerror(errno));
      return error_code(ISO_FILE_READ_ERROR);
    }
    if (got == 0) {
      file.fault("became shorter while the disc was written");
      return error_code(ISO_FILE_READ_ERROR);
    }
    done += static_cast<size_t>(got);
  }
  file.position += static_cast<off_t>(done);
  return static_cast<int>(done);
}

int input_is_repeatable(IsoStream*) { return 1; }

void id_of_input(IsoStream* stream, unsigned int* fs_id, dev_t* dev_id, ino_t* ino_id) {
  const input_file& file = file_of(stream);
  *fs_id = input_fs_id;
  *dev_id = 0;
  *ino_id = static_cast<ino_t>(file.number);
}

void free_input(IsoStream* stream) {
  input_file* file = &file_of(stream);
  if (file->fd >= 0) ::close(file->fd);
  delete file;
}

IsoStreamIface input_interface = {
    0,  // the first version of the interface: the calls above are all it needs
    {'u', 's', 'e', 'r'},
    open_input,
    close_input,
    size_of_input,
    read_input,
    input_is_repeatable,
    id_of_input,
    free_input,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

void copy_fault_log::add(std::string fault) {
  const std::lock_guard<std::mutex> hold(lock_);
  faults_.push_back(std::move(fault));
}

std::vector<std::string> copy_fault_log::faults() const {
  const std::lock_guard<std::mutex> hold(lock_);
  return faults_;
}

bool copy_fault_log::empty() const {
  const std::lock_guard<std::mutex> hold(lock_);
  return faults_.empty();
}

iso_stream* new_input_stream(const scanned_input& scanned, copy_fault_log& log) {
  auto* file = new (std::nothrow) input_file{scanned.path, scanned.info, &log, scanned.file_number};
  // libisofs frees the record with free(): it comes from malloc.
  auto* record = static_cast<stream_record*>(std::malloc(sizeof(stream_record)));
  if (file == nullptr || record == nullptr) {
    delete file;
    std::free(record);
    return nullptr;
  }
  *record = {&input_interface, 1, file};
  return reinterpret_cast<iso_stream*>(record);
}

}  // namespace vorlin
