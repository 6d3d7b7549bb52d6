#pragma once
// Printing a harvest's rows: TSV (one line per row) or a JSON array.

#include <string>
#include <vector>

#include "history/marked_row.h"

namespace harvester {

// The rows one source gave, with the source's number.
struct SourceRows {
  int position = 0;
  std::vector<MarkedRow> rows;  // unmarked until the history has taken them
  bool failed = false;          // the site or the rule failed (HarvestFailed)
  std::string cause;            // why, when failed
};

// One line per row; with withSource (harvest all), each line begins with its source's number.
void PrintTsv(const std::vector<SourceRows>& results, bool withSource);

// A JSON array of {"n","title","date","link","new"}, with "source" first when withSource.
void PrintJson(const std::vector<SourceRows>& results, bool withSource);

}  // namespace harvester
