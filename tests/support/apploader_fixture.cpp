#include "tests/support/apploader_fixture.h"

#include <gtest/gtest.h>


#include "tests/support/patch_test_support.h"
#include "tests/support/temp_dir.h"

namespace vorlin::test {

const elf_symbols& apploader_symbols() {
  static const elf_symbols symbols = [] {
    auto read = elf_symbols::read(VORLIN_APPLOADER_ELF);
    if (!read) throw std::runtime_error("cannot read the apploader's ELF " VORLIN_APPLOADER_ELF);
    return *read;
  }();
  return symbols;
}

std::vector<std::uint8_t> apploader_body() { return read_file(VORLIN_APPLOADER_BODY); }

std::vector<std::uint8_t> patched_disc(const iso_spec& spec) {
  temp_dir dir;
  const std::string path = dir.write_file("image.iso", build_el_torito_iso(spec));
  patch_options options;
  options.disc_size = test_disc_size;
  const int result = run_patch_job(path, options).result;
  EXPECT_EQ(result, 1) << "patch_iso refused the test image";
  if (result != 1) return {};
  return read_file(path);
}

std::vector<std::uint8_t> header_only_dol(const dol_spec& spec, std::uint32_t file_size) {
  std::vector<std::uint8_t> dol = build_dol_header(spec);
  dol.resize(file_size, 0);
  return dol;
}

boot_run boot(const std::vector<std::uint8_t>& disc, bool with_report_routine,
              std::uint8_t memory_fill) {
  memory_disc_reader reader(disc);
  boot_options options;
  options.with_report_routine = with_report_routine;
  options.memory_fill = memory_fill;
  options.fatal_stop_address = apploader_symbols().address_of("fatal_stop");
  boot_run run = run_boot_rom(reader, options);
  // Every read that the apploader asks for, in every test, is whole blocks.
  for (const auto& request : run.requests) {
    EXPECT_EQ(request.address % 32, 0u) << "request in call " << request.main_call;
    EXPECT_EQ(request.length % 32, 0u) << "request in call " << request.main_call;
  }
  return run;
}

}  // namespace vorlin::test
