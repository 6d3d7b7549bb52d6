#pragma once
// The page a command works on: a saved file, or an address fetched as a harvest fetches it.

#include <optional>
#include <string>

#include "harvest/harvest_request.h"

namespace harvester {

// The bytes of a saved page; none when it cannot be read or is larger than a harvest takes.
std::optional<Text> ReadSavedPage(const std::string& path);

// pageOrUrl fetched live when it is an http(s) address ("Downloading ..." on a terminal while it
// loads), else read from the file; none (with a message on standard error) when the file cannot
// be read. A failed request gives a page with its error set.
std::optional<FetchedPage> LoadPage(const std::string& pageOrUrl);

// Writes bytes to path; false (with a message on standard error) when that fails.
bool SavePage(const std::string& path, const Text& bytes);

}  // namespace harvester
