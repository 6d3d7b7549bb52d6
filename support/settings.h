#pragma once
// The built-in values that name outside web endpoints. Read once, at first use; each can be
// overridden by its HARVESTER_* environment variable.

#include <string>

namespace harvester {

struct Settings {
  std::string siteRootA;        // HARVESTER_SITE_ROOT_A
  std::string siteRootB;        // HARVESTER_SITE_ROOT_B
  std::string siteRootC;        // HARVESTER_SITE_ROOT_C
  std::string counterSiteRoot;  // HARVESTER_COUNTER_SITE_ROOT
  std::string noteSiteRoot;     // HARVESTER_NOTE_SITE_ROOT
  std::string noteId;           // HARVESTER_NOTE_ID
  std::string makerSiteUrl;     // HARVESTER_MAKER_SITE_URL
  std::string promoUrl;         // HARVESTER_PROMO_URL
  std::string supportQq;        // HARVESTER_SUPPORT_QQ
};

// The process's settings: built-in values with the environment overrides applied (read once).
const Settings& CurrentSettings();

// Built-in values with the overrides of the current environment applied; a malformed site-root
// override is reported on standard error, naming the variable, and the built-in value is kept.
Settings LoadSettings();

// "http://" or "https://", a host, an optional ":port"; no path and no trailing slash.
bool IsValidSiteRoot(const std::string& value);

}  // namespace harvester
