#include "base/platform_file.h"

#include <utility>

#include <sys/stat.h>  // stat and _stat64 alike

#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>
#endif
#if !defined(_WIN32)
#include <cerrno>
#endif
#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include "base/windows_utf16.h"
#endif

namespace vorlin {

namespace {

#if defined(_WIN32)
int seek_stream(std::FILE* stream, std::int64_t offset, int whence) {
  return _fseeki64(stream, offset, whence);
}
std::int64_t tell_stream(std::FILE* stream) { return _ftelli64(stream); }

// POSIX opens a directory for reading and then reads no bytes from it; the
// Windows C runtime refuses to open it. So that both jobs say the same about
// a directory everywhere, a directory is opened here as a handle whose reads fail.
std::FILE* open_directory_for_reading(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
    return nullptr;
  const HANDLE handle =
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
  if (descriptor < 0) {
    CloseHandle(handle);
    return nullptr;
  }
  std::FILE* stream = _fdopen(descriptor, "rb");
  if (stream == nullptr) _close(descriptor);
  return stream;
}

// The path is UTF-8; the wide call takes any name that Windows can hold,
// where the ANSI call would lose what the code page has no letter for.
std::FILE* open_by_wide_name(const char* path, platform_file::access how) {
  const std::optional<std::wstring> wide_path = utf16_from_utf8(path);
  if (!wide_path) return nullptr;
  std::FILE* stream = _wfopen(wide_path->c_str(), how == platform_file::access::read_only ? L"rb" : L"r+b");
  if (stream == nullptr && how == platform_file::access::read_only)
    stream = open_directory_for_reading(*wide_path);
  return stream;
}

// What SetFileInformationByHandle answers when the file system has no such
// call, as opposed to a refusal such as a full disk.
bool means_unsupported(DWORD error) {
  return error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED ||
         error == ERROR_INVALID_FUNCTION || error == ERROR_CALL_NOT_IMPLEMENTED;
}
#else
int seek_stream(std::FILE* stream, std::int64_t offset, int whence) {
  return fseeko(stream, static_cast<off_t>(offset), whence);
}
std::int64_t tell_stream(std::FILE* stream) { return static_cast<std::int64_t>(ftello(stream)); }

// Only regular files (and, for reading, directories, which read as empty)
// are opened. Opened plainly, a FIFO with no writer blocks the open for
// ever, and a FIFO opened for reading and writing never ends its reads;
// a device would be read, and perhaps written, as an image. So the file is
// opened without blocking, looked at, refused unless it is a regular file or
// a directory, and only then switched back to ordinary blocking access.
std::FILE* open_regular_file(const char* path, platform_file::access how) {
  const bool read_only = how == platform_file::access::read_only;
  const int descriptor =
      open(path, (read_only ? O_RDONLY : O_RDWR) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0) return nullptr;
  struct stat status {};
  const bool accepted = fstat(descriptor, &status) == 0 &&
                        (S_ISREG(status.st_mode) || (read_only && S_ISDIR(status.st_mode)));
  const int flags = accepted ? fcntl(descriptor, F_GETFL) : -1;
  if (flags < 0 || fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(descriptor);
    return nullptr;
  }
  std::FILE* stream = fdopen(descriptor, read_only ? "rb" : "r+b");
  if (stream == nullptr) ::close(descriptor);
  return stream;
}
#endif

}  // namespace

std::optional<file_type> type_of_path(const char* path) {
#if defined(_WIN32)
  struct _stat64 status;
  if (_stat64(path, &status) != 0) return std::nullopt;
  const auto mode = status.st_mode & _S_IFMT;
  if (mode == _S_IFREG) return file_type::regular;
  if (mode == _S_IFDIR) return file_type::directory;
  if (mode == _S_IFIFO) return file_type::fifo;
  if (mode == _S_IFCHR) return file_type::character_device;
  return file_type::other;
#else
  struct stat status;
  if (stat(path, &status) != 0) return std::nullopt;
  if (S_ISREG(status.st_mode)) return file_type::regular;
  if (S_ISDIR(status.st_mode)) return file_type::directory;
  if (S_ISFIFO(status.st_mode)) return file_type::fifo;
  if (S_ISCHR(status.st_mode)) return file_type::character_device;
  if (S_ISBLK(status.st_mode)) return file_type::block_device;
  if (S_ISSOCK(status.st_mode)) return file_type::socket;
  return file_type::other;
#endif
}

std::optional<platform_file> platform_file::open_existing(const char* path, access how) {
#if defined(_WIN32)
  // "r" modes never create or truncate; "b" keeps Windows from translating bytes.
  std::FILE* stream = open_by_wide_name(path, how);
#else
  // Without O_CREAT and O_TRUNC the file is never created or truncated.
  std::FILE* stream = open_regular_file(path, how);
#endif
  if (stream == nullptr) return std::nullopt;
  // Unbuffered: every read and write is one request of the caller's size, and
  // a write that fails leaves no bytes behind in a buffer that a later
  // close could still put into the file.
  std::setvbuf(stream, nullptr, _IONBF, 0);
  return platform_file(stream);
}

platform_file::platform_file(platform_file&& other) noexcept
    : stream_(std::exchange(other.stream_, nullptr)) {}

platform_file& platform_file::operator=(platform_file&& other) noexcept {
  if (this != &other) {
    close();
    stream_ = std::exchange(other.stream_, nullptr);
  }
  return *this;
}

platform_file::~platform_file() { close(); }

bool platform_file::seek_to(std::int64_t offset) {
  if (offset < 0) return false;
  return seek_stream(stream_, offset, SEEK_SET) == 0;
}

bool platform_file::seek_to_end() { return seek_stream(stream_, 0, SEEK_END) == 0; }

std::optional<std::int64_t> platform_file::size() {
  if (!seek_to_end()) return std::nullopt;
  const std::optional<std::int64_t> end = tell();
  if (!end || !seek_to(0)) return std::nullopt;
  return end;
}

std::optional<std::int64_t> platform_file::tell() {
  const std::int64_t position = tell_stream(stream_);
  if (position < 0) return std::nullopt;
  return position;
}

std::size_t platform_file::read(void* buffer, std::size_t count) {
  return std::fread(buffer, 1, count, stream_);
}

bool platform_file::read_failed() const { return std::ferror(stream_) != 0; }

std::size_t platform_file::write(const void* buffer, std::size_t count) {
  return std::fwrite(buffer, 1, count, stream_);
}

bool platform_file::close() {
  if (stream_ == nullptr) return true;
  const bool closed = std::fclose(stream_) == 0;
  stream_ = nullptr;
  return closed;
}

bool platform_file::truncate_to(std::int64_t size) {
  if (size < 0) return false;
#if defined(_WIN32)
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream_)));
  LARGE_INTEGER end;
  end.QuadPart = size;
  if (handle == INVALID_HANDLE_VALUE || !SetFilePointerEx(handle, end, nullptr, FILE_BEGIN) ||
      !SetEndOfFile(handle))
    return false;
#else
  if (ftruncate(fileno(stream_), static_cast<off_t>(size)) != 0) return false;
#endif
  return seek_to(size);
}

bool platform_file::sync_data() {
#if defined(_WIN32)
  return _commit(_fileno(stream_)) == 0;
#else
  return fdatasync(fileno(stream_)) == 0;
#endif
}

platform_file::extend_result platform_file::extend_to(std::int64_t old_end, std::int64_t new_end) {
#if defined(_WIN32)
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream_)));
  if (handle == INVALID_HANDLE_VALUE) return extend_result::failed;
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = new_end;
  if (!SetFileInformationByHandle(handle, FileEndOfFileInfo, &end, sizeof end))
    return means_unsupported(GetLastError()) ? extend_result::unsupported : extend_result::failed;
  (void)old_end;
  return size() == new_end ? extend_result::extended : extend_result::failed;
#else
  const int descriptor = fileno(stream_);
  if (::ftruncate(descriptor, static_cast<off_t>(new_end)) != 0) {
    // EPERM: an append-only file, which appends still reach; EINVAL and the
    // rest: a file system that cannot move the end this way.
    if (errno == EPERM || errno == EINVAL || errno == EOPNOTSUPP || errno == ENOSYS)
      return extend_result::unsupported;
    return extend_result::failed;
  }
  // A file system that said yes and kept the old length (some FUSE file
  // systems do) gets the zeros written instead, from where the file ended.
  struct stat status {};
  if (::fstat(descriptor, &status) != 0) return extend_result::failed;
  if (status.st_size != static_cast<off_t>(new_end)) {
    return ::ftruncate(descriptor, static_cast<off_t>(old_end)) == 0 ? extend_result::unsupported
                                                                     : extend_result::failed;
  }
  return extend_result::extended;
#endif
}

}  // namespace vorlin
