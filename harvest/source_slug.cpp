/*
 * Checks a proposed id and returns the first rule it breaks as a message.
 */
#include "harvest/source_slug.h"

namespace harvester {

std::string SlugIdProblem(std::string_view id) {
  constexpr std::string_view kDigits = "0123456789";
  constexpr std::size_t kMaxLength = 64;
  // The empty case must leave here, since front() below needs at least one character.
  if (id.empty() || id.size() > kMaxLength) return "\"id\" must be 1 to 64 characters long";
  if (id.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-_") != std::string_view::npos) {
    return "\"id\" may hold only lowercase ASCII letters, digits, \"-\" and \"_\"";
  }
  if (id.front() == '-' || id.front() == '_') return "\"id\" must begin with a letter or digit";
  // "2024" is refused, "2024-a" passes.
  if (id.find_first_not_of(kDigits) == std::string_view::npos || id == "all") {
    return "\"id\" may not be a number or \"all\"";
  }
  return {};
}

}  // namespace harvester
