/*
 * Turns a command-line span into seconds: a trailing unit letter picks the factor and is cut off,
 * and the rest must be a whole number.
 */
#include "feeds/interval_text.h"

#include <charconv>

namespace harvester {

std::optional<std::chrono::seconds> ParseInterval(std::string_view text) {
  long long factor = 1;
  if (!text.empty()) {
    switch (text.back()) {
      case 's':
        text.remove_suffix(1);
        break;
      case 'm':
        factor = 60;
        text.remove_suffix(1);
        break;
      case 'h':
        factor = 3600;
        text.remove_suffix(1);
        break;
      default:
        break;
    }
  }
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Refuses a lone unit such as "h", and "1.5h", where parsing stops at the dot.
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  constexpr long long kYear = 366LL * 24 * 3600;
  // Dividing the limit before multiplying keeps the product from overflowing: for hours the bound
  // is 31622400 / 3600 = 8784.
  if (value <= 0 || value > kYear / factor) return std::nullopt;
  return std::chrono::seconds{value * factor};
}

}  // namespace harvester
