/*
 * Assembles apploader bodies from PowerPC instruction words and places them in a small disc image.
 * The generators at the end supply word lists for a loader's main and close routines;
 * hand_apploader_body joins the routines behind an entry stub and stores them big-endian, and
 * apploader_disc_of_body adds the header and payload. The stub holds absolute addresses, so such a
 * body must run at hand_apploader_address. Loop branches count words, so adding or removing a word
 * inside a loop means recounting them.
 */
#include "tests/support/hand_apploader.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "base/endian.h"
#include "tests/support/ppc_words.h"

namespace vorlin::test {

namespace {

constexpr std::size_t header_offset = 0x2440;
constexpr std::size_t body_offset = 0x2460;
constexpr std::size_t payload_offset = hand_payload_offset;
// Length of the entry stub: three groups of load_high, load_low and stw, then blr. The routine
// addresses are computed from it, so stub and constant must change together.
constexpr std::size_t entry_words = 10;

void append(std::vector<std::uint32_t>& to, const std::vector<std::uint32_t>& words) {
  to.insert(to.end(), words.begin(), words.end());
}

}  // namespace

std::vector<std::uint8_t> hand_apploader_body(const hand_apploader& loader) {
  const std::uint32_t init = hand_apploader_address + 4 * entry_words;
  // With the default one-word init, init starts at 0x81200028 and main at 0x8120002C. The routines
  // must be appended in this same order.
  const std::uint32_t main = init + 4 * static_cast<std::uint32_t>(loader.init.size());
  const std::uint32_t close = main + 4 * static_cast<std::uint32_t>(loader.main.size());
  // loader_entry(init_out r3, main_out r4, close_out r5).
  std::vector<std::uint32_t> words = {
      ppc::load_high(6, init),  ppc::load_low(6, init),  ppc::stw(6, 0, 3),
      ppc::load_high(6, main),  ppc::load_low(6, main),  ppc::stw(6, 0, 4),
      ppc::load_high(6, close), ppc::load_low(6, close), ppc::stw(6, 0, 5),
      ppc::blr};
  append(words, loader.init);
  append(words, loader.main);
  append(words, loader.close);
  // Rounds up to a multiple of 32: 26 words take 104 bytes and give a 128-byte body, zero behind
  // the last routine.
  std::vector<std::uint8_t> body((4 * words.size() + 31) & ~std::size_t{31}, 0);
  for (std::size_t i = 0; i < words.size(); ++i) store_be32(&body[4 * i], words[i]);
  return body;
}

std::vector<std::uint8_t> hand_apploader_disc(const hand_apploader& loader,
                                              const std::vector<std::uint8_t>& payload) {
  return apploader_disc_of_body(hand_apploader_body(loader), payload);
}

std::vector<std::uint8_t> apploader_disc_of_body(const std::vector<std::uint8_t>& body,
                                                 const std::vector<std::uint8_t>& payload) {
  // Checked before the copies, which test no bounds themselves: the body may take 0x5BA0 bytes at
  // most, the payload 0x8000.
  if (body_offset + body.size() > payload_offset || payload_offset + payload.size() > hand_disc_size)
    throw std::length_error("the hand-written apploader or its payload does not fit the disc");
  std::vector<std::uint8_t> disc(hand_disc_size, 0);
  std::memcpy(&disc[header_offset], "2004/02/01", 10);
  store_be32(&disc[header_offset + 0x10], hand_apploader_address);
  store_be32(&disc[header_offset + 0x14], static_cast<std::uint32_t>(body.size()));
  std::copy(body.begin(), body.end(), disc.begin() + body_offset);
  std::copy(payload.begin(), payload.end(), disc.begin() + payload_offset);
  return disc;
}

}  // namespace vorlin::test

namespace vorlin::test {


namespace {
constexpr std::uint32_t cmplw_r8_r7 = 0x7C083840;
constexpr std::uint32_t blt_back_two = 0x4180FFF8;
// Keeps the low 16 bits of the negative byte offset: bne_back(9) is -36, giving 0x4082FFDC.
constexpr std::uint32_t bne_back(int words) { return 0x40820000 | ((-4 * words) & 0xFFFF); }
}  // namespace

std::vector<std::uint32_t> spinning_main(std::uint32_t passes) {
  // The bdnz branches to itself until CTR is 0. The stores put 0x80004000, 0 and 0 where r3, r4
  // and r5 point; r3 becomes the result 1 only after its store.
  return {ppc::load_high(6, passes), ppc::load_low(6, passes), ppc::mtctr(6), ppc::bdnz_back(0),
          ppc::lis(6, 0x8000),      ppc::ori(6, 6, 0x4000),   ppc::stw(6, 0, 3), ppc::li(6, 0),
          ppc::stw(6, 0, 4),        ppc::stw(6, 0, 5),        ppc::li(3, 1),     ppc::blr};
}

// The count is tested after each pass, so `times` must be at least 1. The outer branch returns to
// the lis, which restarts r8 and CTR for the next pass.
std::vector<std::uint32_t> flushing_main(std::int16_t times) {
  const std::uint32_t blocks = 0x01800000 / 32;
  return {ppc::li(7, times),          ppc::lis(8, 0x8000),    ppc::load_high(9, blocks),
          ppc::load_low(9, blocks),   ppc::mtctr(9),          ppc::dcbf(8),
          ppc::addi(8, 8, 32),        ppc::bdnz_back(2),      ppc::addi(7, 7, -1),
          ppc::cmpwi(7, 0),           bne_back(9),            ppc::li(3, 0),
          ppc::blr};
}

std::vector<std::uint32_t> waiting_main(std::uint32_t ticks) {
  return {ppc::mftb(6), ppc::load_high(7, ticks), ppc::load_low(7, ticks), ppc::add(7, 6, 7),
          ppc::mftb(8), cmplw_r8_r7,              blt_back_two,            ppc::li(3, 0),
          ppc::blr};
}

std::vector<std::uint32_t> self_rewriting_main(std::uint32_t passes) {
  const auto mr = [](int a, int s) { return 0x7C000378u | (std::uint32_t(s) << 21) | (std::uint32_t(a) << 16) | (std::uint32_t(s) << 11); };
  // r8 points at the loop's last-but-one word, which takes r6 and r7 in turn.
  return {ppc::mflr(11),           0x48000005 /* bl +4: LR = the next word */, ppc::mflr(8),
          ppc::addi(8, 8, 4 * 15), ppc::mtlr(11),
          ppc::load_high(6, ppc::nop), ppc::load_low(6, ppc::nop), ppc::load_high(7, ppc::li(9, 1)),
          ppc::load_low(7, ppc::li(9, 1)), ppc::load_high(10, passes), ppc::load_low(10, passes), ppc::mtctr(10),
          ppc::stw(6, 0, 8),       ppc::dcbst(8), ppc::sync, ppc::icbi(8), ppc::isync,
          ppc::nop,                mr(10, 6),     mr(6, 7),  mr(7, 10),   ppc::bdnz_back(9),
          ppc::li(3, 0),           ppc::blr};
}

std::vector<std::uint32_t> entry_close() { return {ppc::lis(3, 0x8000), ppc::ori(3, 3, 0x3100), ppc::blr}; }

}  // namespace vorlin::test
