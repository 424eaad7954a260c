#include "mkdisc/verdict_paragraph.h"

#include "boot/report.h"

namespace vorlin {

// Taken from the whole report's text, whose paragraphs a blank line parts.
std::string verdict_paragraph(const judgement& judged) {
  const std::string report = report_text(judged);
  const std::size_t gap = report.rfind("\n\n");
  return gap == std::string::npos ? report : report.substr(gap + 2);
}

}  // namespace vorlin
