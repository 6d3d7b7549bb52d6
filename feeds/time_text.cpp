/*
 * Converts between FeedTime and the texts that feeds and HTTP use. The writers share Split, which
 * breaks a time into UTC calendar and clock fields, and WeekdayForm serves both the RSS and the
 * HTTP form, which differ only in the zone text. ParseHttpTime goes the other way and gives whole
 * seconds.
 */
#include "feeds/time_text.h"

#include <cstdio>
#include <ctime>
#include <iomanip>
#include <locale>
#include <sstream>

namespace harvester {
namespace {

using namespace std::chrono;

// Fixed English names, so the output does not follow the program's locale. Split's weekday indexes
// this table, with Sunday as 0.
constexpr const char* kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

struct Parts {
  int year, month, day, weekday, hour, minute, second;
};

Parts Split(FeedTime time) {
  // floor rounds towards the past, so the clock part is never negative: one second before the
  // epoch gives 1969-12-31 23:59:59.
  const sys_days day = floor<days>(time);
  const year_month_day date{day};
  const hh_mm_ss clock{time - day};
  return {static_cast<int>(date.year()),
          static_cast<int>(static_cast<unsigned>(date.month())),
          static_cast<int>(static_cast<unsigned>(date.day())),
          static_cast<int>(weekday{day}.c_encoding()),
          static_cast<int>(clock.hours().count()),
          static_cast<int>(clock.minutes().count()),
          static_cast<int>(clock.seconds().count())};
}

std::string WeekdayForm(FeedTime time, const char* zone) {
  const Parts p = Split(time);
  char text[64];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d %s", kWeekdays[p.weekday],
                p.day, kMonths[p.month - 1], p.year, p.hour, p.minute, p.second, zone);
  return text;
}

}  // namespace

std::string Rfc3339Time(FeedTime time) {
  const Parts p = Split(time);
  const auto milliseconds = (time - floor<seconds>(time)).count();
  char text[40];
  if (milliseconds == 0) {
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", p.year, p.month, p.day,
                  p.hour, p.minute, p.second);
  } else {
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", p.year, p.month, p.day,
                  p.hour, p.minute, p.second, static_cast<int>(milliseconds));
  }
  return text;
}

std::string Rfc822Time(FeedTime time) {
  return WeekdayForm(time, "+0000");
}

std::string HttpTime(FeedTime time) {
  return WeekdayForm(time, "GMT");
}

std::optional<FeedTime> ParseHttpTime(std::string_view text) {
  std::istringstream in{std::string(text)};
  // Under another locale, %a and %b could expect names in another language.
  in.imbue(std::locale::classic());
  std::tm parts{};
  in >> std::get_time(&parts, "%a, %d %b %Y %H:%M:%S GMT");
  // Anything left after "GMT" is refused too.
  if (in.fail() || in.peek() != std::char_traits<char>::eof()) return std::nullopt;
  const year_month_day date{year{parts.tm_year + 1900},
                            month{static_cast<unsigned>(parts.tm_mon + 1)},
                            day{static_cast<unsigned>(parts.tm_mday)}};
  // Day and month are read independently, so "31 Feb" gets this far and is refused here. The
  // weekday is parsed but not compared with the date.
  if (!date.ok()) return std::nullopt;
  return FeedTime{sys_days{date}} + hours{parts.tm_hour} + minutes{parts.tm_min} +
         seconds{parts.tm_sec};
}

}  // namespace harvester
