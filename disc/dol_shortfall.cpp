/*
 * Compares a file's size with the end of its furthest segment and words the warning for a file
 * that is too short.
 */
#include "disc/dol_shortfall.h"

#include "base/hex_text.h"

namespace vorlin {

std::optional<dol_shortfall> dol_file_shortfall(const dol_header& header, std::uint64_t file_size) {
  const std::uint64_t segments_end = dol_total_size(header);
  if (file_size >= segments_end) return std::nullopt;
  return dol_shortfall{file_size, segments_end};
}

std::string dol_shortfall_warning(const dol_shortfall& shortfall) {
  // Unsigned, so segments_end must not be below file_size; dol_file_shortfall returns a value only
  // when it is larger.
  const std::uint64_t missing = shortfall.segments_end - shortfall.file_size;
  return "the file ends at " + hex_digits(shortfall.file_size) + ", " + std::to_string(missing) +
         " byte" + (missing == 1 ? "" : "s") + " short of where its segments end, " +
         hex_digits(shortfall.segments_end) +
         ": the disc gives it zeros up to there, as loaders that read a DOL into cleared memory do";
}

}  // namespace vorlin
