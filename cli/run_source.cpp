/*
 * Runs one source with a progress line on standard error and words its outcome for the user.
 * RunWithProgress hooks a ProgressLine into the harvest as its row receiver, and the report
 * functions then read the finished result.
 */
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

namespace {

// "Downloading NAME ..." on a terminal until the page has arrived.
class ProgressLine : public RowReceiver {
 public:
  explicit ProgressLine(const HarvestRequest& request) {
    // A saved page has nothing to download, and the erase sequence in Clear would litter a log
    // file.
    if (request.savedPage || !StandardErrorIsTerminal()) return;
    std::fprintf(stderr, "Downloading %s ...", TerminalText(request.source.Name()).c_str());
    std::fflush(stderr);
    shown_ = true;
  }
  // Covers a harvest that ends without calling Started; shown_ keeps a second Clear from erasing
  // later output.
  ~ProgressLine() override { Clear(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  void Started(int) override { Clear(); }
  void Row(const HarvestedRow&) override {}

 private:
  void Clear() {
    if (!shown_) return;
    std::fprintf(stderr, "\r\x1b[K");
    std::fflush(stderr);
    shown_ = false;
  }

  bool shown_ = false;
};

}  // namespace

HarvestResult RunWithProgress(HarvestRequest request) {
  ProgressLine progress(request);
  // The request is this function's own copy, so the pointer to the local progress does not reach
  // the caller. It replaces a receiver the caller had set.
  request.receiver = &progress;
  return RunHarvest(request);
}

void ReportEmptyResult(const ActivitySource& source, const HarvestResult& result, bool oneOfAll,
                       std::ostream& out) {
  if (!result.rows.empty()) return;
  // The window's advice (restart the computer, the router, ...) is no help here: the cause is.
  if (oneOfAll) out << SourceLabel(source) << ": no activity found\n";
  if (result.cause != EmptyCause::None) out << "cause: " << CauseText(result) << '\n';
}

void ReportDiagnosis(const ActivitySource& source, const HarvestResult& result, std::ostream& out) {
  // Split into lines so that each one carries the source's label.
  std::istringstream lines(DiagnosisText(result.diagnosis));
  for (std::string line; std::getline(lines, line);)
    out << SourceLabel(source) << ": " << line << '\n';
}

}  // namespace harvester
