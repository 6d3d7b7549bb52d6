#pragma once
// A time span as the command line writes it.

#include <chrono>
#include <optional>
#include <string_view>

namespace harvester {

// "90" or "90s" (seconds), "10m" (minutes), "2h" (hours): a positive whole number with an
// optional unit. None for anything else, for zero and for spans beyond a year.
std::optional<std::chrono::seconds> ParseInterval(std::string_view text);

}  // namespace harvester
