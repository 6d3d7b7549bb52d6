#pragma once
// One source run to its end, off any view, as a value: what the command line, the feed server
// and the tray's scheduled checks use.
//
//   HarvestRequest request;
//   request.source = *list.Find("3");       // any ActivitySource, built-in or file source
//   request.stop = stopSource.get_token();  // optional: request_stop() aborts the download
//   HarvestResult result = RunHarvest(request);
//   result.rows (UTF-8 HarvestedRow), result.emptyCause, result.diagnosis, result.showNotice
//
// RunHarvest blocks its calling thread; run it on a worker (std::jthread) to keep a window
// responsive. It shows nothing: showNotice says whether the window would show the empty-result
// notice (EmptyResultTitle / EmptyResultBody in harvest/harvest_run.h).

#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "harvest/catalogue.h"
#include "harvest/harvest_run.h"
#include "harvest/harvested_row.h"

namespace harvester {

struct HarvestRequest {
  ActivitySource source;
  std::stop_token stop;
  // Offline (`try`): this saved page is read instead of downloading the source's address.
  // Links resolve against the rule's link_base, else its address.
  std::optional<Text> savedPage;
  // With savedPage: the address it finally came from and its Content-Type, for a page that was
  // just fetched (`try URL`); links then resolve against that address unless link_base is set.
  std::string savedPageUrl;
  std::string savedPageContentType;
  // Called on the running thread once the page has arrived and matching starts (a progress line
  // on a terminal can be cleared then).
  std::function<void()> onPageArrived;
};

struct HarvestResult {
  std::vector<HarvestedRow> rows;  // UTF-8; a built-in's code-page-936 texts converted
  std::string emptyCause;          // when no row: why, in plain words (see HarvestOutcome)
  HarvestDiagnosis diagnosis;
  bool showNotice = false;  // no row, not stopped, and the source shows the empty-result notice
  bool stopped = false;     // the stop token was set before the run ended
};

HarvestResult RunHarvest(const HarvestRequest& request);

}  // namespace harvester
