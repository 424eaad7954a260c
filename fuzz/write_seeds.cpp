// Writes the seed corpora of the fuzz targets, built in code from the same
// fixtures as the tests:  write_seeds DIR  fills DIR/check_dol and
// DIR/patch_iso (and DIR/apploader_boot and DIR/apploader_shortcuts when
// those targets are built).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/seeds.h"
#if defined(VORLIN_FUZZ_APPLOADER_BOOT)
#include "fuzz/apploader_boot.h"
#include "fuzz/machine_shortcuts.h"
#endif

namespace {

void write_corpus(const std::filesystem::path& dir,
                  const std::vector<std::vector<std::uint8_t>>& inputs) {
  std::filesystem::create_directories(dir);
  int number = 0;
  for (const auto& input : inputs) {
    std::ofstream file(dir / ("seed-" + std::to_string(number++)), std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size()));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_seeds DIR\n");
    return 2;
  }
  const std::filesystem::path root = argv[1];
  write_corpus(root / "check_dol", vorlin::fuzz::check_dol_seeds());
  write_corpus(root / "patch_iso", vorlin::fuzz::patch_iso_seeds());
#if defined(VORLIN_FUZZ_APPLOADER_BOOT)
  write_corpus(root / "apploader_boot", vorlin::fuzz::apploader_boot_seeds());
  write_corpus(root / "apploader_shortcuts", vorlin::fuzz::machine_shortcut_seeds());
#endif
  return 0;
}
