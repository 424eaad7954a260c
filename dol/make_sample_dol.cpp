// Writes a small DOL that passes the boot check, for the README's first
// command and for trying the tool out: one text segment of PowerPC code
// that spins in place, one data segment and a BSS area.
//
//   make_sample_dol <path>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "base/endian.h"
#include "dol/dol_header.h"

namespace {

constexpr std::uint32_t text_address = 0x80003100;
constexpr std::uint32_t text_length = 0x200;
constexpr std::uint32_t data_address = 0x80003400;
constexpr std::uint32_t data_length = 0x40;
constexpr std::uint32_t bss_address = data_address + data_length;
constexpr std::uint32_t bss_length = 0x100;

constexpr std::uint32_t powerpc_nop = 0x60000000;          // ori r0,r0,0
constexpr std::uint32_t powerpc_branch_to_self = 0x48000000;  // b .

// Text segment 0 is word k = 0 of each table; data segment 0 is word 7.
constexpr std::size_t text_0 = 0;
constexpr std::size_t data_0 = vorlin::dol_text_segment_count;

void store_word(std::vector<std::uint8_t>& file, std::size_t at, std::uint32_t value) {
  vorlin::store_be32(&file[at], value);
}

std::vector<std::uint8_t> sample_dol() {
  const std::uint32_t text_offset = vorlin::dol_header_size;
  const std::uint32_t data_offset = text_offset + text_length;
  std::vector<std::uint8_t> file(data_offset + data_length, 0);

  store_word(file, vorlin::dol_offset_table + 4 * text_0, text_offset);
  store_word(file, vorlin::dol_address_table + 4 * text_0, text_address);
  store_word(file, vorlin::dol_length_table + 4 * text_0, text_length);
  store_word(file, vorlin::dol_offset_table + 4 * data_0, data_offset);
  store_word(file, vorlin::dol_address_table + 4 * data_0, data_address);
  store_word(file, vorlin::dol_length_table + 4 * data_0, data_length);
  store_word(file, vorlin::dol_bss_address_offset, bss_address);
  store_word(file, vorlin::dol_bss_length_offset, bss_length);
  store_word(file, vorlin::dol_entry_point_offset, text_address);

  // The program runs a slide of no-ops into a branch to itself, so that
  // once started it stays put instead of running off its end.
  const std::uint32_t last_word = text_offset + text_length - 4;
  for (std::uint32_t at = text_offset; at < last_word; at += 4) store_word(file, at, powerpc_nop);
  store_word(file, last_word, powerpc_branch_to_self);

  constexpr char greeting[] = "vorlin sample program";
  for (std::size_t i = 0; i < sizeof greeting; ++i)
    file[data_offset + i] = static_cast<std::uint8_t>(greeting[i]);
  return file;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: make_sample_dol <path>\n", stderr);
    return 2;
  }
  const std::vector<std::uint8_t> file = sample_dol();
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) {
    std::fprintf(stderr, "make_sample_dol: cannot create %s\n", argv[1]);
    return 1;
  }
  const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
  const bool closed = std::fclose(out) == 0;
  if (!written || !closed) {
    std::fprintf(stderr, "make_sample_dol: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
