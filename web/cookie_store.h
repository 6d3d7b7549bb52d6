#pragma once
// The process's own cookie store, in the place of the platform's: the cookies timed requests send
// and receive. One per process, guarded by a mutex, holding curl's Netscape cookie lines
// ("domain<TAB>tailmatch<TAB>path<TAB>secure<TAB>expires<TAB>name<TAB>value"). A timed request
// loads it into its own curl handle and writes the handle's cookies back afterwards, so curl
// applies the domain, path and expiry rules. The direct request never touches it.

#include <string>
#include <string_view>
#include <vector>

namespace harvester {

std::vector<std::string> CookieStoreLines();
void ClearCookieStore();

// Stores one cookie for an address ("http://host"), as a "Set-Cookie: name=data" from it would:
// data is the value followed by its attributes (domain, path, expires, max-age, secure,
// httponly). An expiry in the past removes the cookie. False when it cannot be stored (no name,
// a tab or line break in it, or a domain that does not cover the host).
bool StoreCookie(std::string_view url, std::string_view name, std::string_view data);

// Brings the store up to date with what one transfer did, given the lines it started from and
// the lines it ended with: changed and new cookies are written, cookies it dropped (expired or
// deleted) are removed, and a cookie it did not change keeps whatever another request has
// stored for it in the meantime.
void UpdateCookieStore(const std::vector<std::string>& before,
                       const std::vector<std::string>& after);

}  // namespace harvester
