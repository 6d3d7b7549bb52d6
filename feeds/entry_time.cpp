/*
 * Turns the date text of a page into an entry time and a summary line. EntryTimeFromDate tries the
 * full date, then month and day, and falls back to the run's time.
 */
#include "feeds/entry_time.h"

#include <cctype>
#include <optional>
#include <vector>

namespace harvester {
namespace {

using namespace std::chrono;

// isspace is undefined for negative values, hence the casts: the text may hold UTF-8 bytes.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
    text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
    text.remove_suffix(1);
  return text;
}

// The text's numbers separated by '-', each 1 to maxDigits[i] digits; none when it is not so.
std::optional<std::vector<int>> DashedNumbers(std::string_view text,
                                              const std::vector<std::size_t>& maxDigits) {
  std::vector<int> numbers;
  for (std::size_t i = 0; i < maxDigits.size(); ++i) {
    if (i > 0) {
      if (text.empty() || text.front() != '-') return std::nullopt;
      text.remove_prefix(1);
    }
    std::size_t digits = 0;
    int value = 0;
    while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) {
      value = value * 10 + (text[digits] - '0');
      ++digits;
    }
    // Leading zeros are optional, so "3-18" and "03-18" both pass, while "003-18" has too many
    // digits.
    if (digits == 0 || digits > maxDigits[i]) return std::nullopt;
    numbers.push_back(value);
    text.remove_prefix(digits);
  }
  if (!text.empty()) return std::nullopt;
  return numbers;
}

}  // namespace

FeedTime EntryTimeFromDate(std::string_view dateText, FeedTime runTime) {
  const std::string_view text = Trimmed(dateText);
  if (const auto full = DashedNumbers(text, {4, 2, 2})) {
    // A well-formed but impossible date such as 2023-02-30 fails ok() and takes the run's time.
    const year_month_day day{year{(*full)[0]}, month{static_cast<unsigned>((*full)[1])},
                             std::chrono::day{static_cast<unsigned>((*full)[2])}};
    return day.ok() ? FeedTime{sys_days{day}} : runTime;
  }
  if (const auto monthDay = DashedNumbers(text, {2, 2})) {
    // With a run on 2024-12-31, tomorrow is 2025-01-01 and the search starts at 2025: "01-01"
    // becomes 2025-01-01, while "12-31" would lie ahead in 2025 and becomes 2024-12-31.
    const sys_days tomorrow = floor<days>(runTime) + days{1};
    const year latest = year_month_day{tomorrow}.year();
    const month m{static_cast<unsigned>((*monthDay)[0])};
    const day d{static_cast<unsigned>((*monthDay)[1])};
    // Eight years back reach the previous 29 February.
    for (year y = latest; y > latest - years{9}; --y) {
      const year_month_day candidate{y, m, d};
      if (candidate.ok() && sys_days{candidate} <= tomorrow) return FeedTime{sys_days{candidate}};
    }
  }
  // Also reached by a month and day that no year has, such as "02-30".
  return runTime;
}

std::string DateSummary(std::string_view dateText) {
  if (Trimmed(dateText).empty()) return "页面上没有日期。";
  return "页面日期：" + std::string(dateText);
}

}  // namespace harvester
