#pragma once
// Bringing a cookie text ("a=1; b=2") up to date with the cookies a response has set.

#include <string_view>

#include "text/gbk_text.h"

namespace harvester {

// Received cookies first, an old cookie only when no cookie of its name was received, cookies
// ending in "=deleted" dropped. Removes every space from both arguments, stores the merged text
// into cookies and returns it.
Text MergeCookies(Text& cookies, Text& newCookies);

// The text before the first "=" (the whole entry without one), trimmed.
Text CookieName(std::string_view entry);

// Splits at every separator, keeps the first of exactly equal entries, joins with the separator.
Text UniqueEntries(std::string_view text, std::string_view separator);

}  // namespace harvester
