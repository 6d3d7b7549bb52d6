#pragma once
// The built-in values that name outside web endpoints; each can be overridden by its HARVESTER_*
// environment variable. Only main() reads the environment: it loads the settings and hands them
// over with UseSettings before anything else runs.

#include <functional>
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

// An environment variable's value, null when unset: std::getenv in main(), a table in tests.
using EnvironmentLookup = std::function<const char*(const char* name)>;

// Built-in values with the environment's overrides applied; a malformed site-root override is
// reported on standard error, naming the variable, and the built-in value is kept.
Settings LoadSettings(const EnvironmentLookup& environment);

// The settings every later CurrentSettings() gives. Called by main() (and a test program's
// set-up) before any thread that reads them starts.
void UseSettings(Settings settings);

// The settings given to UseSettings; the built-in values when none were given.
const Settings& CurrentSettings();

// "http://" or "https://", a host, an optional ":port"; no path and no trailing slash.
bool IsValidSiteRoot(const std::string& value);

}  // namespace harvester
