#pragma once
// A source's slug: its address in feed URLs (/feed/SLUG.atom) and a name the command line takes,
// stable while the sources file changes around it.
//
//   built-in:     a fixed readable one per source ("iqshw-qb"), see harvest/catalogue.cpp
//   file source:  its "id" key when written, else its name itself; in a URL the name's
//                 characters are percent-encoded (feeds/feed_address.h), so no transliteration
//                 table can change a subscription between versions.
//
// Two sources with one slug are a sources-file problem (harvest/source_list.cpp); the later one
// is left out.

#include <string>
#include <string_view>

namespace harvester {

// Why id cannot be a source's "id"; empty when it can. An id is 1 to 64 lowercase ASCII
// letters, digits, "-" and "_", begins with a letter or digit, and is neither a number nor
// "all" (those stand for positions and for every source).
std::string SlugIdProblem(std::string_view id);

}  // namespace harvester
