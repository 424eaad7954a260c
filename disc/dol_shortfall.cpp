#include "disc/dol_shortfall.h"

#include <cinttypes>
#include <cstdio>

namespace vorlin {

std::optional<dol_shortfall> dol_file_shortfall(const dol_header& header, std::uint64_t file_size) {
  const std::uint64_t segments_end = dol_total_size(header);
  if (file_size >= segments_end) return std::nullopt;
  return dol_shortfall{file_size, segments_end};
}

std::string dol_shortfall_warning(const dol_shortfall& shortfall) {
  const std::uint64_t missing = shortfall.segments_end - shortfall.file_size;
  char text[200];
  std::snprintf(text, sizeof text,
                "the file ends at %08" PRIX64 ", %" PRIu64 " byte%s short of where its segments end, %08" PRIX64
                ": the disc gives it zeros up to there, as loaders that read a DOL into cleared memory do",
                shortfall.file_size, missing, missing == 1 ? "" : "s", shortfall.segments_end);
  return text;
}

}  // namespace vorlin
