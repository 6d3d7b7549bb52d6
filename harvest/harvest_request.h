#pragma once
// One source run to its end, as a value: what every front end uses (the window through
// HarvestRun in harvest/harvest_run.h, the command line, the feed server, the tray's checks).
//
//   HarvestRequest request;
//   request.source = *list.Find("3");       // any ActivitySource, built-in or file source
//   request.stop = stopSource.get_token();  // optional: request_stop() aborts the run
//   request.receiver = &receiver;           // optional: rows as they are read
//   HarvestResult result = RunHarvest(request);
//   result.rows (UTF-8 HarvestedRow), result.cause, result.diagnosis, result.showNotice
//
// RunHarvest blocks its calling thread; run it on a worker (std::jthread) to keep a window
// responsive. It shows nothing: showNotice says whether the window shows the empty-result notice.

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "harvest/catalogue.h"
#include "harvest/harvest_result.h"
#include "harvest/harvested_row.h"

namespace harvester {

// Takes a run's rows while it reads them, on the run's thread.
class RowReceiver {
 public:
  virtual ~RowReceiver() = default;
  // The page has arrived and been searched: expected rows follow (0 when the run found none or
  // was stopped while searching). Not called when the run was stopped before the page arrived.
  virtual void Started(int expected) = 0;
  virtual void Row(const HarvestedRow& row) = 0;
};

struct HarvestRequest {
  ActivitySource source{};
  std::stop_token stop{};
  // Offline (`try`): this saved page is read instead of downloading the source's address.
  // Links resolve against the rule's link_base, else its address.
  std::optional<Text> savedPage{};
  // With savedPage: the address it finally came from and its Content-Type, for a page that was
  // just fetched (`try URL`); links then resolve against that address unless link_base is set.
  std::string savedPageUrl{};
  std::string savedPageContentType{};
  RowReceiver* receiver = nullptr;  // optional; must outlive the run
};

HarvestResult RunHarvest(const HarvestRequest& request);

// A listing page as it arrived.
struct FetchedPage {
  Text body;
  std::string error;        // why the request failed; empty on success
  std::string finalUrl;     // where the page finally came from (a file source's link base)
  std::string contentType;  // the final response's Content-Type (for encoding "auto")
  int httpStatus = 0;       // the final response's status code; 0 when none arrived
};

// Downloads a listing page as a run does (the same request and limits); a stop aborts it.
FetchedPage FetchListingPage(std::string_view url, std::stop_token stop = {});

}  // namespace harvester
