/*
 * Writes a comparison of two runs as one JSON document, built by joining strings. Both runs are
 * always described in full by run_object. What depends on the Comparison itself goes through
 * or_null, so each key is present whatever the outcome, and a reader need not test for missing
 * members. json_head supplies the start of the object and compare_json closes it, so every piece
 * between them must carry its own comma and line end.
 */
#include "tools/qrxreport/compare/compare_report.h"

#include "tools/log_formats/log_formats.h"
#include "tools/qrxreport/render/escape.h"
#include "tools/qrxreport/render/json_parts.h"

namespace qrxreport {
namespace {

// The opening brace has no indent because the text goes straight after a key; members sit at four
// blanks and the closing brace at two. The caller adds the comma. json_left_out_members is
// inserted between two members without a separator here, so its text must bring its own.
std::string run_object(const CheckedRun& run) {
  const Summary& s = run.summary;
  return std::string("{\n") + "    \"directory\": " + json_string(s.dir) + ",\n" +
         "    \"agree\": " + (run.findings.empty() ? "true" : "false") + ",\n" +
         "    \"drive\": " + json_drive(s) + ",\n" + "    \"run\": " + json_run_time(s) + ",\n" +
         "    \"records\": " + std::to_string(s.records) + ",\n" +
         "    \"distinct_defects\": " + std::to_string(s.distinct) + ",\n" +
         json_left_out_members(left_out(s), "    ") +
         "    \"findings\": " + json_findings(run.findings, "    ") + "\n  }";
}

// Stays on one line, unlike the findings; without zones it gives "[]".
std::string grown_zones(const std::vector<GrownZone>& zones) {
  std::string out = "[";
  for (size_t k = 0; k < zones.size(); ++k) {
    if (k != 0) out += ", ";
    out += "{\"zone\": " + std::to_string(zones[k].zone) +
           ", \"first_lba\": " + std::to_string(zones[k].zone * log_format::kSectorsPerZone) +
           ", \"old_defects\": " + std::to_string(zones[k].old_defects) +
           ", \"new_defects\": " + std::to_string(zones[k].new_defects) +
           ", \"growth\": " + std::to_string(zones[k].growth()) + "}";
  }
  return out + "]";
}

}  // namespace

std::string compare_json(const CompareResult& r) {
  const Comparison* c = r.comparison ? &*r.comparison : nullptr;
  // Calls the maker only when there is a comparison, so the lambdas below may use their argument
  // unchecked. It is generic because each of those lambdas has a type of its own.
  const auto or_null = [c](auto make) { return c != nullptr ? make(*c) : std::string("null"); };
  std::string out = json_head("compare", r.exit_status);
  out += std::string("  \"same_drive\": ") + (r.same_drive ? "true" : "false") + ",\n";
  out += std::string("  \"forced\": ") + (r.forced ? "true" : "false") + ",\n";
  out += std::string("  \"compared\": ") + (c != nullptr ? "true" : "false") + ",\n";
  out += "  \"old\": " + run_object(r.old_run) + ",\n";
  out += "  \"new\": " + run_object(r.new_run) + ",\n";
  // Null has two causes here: no comparison at all, or one whose time difference is unknown. The
  // "compared" member tells them apart.
  out += "  \"seconds_between\": " + or_null([](const Comparison& x) {
           return x.seconds_between ? std::to_string(*x.seconds_between) : std::string("null");
         }) +
         ",\n";
  out += "  \"sectors_per_zone\": " + std::to_string(log_format::kSectorsPerZone) + ",\n";
  out +=
      "  \"new_defects\": " + or_null([](const Comparison& x) { return json_numbers(x.added); }) +
      ",\n";
  out +=
      "  \"gone_defects\": " + or_null([](const Comparison& x) { return json_numbers(x.gone); }) +
      ",\n";
  out += "  \"unchanged_defects\": " +
         or_null([](const Comparison& x) { return std::to_string(x.unchanged); }) + ",\n";
  // The last member, hence no comma; one added after it must bring the comma here.
  out += "  \"grown_zones\": " +
         or_null([](const Comparison& x) { return grown_zones(x.grown_zones); }) + "\n";
  return out + "}\n";
}

}  // namespace qrxreport
