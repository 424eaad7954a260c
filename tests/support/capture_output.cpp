/*
 * Lends a job a stream to write to, then returns the job's result together with the text it wrote.
 * Both builds of the stream class offer the same stream() and text(), so the capture functions are
 * free of platform checks. Reading the text closes the stream, so it is done once, after the job
 * has returned.
 */
#include "tests/support/capture_output.h"

#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "tests/support/temp_dir.h"

namespace vorlin::test {
namespace {

#if defined(_WIN32)
// A file in a temporary folder of its own, read back whole.
class captured_stream {
 public:
  explicit captured_stream(const char* name) : path_(dir_.path(name)) {
    stream_ = std::fopen(path_.c_str(), "w+b");
    if (stream_ == nullptr) throw std::runtime_error("cannot create " + path_);
  }
  captured_stream(const captured_stream&) = delete;
  captured_stream& operator=(const captured_stream&) = delete;
  // Closes the stream if text() never ran, as when the job throws. Members are destroyed after
  // this body, so the file is closed before dir_ goes.
  ~captured_stream() {
    if (stream_ != nullptr) std::fclose(stream_);
  }
  std::FILE* stream() const { return stream_; }
  std::string text() {
    std::string text;
    std::rewind(stream_);
    char chunk[4096];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, stream_)) > 0) text.append(chunk, got);
    std::fclose(stream_);
    stream_ = nullptr;
    return text;
  }

 private:
  temp_dir dir_;
  std::string path_;
  std::FILE* stream_ = nullptr;
};
#else
// A stream in memory.
class captured_stream {
 public:
  explicit captured_stream(const char*) {
    // The stream keeps the addresses of both members and updates them on flush and close, so this
    // object must stay where it is.
    stream_ = open_memstream(&text_, &length_);
    if (stream_ == nullptr) throw std::runtime_error("open_memstream failed");
  }
  captured_stream(const captured_stream&) = delete;
  captured_stream& operator=(const captured_stream&) = delete;
  ~captured_stream() {
    if (stream_ != nullptr) std::fclose(stream_);
    // The buffer belongs to the caller of open_memstream, and is freed only after fclose has
    // finished with it.
    std::free(text_);
  }
  std::FILE* stream() const { return stream_; }
  std::string text() {
    std::fclose(stream_);  // sets text_ and length_ to what was written
    stream_ = nullptr;
    // Passing the length keeps any zero bytes the job printed.
    return std::string(text_, length_);
  }

 private:
  char* text_ = nullptr;
  std::size_t length_ = 0;
  std::FILE* stream_ = nullptr;
};
#endif

}  // namespace

captured_run capture_output(const std::function<int(std::FILE* out)>& job) {
  captured_stream out("output");
  captured_run run;
  run.result = job(out.stream());
  run.out = out.text();
  return run;
}

captured_run capture_output_and_errors(const std::function<int(std::FILE* out, std::FILE* err)>& job) {
  captured_stream out("output");
  captured_stream err("errors");
  captured_run run;
  run.result = job(out.stream(), err.stream());
  run.out = out.text();
  run.err = err.text();
  return run;
}

}  // namespace vorlin::test
