// The judgement as lines in the style of vorlin's own output: an 11-column
// label, a colon, then the values, addresses as eight hexadecimal digits;
// the verdict last, after an empty line, told by verdict_text.

#include <algorithm>
#include <cstdio>
#include <tuple>
#include <vector>

#include "base/hex_text.h"
#include "boot/bare_dol_disc.h"
#include "boot/report.h"
#include "disc/region.h"

namespace vorlin {

namespace {

// What the apploader wrote is shown as it is, but a control byte or one
// of 0x80 and above as \xNN, so that it cannot upset the terminal.
std::string printable(const std::string& text) {
  std::string out;
  for (const char c : text) {
    // Where plain char is signed, a byte such as 0xC7 is negative and would reach hex_digits as a
    // negative number. Taken as an unsigned byte it comes out as \xC7.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      out += c;
    } else {
      out += "\\x";
      out += hex_digits(byte, 2);
    }
  }
  return out;
}

// Keeps a reference to the judgement, which must outlive it, and gathers the report in out_, to
// which the private methods append. write is meant for a fresh object, as report_text makes one: a
// second call would append a second report behind the first.
class text_report {
 public:
  explicit text_report(const judgement& j) : j_(j) {}

  std::string write() {
    // The methods called further down dereference j_.run, so a judgement without a run has to
    // leave here.
    if (!j_.run) {
      write_without_run();
      return out_;
    }
    write_disc();
    write_transcript();
    write_dol();
    write_warnings();
    // Faults go before the verdict, because the verdict on a faulty start refers the reader to
    // "the faults above".
    write_faults();
    write_verdict();
    return out_;
  }

 private:
  void line(const char* label, const std::string& value) {
    // A label padded to 11 columns, the colon, the space and the closing zero take 14 of the 16
    // bytes; a label of more than 13 characters would be cut.
    char head[16];
    std::snprintf(head, sizeof head, "%-11s: ", label);
    out_ += head + value + "\n";
  }

  // The program file, and the DOL an ELF became.
  void write_program() {
    if (j_.kind == input_kind::bare_dol) line("DOL file", j_.path);
    if (j_.kind != input_kind::elf) return;
    line("ELF file", j_.path);
    if (j_.converted_dol_size)
      line("Converted", "to a DOL of " + std::to_string(*j_.converted_dol_size) + " bytes, as vorlin-mkdisc converts it");
  }

  // The file could not be run at all: one sentence says why, after the
  // program's lines for a DOL that cannot go on a disc.
  void write_without_run() {
    // A file that merely cannot be judged gets its one sentence and nothing before it.
    if (j_.verdict == boot_verdict::stops) {
      write_program();
      out_ += "\n";
    }
    out_ += verdict_text(j_);
  }

  void write_disc() {
    // The count is set for a disc built in memory, where the file is a program and not a disc. It
    // is told in four hexadecimal digits: a DOL of 0x30800 bytes is 0184.
    if (j_.built_sector_count) {
      write_program();
      line("Disc", "built in memory as vorlin -f writes it, DOL at sector " +
                       std::to_string(bare_dol_sector) + ", catalog count " +
                       hex_digits(*j_.built_sector_count, 4) + " (512-byte sectors)");
    } else {
      line("Disc", j_.path);
    }
    if (j_.identity) {
      line("Identity", printable(j_.identity->game_id) + "  region " +
                           region_name(j_.identity->country_code) + " (country code " +
                           std::to_string(j_.identity->country_code) + ")  title \"" +
                           printable(j_.identity->title) + "\"");
    }
    const boot_run& run = *j_.run;
    // An emulator that could not start read no apploader header.
    const bool header_read = run.outcome != boot_outcome::emulator_failed || run.apploader_size != 0;
    if (header_read)
      line("Apploader", printable(run.apploader_date) + "  entry " + hex_digits(run.apploader_entry) +
                            "  size " + hex_digits(run.apploader_size));
  }

  // Reports and reads in the order they happened: each loader_main call's
  // reports, then the read that the call asked for.
  void write_transcript() {
    const boot_run& run = *j_.run;
    // The first three fields are the sort key; index leads back to the report or request itself
    // and takes no part in the order.
    struct event {
      int phase;  // 0 before loader_main, 1 loader_main, 2 loader_close
      int call;
      int kind;  // 0 a report, 1 a read
      std::size_t index;
    };
    std::vector<event> events;
    for (std::size_t i = 0; i < run.reports.size(); ++i) {
      const run_moment& m = run.reports[i].moment;
      const int phase = m.routine == loader_routine::main ? 1 : m.routine == loader_routine::close ? 2 : 0;
      events.push_back({phase, m.main_call, 0, i});
    }
    for (std::size_t i = 0; i < run.requests.size(); ++i)
      events.push_back({1, run.requests[i].main_call, 1, i});
    // The sort must be stable: two reports of one call have equal keys, such as "step 4" and the
    // refusal that follows it, and have to keep the order in which they were made.
    std::stable_sort(events.begin(), events.end(), [](const event& a, const event& b) {
      return std::tie(a.phase, a.call, a.kind) < std::tie(b.phase, b.call, b.kind);
    });
    for (const event& e : events) {
      if (e.kind == 0) write_report(run.reports[e.index].text);
      else write_read(run.requests[e.index]);
    }
  }

  // Splits at newlines before printable sees the text, which would turn them into \x0A. "step 1\n"
  // gives one line, as the search ends once from reaches the size; an empty text still gives one
  // empty Report line.
  void write_report(const std::string& text) {
    std::size_t from = 0;
    do {
      const std::size_t end = text.find('\n', from);
      line("Report", printable(text.substr(from, end == std::string::npos ? end : end - from)));
      from = end == std::string::npos ? text.size() : end + 1;
    } while (from < text.size());
  }

  void write_read(const read_request& r) {
    // When no step was reported for the call, its number stands in, counted from 1 where main_call
    // counts from 0.
    const auto step = reported_step(*j_.run, r.main_call);
    const std::string when =
        step ? "step " + std::to_string(*step) : "call " + std::to_string(r.main_call + 1);
    line("Read", when + "  disc " + hex_digits(r.disc_offset) + "  length " + hex_digits(r.length) + "  to " +
                     hex_digits(r.address));
  }

  void write_dol() {
    if (!j_.dol) return;
    const dol_on_disc& dol = *j_.dol;
    const bool started = j_.run->outcome == boot_outcome::started;
    out_ += "\n";
    line("DOL", "disc " + hex_digits(dol.disc_offset) + "  size " + hex_digits(dol.size) + "  entry " +
                    hex_digits(dol.header.entry_point));
    // checked is asked before first_difference: a segment that was not compared has no difference
    // either and would otherwise be told as matching. Before a start nothing is compared, so the
    // line tells whether the segment was read.
    for (const segment_check& s : j_.segments) {
      std::string status;
      if (!started) status = s.loaded ? "read" : "not read";
      else if (!s.checked) status = "outside main memory";
      else if (s.first_difference) status = "differs from the disc at " + hex_digits(*s.first_difference);
      else status = "bytes match the disc";
      line(segment_name(s.segment).c_str(), "disc " + hex_digits(s.disc_offset) + "  " +
                                                address_range(s.segment.address, s.segment.length) + "  " + status);
    }
    if (!j_.bss) return;
    const bss_check& bss = *j_.bss;
    std::string status;
    if (!started) status = "not cleared";
    else if (!bss.checked) status = "outside main memory";
    else if (bss.first_nonzero) status = "not zero at " + hex_digits(*bss.first_nonzero);
    else status = "cleared";
    line("BSS", address_range(bss.address, bss.length) + "  " + status);
  }

  void write_warnings() {
    for (const std::string& warning : j_.warnings) line("Warning", warning);
  }

  void write_faults() {
    // A run that failed may have ended at a read that the console cannot perform, so nothing good
    // is said of its reads. When the apploader itself refuses a disc, the reads up to there are
    // still told.
    const bool read_ended_run = j_.run->outcome == boot_outcome::failed && j_.verdict == boot_verdict::stops;
    if (j_.faults.empty() && !read_ended_run && j_.verdict != boot_verdict::cannot_judge) {
      const std::size_t count = j_.run->requests.size();
      // write_dol has already set its part off with an empty line; without a DOL the transcript
      // stands directly above and needs one here.
      out_ += j_.dol ? "" : "\n";
      line("Reads", (count == 1 ? std::string("the one read") : "all " + std::to_string(count) + " reads") +
                        " aligned to 32 bytes and inside main memory");
    }
    for (const std::string& fault : j_.faults) line("Fault", fault);
  }

  void write_verdict() {
    out_ += '\n';
    out_ += verdict_text(j_);
  }

  const judgement& j_;
  std::string out_;
};

}  // namespace

std::string report_text(const judgement& j) { return text_report(j).write(); }

std::string address_range(std::uint32_t address, std::uint32_t length) {
  // Added in 64 bits, so that a range near the top of the address space does not wrap. The end is
  // the first byte after the range: 0x200 bytes at 80003100 end at 80003300.
  return hex_digits(address) + " .. " + hex_digits(std::uint64_t{address} + length);
}

std::string verdict_text(const judgement& j) {
  if (!j.run) {
    if (j.kind == input_kind::bare_dol && j.verdict == boot_verdict::stops)
      return "This DOL cannot go on a disc: " + j.reason + ".\n";
    if (j.kind == input_kind::elf && j.verdict == boot_verdict::stops)
      return "The DOL of this ELF cannot go on a disc: " + j.reason + ".\n";
    return "Cannot judge: " + j.reason + ".\n";
  }
  const boot_run& run = *j.run;
  switch (j.verdict) {
    case boot_verdict::boots:
      return "The console would start this program at " + hex_digits(*run.entry_point) + ".\n";
    case boot_verdict::faulty_start:
      return "The console would start this program at " + hex_digits(*run.entry_point) +
             ", but not as it is on the disc: see the faults above.\n";
    case boot_verdict::stops: {
      // A reason found by the judge goes before the apploader's own last words. Those end in a
      // newline, which is taken off first, or printable would show it as \x0A.
      std::string text = j.reason.empty() ? run.stop_text : j.reason;
      while (!text.empty() && text.back() == '\n') text.pop_back();
      return "The console would stop: " + printable(text) + "\n";
    }
    case boot_verdict::cannot_judge:
      break;
  }
  return "Cannot judge: " + j.reason + ".\n";
}

}  // namespace vorlin
