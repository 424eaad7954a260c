// The judgement as one JSON document: the same facts as the text report,
// numbers as plain integers, absent facts as null.

#include "boot/bare_dol_disc.h"
#include "boot/json.h"
#include "boot/report.h"
#include "disc/region.h"

namespace vorlin {

namespace {

const char* kind_name(input_kind kind) {
  switch (kind) {
    case input_kind::unreadable: return "unreadable";
    case input_kind::not_a_file: return "not a file";
    case input_kind::unpatched_iso: return "unpatched image";
    case input_kind::neither: return "unknown";
    case input_kind::image: return "image";
    case input_kind::bare_dol: return "dol";
    case input_kind::elf: return "elf";
  }
  return "unknown";
}

// One string per verdict, finer than the exit status: faulty_start and stops both exit with 1, but
// here they stay apart as "starts with faults" and "stops".
const char* verdict_name(boot_verdict verdict) {
  switch (verdict) {
    case boot_verdict::boots: return "boots";
    case boot_verdict::faulty_start: return "starts with faults";
    case boot_verdict::stops: return "stops";
    case boot_verdict::cannot_judge: return "cannot judge";
  }
  return "cannot judge";
}

json_value built_disc(const judgement& j) {
  if (!j.built_sector_count) return {};
  return json_value::object{{"catalog_sector", bare_dol_catalog_sector},
                            {"dol_sector", bare_dol_sector},
                            {"sector_count", std::uint32_t{*j.built_sector_count}}};
}

json_value identity(const judgement& j) {
  if (!j.identity) return {};
  return json_value::object{{"title", j.identity->title},
                            {"game_id", j.identity->game_id},
                            {"country_code", j.identity->country_code},
                            {"region", region_name(j.identity->country_code)}};
}

// Takes the run by reference, so the caller must first make sure that there was one; the same
// holds for reports and reads.
json_value apploader(const boot_run& run) {
  return json_value::object{{"date", run.apploader_date},
                            {"entry", run.apploader_entry},
                            {"size", run.apploader_size},
                            {"trailer_size", run.trailer_size}};
}

// loader_main calls count from 1, as in the text report; other routines have none.
json_value call_number(int main_call) { return main_call < 0 ? json_value() : json_value(main_call + 1); }

json_value reports(const boot_run& run) {
  json_value::array list;
  for (const boot_report& r : run.reports)
    list.push_back(json_value::object{{"routine", loader_routine_name(r.moment.routine)},
                                      {"call", call_number(r.moment.main_call)},
                                      {"text", r.text}});
  return list;
}

// The step is not stored in the request but looked up from what the apploader reported during the
// same call. The lookup takes the raw main_call, counted from 0, while the document shows it plus
// one: main_call 0 is printed as call 1.
json_value reads(const boot_run& run) {
  json_value::array list;
  for (const read_request& r : run.requests)
    list.push_back(json_value::object{{"call", call_number(r.main_call)},
                                      {"step", json_value::or_null(reported_step(run, r.main_call))},
                                      {"disc_offset", r.disc_offset},
                                      {"length", r.length},
                                      {"address", r.address}});
  return list;
}

// matches_disc has three values: null when the bytes were not compared, true when they were and no
// difference was found, false otherwise. Without the null, an unchecked segment would pass for a
// matching one, as first_difference is null in both cases.
json_value segment(const segment_check& s) {
  return json_value::object{
      {"name", segment_name(s.segment)},
      {"number", s.segment.number},
      {"offset", s.segment.offset},
      {"address", s.segment.address},
      {"length", s.segment.length},
      {"disc_offset", s.disc_offset},
      {"read", s.loaded},
      {"matches_disc", s.checked ? json_value(!s.first_difference) : json_value()},
      {"first_difference", json_value::or_null(s.first_difference)}};
}

// As with matches_disc, cleared is null until the memory was checked, so that a null first_nonzero
// alone is not taken for a cleared area.
json_value bss(const judgement& j) {
  if (!j.bss) return {};
  return json_value::object{{"address", j.bss->address},
                            {"length", j.bss->length},
                            {"cleared", j.bss->checked ? json_value(!j.bss->first_nonzero) : json_value()},
                            {"first_nonzero", json_value::or_null(j.bss->first_nonzero)}};
}

// Segments and bss are nested here, so when the DOL's header was never read they are left out with
// it and the whole value is null.
json_value dol(const judgement& j) {
  if (!j.dol) return {};
  json_value::array segments;
  for (const segment_check& s : j.segments) segments.push_back(segment(s));
  return json_value::object{{"disc_offset", j.dol->disc_offset},
                            {"size", j.dol->size},
                            {"entry_point", j.dol->header.entry_point},
                            {"segments", std::move(segments)},
                            {"bss", bss(j)}};
}

}  // namespace

std::string report_json(const judgement& j) {
  // Points into j, or is null when nothing was run; each use below tests it first.
  const boot_run* run = j.run ? &*j.run : nullptr;
  const bool stopped = run && run->outcome == boot_outcome::stopped;
  json_value::array faults;
  for (const std::string& f : j.faults) faults.push_back(f);
  json_value::array warnings;
  for (const std::string& w : j.warnings) warnings.push_back(w);
  // Without a run, reports and reads are empty arrays, so a script can loop over them unchecked,
  // while apploader and entry_point are null. exit_status is what main returns once the report is
  // written; if writing fails, main returns 2 instead.
  const json_value document = json_value::object{
      {"file", j.path},
      {"kind", kind_name(j.kind)},
      {"verdict", verdict_name(j.verdict)},
      {"exit_status", exit_status(j.verdict)},
      {"entry_point", run ? json_value::or_null(run->entry_point) : json_value()},
      {"stop_text", stopped && !run->stop_text.empty() ? json_value(run->stop_text) : json_value()},
      {"reason", j.reason.empty() ? json_value() : json_value(j.reason)},
      {"built_disc", built_disc(j)},
      {"identity", identity(j)},
      {"apploader", run ? apploader(*run) : json_value()},
      {"reports", run ? reports(*run) : json_value::array{}},
      {"reads", run ? reads(*run) : json_value::array{}},
      {"dol", dol(j)},
      {"faults", std::move(faults)},
      {"warnings", std::move(warnings)}};
  return document.write();
}

}  // namespace vorlin
