// make_dol: the build's converter from the sample program's ELF to a DOL.
//   make_dol input.elf output.dol
// Prints nothing on success; on failure one line on standard error and exit
// status 1, and no output file is left behind.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "disc/elf_to_dol.h"

namespace {

int fail(const std::string& message) {
  std::fprintf(stderr, "make_dol: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return fail("usage: make_dol input.elf output.dol");
  const std::string input = argv[1];
  const std::string output = argv[2];

  std::ifstream in(input, std::ios::binary);
  if (!in) return fail(input + ": cannot open");
  const std::vector<std::uint8_t> elf{std::istreambuf_iterator<char>(in), {}};
  if (in.bad()) return fail(input + ": cannot read");

  const vorlin::elf_to_dol_result result = vorlin::elf_to_dol(elf);
  if (!result.error.empty()) return fail(input + ": " + result.error);

  std::ofstream out(output, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(result.dol.data()),
            static_cast<std::streamsize>(result.dol.size()));
  out.close();
  if (!out) {
    std::error_code ignored;
    std::filesystem::remove(output, ignored);
    return fail(output + ": cannot write");
  }
  return 0;
}
