#include "iso/unshown_output.h"

namespace vorlin {

namespace {

#if defined(_WIN32)
constexpr const char* null_device = "NUL";
#else
constexpr const char* null_device = "/dev/null";
#endif

}  // namespace

unshown_output::unshown_output() : stream_(std::fopen(null_device, "w")) {
  if (stream_ == nullptr) stream_ = std::tmpfile();
}

unshown_output::~unshown_output() {
  if (stream_ != nullptr) std::fclose(stream_);
}

}  // namespace vorlin
