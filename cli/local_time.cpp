/*
 * Formats a time point as local ISO 8601 text, joining the date and the zone offset from two
 * strftime calls.
 */
#include "cli/local_time.h"

#include <cstdio>
#include <ctime>

namespace harvester {

std::string LocalIsoTime(std::chrono::system_clock::time_point time) {
  // floor rounds towards the past, also before 1970: -0.5 s becomes -1.
  const std::time_t seconds =
      std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(time));
  std::tm local{};
#if defined(_WIN32)
  localtime_s(&local, &seconds);
#else
  localtime_r(&seconds, &local);
#endif
  char dateTime[32];
  char offset[8];  // %z gives "+0800"; ISO 8601's extended form wants "+08:00"
  std::strftime(dateTime, sizeof dateTime, "%Y-%m-%dT%H:%M:%S", &local);
  // Without a five-character offset the time is returned bare.
  if (std::strftime(offset, sizeof offset, "%z", &local) != 5) return dateTime;
  char iso[48];
  std::snprintf(iso, sizeof iso, "%s%.3s:%.2s", dateTime, offset, offset + 3);
  return iso;
}

}  // namespace harvester
