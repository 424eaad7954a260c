#pragma once
// Instruction words of the console's processor, for fixtures that write
// small routines by hand.

#include <cstdint>

namespace vorlin::test::ppc {

inline constexpr std::uint32_t reg(int n, int shift) { return static_cast<std::uint32_t>(n) << shift; }
inline constexpr std::uint32_t low(std::uint32_t v) { return v & 0xFFFF; }

inline constexpr std::uint32_t addi(int d, int a, std::int16_t imm) {
  return 0x38000000 | reg(d, 21) | reg(a, 16) | low(static_cast<std::uint16_t>(imm));
}
inline constexpr std::uint32_t li(int d, std::int16_t imm) { return addi(d, 0, imm); }
inline constexpr std::uint32_t lis(int d, std::uint16_t imm) { return 0x3C000000 | reg(d, 21) | imm; }
inline constexpr std::uint32_t ori(int a, int s, std::uint16_t imm) {
  return 0x60000000 | reg(s, 21) | reg(a, 16) | imm;
}
inline constexpr std::uint32_t stw(int s, std::int16_t d, int a) {
  return 0x90000000 | reg(s, 21) | reg(a, 16) | low(static_cast<std::uint16_t>(d));
}
inline constexpr std::uint32_t lwz(int d, std::int16_t disp, int a) {
  return 0x80000000 | reg(d, 21) | reg(a, 16) | low(static_cast<std::uint16_t>(disp));
}
inline constexpr std::uint32_t add(int d, int a, int b) { return 0x7C000214 | reg(d, 21) | reg(a, 16) | reg(b, 11); }
inline constexpr std::uint32_t mtctr(int s) { return 0x7C0903A6 | reg(s, 21); }
inline constexpr std::uint32_t mtlr(int s) { return 0x7C0803A6 | reg(s, 21); }
inline constexpr std::uint32_t mflr(int d) { return 0x7C0802A6 | reg(d, 21); }
inline constexpr std::uint32_t dcbf(int b) { return 0x7C0000AC | reg(b, 11); }
inline constexpr std::uint32_t dcbst(int b) { return 0x7C00006C | reg(b, 11); }
inline constexpr std::uint32_t icbi(int b) { return 0x7C0007AC | reg(b, 11); }
inline constexpr std::uint32_t cmpwi(int a, std::int16_t imm) {
  return 0x2C000000 | reg(a, 16) | low(static_cast<std::uint16_t>(imm));
}
// beq to the instruction `words` after this one.
inline constexpr std::uint32_t beq_forward(int words) { return 0x41820000 | low(static_cast<std::uint16_t>(4 * words)); }
inline constexpr std::uint32_t bctrl = 0x4E800421;
inline constexpr std::uint32_t sync = 0x7C0004AC;
inline constexpr std::uint32_t isync = 0x4C00012C;
inline constexpr std::uint32_t nop = 0x60000000;
inline constexpr std::uint32_t blr = 0x4E800020;
inline constexpr std::uint32_t blrl = 0x4E800021;
inline constexpr std::uint32_t branch_to_self = 0x48000000;
// bdnz to the instruction `words` before this one.
inline constexpr std::uint32_t bdnz_back(int words) {
  return 0x42000000 | low(static_cast<std::uint16_t>(-4 * words));
}
inline constexpr std::uint32_t mftb(int d) { return 0x7C0C42E6 | reg(d, 21); }
inline constexpr std::uint32_t mftbu(int d) { return 0x7C0D42E6 | reg(d, 21); }
inline constexpr std::uint32_t mfspr_tbl(int d) { return 0x7C0C42A6 | reg(d, 21); }
inline constexpr std::uint32_t mfdec(int d) { return 0x7C1602A6 | reg(d, 21); }
inline constexpr std::uint32_t mtdec(int s) { return 0x7C1603A6 | reg(s, 21); }
inline constexpr std::uint32_t mttbl(int s) { return 0x7C1C43A6 | reg(s, 21); }
inline constexpr std::uint32_t mttbu(int s) { return 0x7C1D43A6 | reg(s, 21); }

// lis + ori: a 32-bit constant in register d, two words.
inline constexpr std::uint32_t load_high(int d, std::uint32_t v) { return lis(d, static_cast<std::uint16_t>(v >> 16)); }
inline constexpr std::uint32_t load_low(int d, std::uint32_t v) { return ori(d, d, static_cast<std::uint16_t>(v)); }

}  // namespace vorlin::test::ppc
