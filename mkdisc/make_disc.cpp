#include "mkdisc/make_disc.h"

#include <cerrno>
#include <cstring>

#include "base/standard_streams.h"
#include "boot/judge.h"
#include "boot/report.h"
#include "mkdisc/disc_plan.h"
#include "mkdisc/temporary_disc.h"
#include "mkdisc/write_disc.h"

namespace vorlin {

namespace {

int refuse(std::FILE* err, const std::string& message) {
  std::fprintf(err, "vorlin-mkdisc: %s\n", message.c_str());
  return mkdisc_refused;
}

// The disc as written, with its own apploader in the emulated boot ROM,
// under the name it is to have. A disc the console would not start is
// refused after its whole report. A disc that cannot be read back is a
// failure of the file, not of the program: nothing is said of the console;
// nor is it of a disc that the emulator could not judge.
std::string judge_disc(const temporary_disc& disc, const std::string& output, std::FILE* out, judgement& judged) {
  judged = judge_file(disc.path());
  judged.path = output;
  if (judged.kind == input_kind::unreadable) return "cannot read back the disc to judge it: " + judged.file_failure;
  if (judged.verdict == boot_verdict::boots) return {};
  const std::string report = report_text(judged);
  std::fputs("\n", out);
  std::fwrite(report.data(), 1, report.size(), out);
  if (judged.verdict == boot_verdict::cannot_judge)
    return output + ": the disc could not be judged (" + judged.reason + "); no disc was left";
  return output + ": the console would not start the program from the disc; no disc was left";
}

// The whole report is out before the rename: a report that cannot be
// written leaves the old disc in place, as every other failure does.
std::string commit_disc(temporary_disc& disc, const std::string& output, std::int64_t disc_bytes,
                        const judgement& judged, std::FILE* out) {
  std::fprintf(out, "Disc       : %s, %lld bytes\n", output.c_str(), static_cast<long long>(disc_bytes));
  const std::string verdict = verdict_text(judged);
  std::fwrite(verdict.data(), 1, verdict.size(), out);
  if (auto problem = report_failure(out); !problem.empty()) return problem;
  if (!disc.move_to(output))
    return "cannot rename the disc to " + output + ": " + std::strerror(errno) +
           "; the report above stands for a disc that was not left";
  return {};
}

}  // namespace

int make_disc(const mkdisc_options& options, std::FILE* out, std::FILE* err) {
  disc_plan plan;
  if (auto problem = plan_disc(options, out, plan); !problem.empty()) return refuse(err, problem);
  std::string error;
  std::optional<temporary_disc> disc = temporary_disc::create(options.output, error);
  if (!disc) return refuse(err, error);
  std::int64_t disc_bytes = 0;
  if (auto problem = write_disc(options, plan, *disc, out, err, disc_bytes); !problem.empty())
    return refuse(err, problem);
  judgement judged;
  if (auto problem = judge_disc(*disc, options.output, out, judged); !problem.empty()) return refuse(err, problem);
  if (auto problem = commit_disc(*disc, options.output, disc_bytes, judged, out); !problem.empty())
    return refuse(err, problem);
  return mkdisc_done;
}

}  // namespace vorlin
