#pragma once
// One harvested activity as the command line, the history and the feeds see it. The texts are
// UTF-8 (converted from the page's code page at the edge of the run), so a source whose page
// holds characters that code page 936 lacks keeps them.

#include <string>

namespace harvester {

struct HarvestedRow {
  int number = 0;     // the row number as harvested, from 1
  std::string title;  // UTF-8
  std::string date;   // UTF-8, the date text exactly as the page gives it
  std::string link;   // UTF-8, an absolute http(s) address, or empty
};

}  // namespace harvester
