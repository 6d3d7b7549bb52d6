/*
 * Builds the settings in layers: built-in values first, then whatever the supplied lookup gives
 * for each variable. Site roots must pass a strict syntax check, because other code appends paths
 * beginning with "/" directly to them; the remaining values are taken as given. Loading only
 * returns a Settings object. It becomes current when passed to UseSettings, which overwrites the
 * one shared instance that CurrentSettings exposes by reference.
 */
#include "support/settings.h"

#include <iostream>
#include <string_view>
#include <utility>

namespace harvester {
namespace {

// Built-in values. The two known sites are real; every other endpoint is a placeholder under the
// reserved ".invalid" domain, so that nothing unknown is ever contacted unless overridden.
Settings BuiltInSettings() {
  Settings s;
  s.siteRootA = "http://www.qqyewu.com";
  s.siteRootB = "http://qq-resource-site.invalid";
  s.siteRootC = "http://www.iqshw.com";
  s.counterSiteRoot = "http://hit-counter.invalid";
  s.noteSiteRoot = "http://public-note.invalid";
  s.noteId = "00000000000000000000000000000000";
  s.makerSiteUrl = "http://maker-site.invalid/";
  s.promoUrl = "http://maker-site.invalid/promo";
  s.supportQq = "10000";
  return s;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsHostChar(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_';
}
// Dot-separated labels of letters, digits, "-" and "_", none empty.
bool IsHostName(std::string_view host) {
  if (host.empty()) return false;
  // Counts characters since the last dot, so "a..b" fails at its second dot and ".a" at its first.
  std::size_t labelLength = 0;
  for (const char c : host) {
    if (c == '.') {
      if (labelLength == 0) return false;
      labelLength = 0;
    } else if (IsHostChar(c)) {
      ++labelLength;
    } else {
      return false;
    }
  }
  // Zero here means the host ended in a dot, as in "a.b.", which is refused too.
  return labelLength > 0;
}

// 1 to 65535, decimal.
bool IsPort(std::string_view port) {
  // Five digits at most keep the sum at 99999 or less, so it cannot overflow; "00080" passes as
  // 80, "000080" does not.
  if (port.empty() || port.size() > 5) return false;
  int value = 0;
  for (const char c : port) {
    if (!IsDigit(c)) return false;
    value = value * 10 + (c - '0');
  }
  return value >= 1 && value <= 65535;
}

void OverrideSiteRoot(const EnvironmentLookup& environment, const char* variable,
                      std::string& value) {
  const char* given = environment(variable);
  if (given == nullptr) return;
  // An empty variable has no scheme, so it is reported here rather than treated as unset.
  if (IsValidSiteRoot(given)) {
    value = given;
    return;
  }
  std::string shown(given);
  for (char& c : shown) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and UTF-8 text
    // would turn into "?".
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';  // keep the terminal sane
  }
  std::cerr << "activity-harvester: ignoring " << variable << "=\"" << shown
            << "\": a site root is \"http://\" or \"https://\", a host and an optional \":port\", "
               "with no path and no trailing slash; using the built-in "
            << value << "\n";
}

// Free-form values: an empty variable counts as unset.
void OverrideValue(const EnvironmentLookup& environment, const char* variable, std::string& value) {
  const char* given = environment(variable);
  if (given != nullptr && *given != '\0') value = given;
}

}  // namespace

bool IsValidSiteRoot(const std::string& value) {
  std::string_view rest = value;
  if (rest.starts_with("http://")) {
    rest.remove_prefix(7);
  } else if (rest.starts_with("https://")) {
    rest.remove_prefix(8);
  } else {
    return false;
  }
  // No IPv6 literal: the address rules cut a host at its first ":".
  const std::size_t colon = rest.find(':');
  if (colon == std::string_view::npos) return IsHostName(rest);
  return IsHostName(rest.substr(0, colon)) && IsPort(rest.substr(colon + 1));
}

Settings LoadSettings(const EnvironmentLookup& environment) {
  Settings s = BuiltInSettings();
  OverrideSiteRoot(environment, "HARVESTER_SITE_ROOT_A", s.siteRootA);
  OverrideSiteRoot(environment, "HARVESTER_SITE_ROOT_B", s.siteRootB);
  OverrideSiteRoot(environment, "HARVESTER_SITE_ROOT_C", s.siteRootC);
  OverrideSiteRoot(environment, "HARVESTER_COUNTER_SITE_ROOT", s.counterSiteRoot);
  OverrideSiteRoot(environment, "HARVESTER_NOTE_SITE_ROOT", s.noteSiteRoot);
  OverrideValue(environment, "HARVESTER_NOTE_ID", s.noteId);
  OverrideValue(environment, "HARVESTER_MAKER_SITE_URL", s.makerSiteUrl);
  OverrideValue(environment, "HARVESTER_PROMO_URL", s.promoUrl);
  OverrideValue(environment, "HARVESTER_SUPPORT_QQ", s.supportQq);
  return s;
}

namespace {

// Built on first use, so a caller that never ran UseSettings still gets the built-in values.
Settings& UsedSettings() {
  static Settings settings = BuiltInSettings();
  return settings;
}

}  // namespace

void UseSettings(Settings settings) {
  // Assigns into the same object without a lock: references from CurrentSettings stay valid but
  // show the new values.
  UsedSettings() = std::move(settings);
}

const Settings& CurrentSettings() {
  return UsedSettings();
}

}  // namespace harvester
