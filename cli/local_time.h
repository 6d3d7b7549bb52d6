#pragma once
// Times for people and scripts alike.

#include <chrono>
#include <string>

namespace harvester {

// ISO 8601 in the local time zone with its offset, to the second: "2026-12-15T15:30:00+08:00".
std::string LocalIsoTime(std::chrono::system_clock::time_point time);

}  // namespace harvester
