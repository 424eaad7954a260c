#pragma once
// The verdict that vorlin-mkdisc prints for a disc that boots: the last
// paragraph of vorlin-boot's text report.

#include <string>

#include "boot/judge.h"

namespace vorlin {

std::string verdict_paragraph(const judgement& judged);

}  // namespace vorlin
