#pragma once
// vorlin-boot's two ways of telling a judgement: lines in the style of
// vorlin's own output, or one JSON document with the same facts for scripts.

#include <string>

#include "boot/judge.h"

namespace vorlin {

std::string report_text(const judgement& j);
// The verdict paragraph that report_text ends with, after its empty line:
// for a caller that tells the verdict on its own.
std::string verdict_text(const judgement& j);
std::string report_json(const judgement& j);

}  // namespace vorlin
