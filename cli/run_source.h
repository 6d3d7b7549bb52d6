#pragma once
// Running one source for a command: a progress line on a terminal while the page downloads,
// and, when nothing was found, why on standard error.

#include <ostream>

#include "harvest/harvest_request.h"

namespace harvester {

// "source N (name)", for messages on standard error.
std::string SourceLabel(const ActivitySource& source);

// Runs request to its end; "Downloading NAME ..." stands on a terminal's standard error until
// the page has arrived.
HarvestResult RunWithProgress(HarvestRequest request);

// When result has no row: one line for a source among all, then the cause, on out (standard
// error). The window's advice notice is not printed: on a terminal the cause says more.
void ReportEmptyResult(const ActivitySource& source, const HarvestResult& result, bool oneOfAll,
                       std::ostream& out);

// The diagnosis lines, each prefixed with the source, on out (standard error).
void ReportDiagnosis(const ActivitySource& source, const HarvestResult& result, std::ostream& out);

}  // namespace harvester
