// libFuzzer target: the ISO patch job on small arbitrary images. The first
// input byte chooses a small disc size and the padding method, the rest is
// the image. A refused image must be left byte for byte as it was; a patched
// one must hold the boot header image, the right sector count, every other
// original byte and zeros after them.
#include <cstdio>
#include <cstdlib>

#include "fuzz/patch_iso_properties.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const vorlin::patch_options options = vorlin::fuzz::options_from_byte(data[0]);
  const std::span<const std::uint8_t> image(data + 1, size - 1);
  const vorlin::fuzz::job_run run = vorlin::fuzz::run_patch_iso(image, options);
  const std::string violation = vorlin::fuzz::patch_iso_violation(image, options, run);
  if (!violation.empty()) {
    std::fprintf(stderr, "patch_iso broke a rule: %s\n", violation.c_str());
    std::abort();
  }
  return 0;
}
