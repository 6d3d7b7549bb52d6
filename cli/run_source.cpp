#include "cli/run_source.h"

#include <cstdio>
#include <iostream>
#include <sstream>

#include "cli/output_format.h"
#include "cli/terminal.h"

namespace harvester {

std::string SourceLabel(const ActivitySource& source) {
  return "source " + std::to_string(source.position) + " (" + TerminalText(source.Name()) + ")";
}

HarvestResult RunWithProgress(HarvestRequest request) {
  bool shown = false;
  if (!request.savedPage && StandardErrorIsTerminal()) {
    std::fprintf(stderr, "Downloading %s ...", TerminalText(request.source.Name()).c_str());
    std::fflush(stderr);
    shown = true;
  }
  const auto clear = [&shown] {
    if (!shown) return;
    std::fprintf(stderr, "\r\x1b[K");
    std::fflush(stderr);
    shown = false;
  };
  request.onPageArrived = clear;
  HarvestResult result = RunHarvest(request);
  clear();
  return result;
}

void ReportEmptyResult(const ActivitySource& source, const HarvestResult& result, bool oneOfAll,
                       std::ostream& out) {
  if (!result.rows.empty()) return;
  // The window's advice (restart the computer, the router, ...) is no help here: the cause is.
  if (oneOfAll) out << SourceLabel(source) << ": no activity found\n";
  if (!result.emptyCause.empty()) out << "cause: " << result.emptyCause << '\n';
}

void ReportDiagnosis(const ActivitySource& source, const HarvestResult& result, std::ostream& out) {
  std::istringstream lines(DiagnosisText(result.diagnosis));
  for (std::string line; std::getline(lines, line);)
    out << SourceLabel(source) << ": " << line << '\n';
}

}  // namespace harvester
