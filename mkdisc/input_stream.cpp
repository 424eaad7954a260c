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

bool same_identity(const struct stat& now, const struct stat& scanned) {
  return now.st_dev == scanned.st_dev && now.st_ino == scanned.st_ino;
}

bool same_contents_as_scanned(const struct stat& now, const struct stat& scanned) {
  return now.st_size == scanned.st_size && now.st_mtim.tv_sec == scanned.st_mtim.tv_sec &&
         now.st_mtim.tv_nsec == scanned.st_mtim.tv_nsec;
}

}  // namespace

checked_input::checked_input(const scanned_input& file, copy_fault_log& log)
    : path_(file.path), scanned_(file.info), number_(file.file_number), log_(&log) {}

checked_input::~checked_input() {
  if (fd_ >= 0) ::close(fd_);
}

void checked_input::fault(const std::string& why) {
  if (faulted_) return;
  faulted_ = true;
  log_->add(path_ + ": " + why);
}

// The path, the open file and the scan must still agree.
void checked_input::check_still_scanned() {
  struct stat by_path {};
  struct stat open_file {};
  if (::stat(path_.c_str(), &by_path) != 0) return fault(std::string("is gone: ") + std::strerror(errno));
  if (::fstat(fd_, &open_file) != 0) return fault(std::strerror(errno));
  if (!same_identity(by_path, scanned_) || !same_identity(open_file, scanned_))
    return fault("was replaced while the disc was written");
  if (!same_contents_as_scanned(open_file, scanned_)) return fault("changed while the disc was written");
}

bool checked_input::open() {
  position_ = 0;
  // Without blocking, so that a FIFO put in the file's place cannot hold the
  // run; the identity check below then refuses it.
  fd_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd_ < 0) {
    fault(std::strerror(errno));
    return false;
  }
  check_still_scanned();
  return !faulted_;
}

bool checked_input::close() {
  if (fd_ < 0) return false;
  if (!faulted_) check_still_scanned();
  ::close(fd_);
  fd_ = -1;
  return !faulted_;
}

long checked_input::read(void* into, std::size_t count) {
  if (fd_ < 0 || faulted_) return -1;
  const off_t left = scanned_.st_size - position_;
  if (left <= 0) return 0;
  if (static_cast<off_t>(count) > left) count = static_cast<std::size_t>(left);
  auto* bytes = static_cast<char*>(into);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t got = ::pread(fd_, bytes + done, count - done, position_ + static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      fault(std::string("cannot be read to its end: ") + std::strerror(errno));
      return -1;
    }
    if (got == 0) {
      fault("became shorter while the disc was written");
      return -1;
    }
    done += static_cast<std::size_t>(got);
  }
  position_ += static_cast<off_t>(done);
  return static_cast<long>(done);
}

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
// where the file system put the files. Both kinds of stream share it, so
// that an image has the same layout whichever kind it was made with.
constexpr unsigned int input_fs_id = 0x766D6B64;

// libisofs's error codes are unsigned constants; its calls return them as int.
constexpr int error_code(unsigned int code) { return static_cast<int>(code); }

void* data_of(IsoStream* stream) { return reinterpret_cast<stream_record*>(stream)->data; }

checked_input& input_of(IsoStream* stream) { return *static_cast<checked_input*>(data_of(stream)); }

int open_input(IsoStream* stream) {
  checked_input& file = input_of(stream);
  if (file.is_open()) return error_code(ISO_FILE_ALREADY_OPENED);
  return file.open() ? 1 : error_code(ISO_FILE_CANT_WRITE);
}

int close_input(IsoStream* stream) {
  checked_input& file = input_of(stream);
  if (!file.is_open()) return error_code(ISO_FILE_NOT_OPENED);
  file.close();
  return 1;
}

off_t size_of_input(IsoStream* stream) { return input_of(stream).scanned().st_size; }

// The whole count, or what is left of the scanned size; a file that ends
// before its scanned size, or whose read fails, is a fault.
int read_input(IsoStream* stream, void* buffer, size_t count) {
  checked_input& file = input_of(stream);
  if (!file.is_open()) return error_code(ISO_FILE_NOT_OPENED);
  const long got = file.read(buffer, count);
  return got < 0 ? error_code(ISO_FILE_READ_ERROR) : static_cast<int>(got);
}

int stream_is_repeatable(IsoStream*) { return 1; }

void id_from_scan(std::uint64_t file_number, unsigned int* fs_id, dev_t* dev_id, ino_t* ino_id) {
  *fs_id = input_fs_id;
  *dev_id = 0;
  *ino_id = static_cast<ino_t>(file_number);
}

void id_of_input(IsoStream* stream, unsigned int* fs_id, dev_t* dev_id, ino_t* ino_id) {
  id_from_scan(input_of(stream).file_number(), fs_id, dev_id, ino_id);
}

void free_input(IsoStream* stream) { delete &input_of(stream); }

IsoStreamIface input_interface = {
    0,  // the first version of the interface: the calls above are all it needs
    {'u', 's', 'e', 'r'},
    open_input,
    close_input,
    size_of_input,
    read_input,
    stream_is_repeatable,
    id_of_input,
    free_input,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// A stand-in keeps the scan and a position, so that it reads as many zeros
// as the file has bytes.
struct stand_in {
  struct stat scanned {};
  std::uint64_t file_number = 0;
  off_t position = 0;
  bool open = false;
};

stand_in& stand_in_of(IsoStream* stream) { return *static_cast<stand_in*>(data_of(stream)); }

int open_stand_in(IsoStream* stream) {
  stand_in& file = stand_in_of(stream);
  if (file.open) return error_code(ISO_FILE_ALREADY_OPENED);
  file.open = true;
  file.position = 0;
  return 1;
}

int close_stand_in(IsoStream* stream) {
  stand_in& file = stand_in_of(stream);
  if (!file.open) return error_code(ISO_FILE_NOT_OPENED);
  file.open = false;
  return 1;
}

off_t size_of_stand_in(IsoStream* stream) { return stand_in_of(stream).scanned.st_size; }

int read_stand_in(IsoStream* stream, void* buffer, size_t count) {
  stand_in& file = stand_in_of(stream);
  if (!file.open) return error_code(ISO_FILE_NOT_OPENED);
  const off_t left = file.scanned.st_size - file.position;
  if (left <= 0) return 0;
  if (static_cast<off_t>(count) > left) count = static_cast<size_t>(left);
  std::memset(buffer, 0, count);
  file.position += static_cast<off_t>(count);
  return static_cast<int>(count);
}

void id_of_stand_in(IsoStream* stream, unsigned int* fs_id, dev_t* dev_id, ino_t* ino_id) {
  id_from_scan(stand_in_of(stream).file_number, fs_id, dev_id, ino_id);
}

void free_stand_in(IsoStream* stream) { delete &stand_in_of(stream); }

IsoStreamIface stand_in_interface = {
    0,
    {'u', 's', 'e', 'r'},
    open_stand_in,
    close_stand_in,
    size_of_stand_in,
    read_stand_in,
    stream_is_repeatable,
    id_of_stand_in,
    free_stand_in,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// libisofs frees the record with free(): it comes from malloc.
template <typename Data>
iso_stream* new_stream(IsoStreamIface* interface, Data* data) {
  auto* record = static_cast<stream_record*>(std::malloc(sizeof(stream_record)));
  if (data == nullptr || record == nullptr) {
    delete data;
    std::free(record);
    return nullptr;
  }
  *record = {interface, 1, data};
  return reinterpret_cast<iso_stream*>(record);
}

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
  return new_stream(&input_interface, new (std::nothrow) checked_input(scanned, log));
}

iso_stream* new_stand_in_stream(const scanned_input& scanned) {
  return new_stream(&stand_in_interface, new (std::nothrow) stand_in{scanned.info, scanned.file_number});
}

}  // namespace vorlin
