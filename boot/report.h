#pragma once
// vorlin-boot's two ways of telling a judgement: lines in the style of
// vorlin's own output, or one JSON document with the same facts for scripts.

#include <cstdint>
#include <string>

#include "boot/judge.h"

namespace vorlin {

std::string report_text(const judgement& j);
// The verdict paragraph that report_text ends with, after its empty line:
// for a caller that tells the verdict on its own.
std::string verdict_text(const judgement& j);
std::string report_json(const judgement& j);
// "start .. end", the end exclusive and not wrapped, as the segment lines
// and the warnings about them give memory.
std::string address_range(std::uint32_t address, std::uint32_t length);

}  // namespace vorlin
