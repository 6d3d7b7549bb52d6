/*
 * Keeps cookies as Netscape lines in one process-wide list and carries them into and out of curl
 * handles. LoadCookieStore copies the list into a handle and returns that copy as the baseline;
 * after the transfer SaveCookieStore compares the handle's cookies with it, and UpdateCookieStore
 * merges only the differences. The mutex is held for the copy and for the merge but not in
 * between, so transfers may overlap. StoreCookie builds a line from attribute text instead. Both
 * ways of writing identify a cookie by the key that Parse derives.
 */
#include "web/cookie_store.h"

#include <curl/curl.h>

#include <algorithm>
#include <ctime>
#include <mutex>
#include <optional>

#include "text/gbk_text.h"
#include "web/curl_transfer.h"
#include "web/url.h"

namespace harvester {
namespace {

constexpr std::string_view kHttpOnlyPrefix = "#HttpOnly_";

struct Store {
  std::mutex mutex;
  std::vector<std::string> lines;
};

// Never destroyed: an abandoned timed worker may still write to it while the process exits.
Store& TheStore() {
  static Store* const store = new Store;
  return *store;
}

// The fields of one Netscape line that tell two cookies apart, and the whole line normalised so
// that curl's rewriting of a line it loaded does not count as a change.
struct ParsedLine {
  // Domain in small letters without its leading dot, tailmatch, path and name. Secure, expiry and
  // value stay out, so a change in them replaces the stored line instead of adding a second one.
  std::string key;
  // The key followed by secure, expiry and value, with a last "H" field for an HttpOnly cookie.
  std::string normal;
};

// Splits at the first six tabs and takes everything after them as the value; a line with fewer
// tabs gives nullopt. The HttpOnly prefix comes off first, as it would otherwise count as part of
// the domain.
std::optional<ParsedLine> Parse(std::string_view line) {
  bool httpOnly = false;
  if (line.starts_with(kHttpOnlyPrefix)) {
    httpOnly = true;
    line.remove_prefix(kHttpOnlyPrefix.size());
  }
  std::vector<std::string_view> fields;
  size_t start = 0;
  while (fields.size() < 6) {
    const size_t tab = line.find('\t', start);
    if (tab == std::string_view::npos) return std::nullopt;
    fields.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
  fields.push_back(line.substr(start));  // the value may be empty
  std::string domain = LowerAscii(fields[0]);
  if (domain.starts_with('.')) domain.erase(0, 1);
  const std::string name(fields[5]);
  ParsedLine parsed;
  parsed.key = domain + '\t' + std::string(fields[1]) + '\t' + std::string(fields[2]) + '\t' + name;
  parsed.normal = parsed.key + '\t' + std::string(fields[3]) + '\t' + std::string(fields[4]) +
                  '\t' + std::string(fields[6]) + (httpOnly ? "\tH" : "");
  return parsed;
}

// Caller holds the mutex.
std::vector<std::string>::iterator FindKey(std::vector<std::string>& lines,
                                           const std::string& key) {
  // Parses the stored lines anew on each call. A line that does not parse cannot match, so the
  // caller may dereference Parse of a hit without checking it.
  return std::find_if(lines.begin(), lines.end(), [&key](const std::string& line) {
    const auto parsed = Parse(line);
    return parsed && parsed->key == key;
  });
}

// Caller holds the mutex. A cookie with the same key is overwritten in place, so the list keeps
// one line per key.
void Upsert(std::vector<std::string>& lines, const std::string& line, const std::string& key) {
  const auto found = FindKey(lines, key);
  if (found != lines.end()) {
    *found = line;
  } else {
    lines.push_back(line);
  }
}

std::string_view TrimBlank(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
    text.remove_suffix(1);
  return text;
}

bool IsAllDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::vector<std::string> CookieStoreLines() {
  Store& store = TheStore();
  const std::lock_guard lock(store.mutex);
  return store.lines;
}

void ClearCookieStore() {
  Store& store = TheStore();
  const std::lock_guard lock(store.mutex);
  store.lines.clear();
}

bool StoreCookie(std::string_view url, std::string_view name, std::string_view data) {
  const std::string host = TimedUrlHost(url);
  name = TrimBlank(name);
  // A tab would shift the fields of the stored line, and a line break would split it.
  const auto unsafe = [](std::string_view text) {
    return text.find_first_of("\t\r\n") != std::string_view::npos;
  };
  if (host.empty() || name.empty() || unsafe(name) || unsafe(data) || unsafe(host)) return false;

  std::vector<std::string_view> parts;
  // The bound includes data.size(), so empty data still yields one empty part and parts.front()
  // below is valid.
  for (size_t start = 0; start <= data.size();) {
    size_t end = data.find(';', start);
    if (end == std::string_view::npos) end = data.size();
    parts.push_back(TrimBlank(data.substr(start, end - start)));
    start = end + 1;
  }
  const std::string_view value = parts.front();

  std::string domain = host;
  bool tailmatch = false;
  std::string path = "/";
  bool secure = false;
  bool httpOnly = false;
  std::optional<long long> maxAge;
  std::optional<time_t> expires;
  for (size_t i = 1; i < parts.size(); ++i) {
    const size_t equals = parts[i].find('=');
    // Without "=" equals is npos and substr takes the whole part, which is how a bare "Secure" is
    // recognised.
    const std::string attribute = LowerAscii(TrimBlank(parts[i].substr(0, equals)));
    const std::string_view attributeValue = equals == std::string_view::npos
                                                ? std::string_view()
                                                : TrimBlank(parts[i].substr(equals + 1));
    if (attribute == "domain" && !attributeValue.empty()) {
      std::string wanted = LowerAscii(attributeValue);
      if (wanted.starts_with('.')) wanted.erase(0, 1);
      // A domain cookie must cover the host, and a single label never stands for a site.
      const bool covers =
          wanted == host || (host.size() > wanted.size() && host.ends_with("." + wanted) &&
                             wanted.find('.') != std::string::npos);
      // For the host a.example.com, "example.com" passes, "com" fails for want of a dot, and
      // "ple.com" fails because the suffix compared includes the dot before it.
      if (!covers) return false;
      domain = "." + wanted;
      tailmatch = true;
    } else if (attribute == "path" && attributeValue.starts_with('/')) {
      path = attributeValue;
    } else if (attribute == "secure") {
      secure = true;
    } else if (attribute == "httponly") {
      httpOnly = true;
    } else if (attribute == "max-age") {
      const bool negative = attributeValue.starts_with('-');
      const std::string_view digits = attributeValue.substr(negative ? 1 : 0);
      if (IsAllDigits(digits)) {
        // std::stoll throws when a number is out of range, so more than 12 digits become a fixed
        // ceiling, which also keeps the sum with the current time from overflowing.
        maxAge = digits.size() > 12 ? 999999999999LL : std::stoll(std::string(digits));
        if (negative) maxAge = -*maxAge;
      }
    } else if (attribute == "expires") {
      // curl_getdate returns -1 for a date it cannot parse; the attribute is then ignored.
      const time_t when = curl_getdate(std::string(attributeValue).c_str(), nullptr);
      if (when != -1) expires = when;
    }
  }

  const time_t now = std::time(nullptr);
  long long expiry = 0;  // 0: a session cookie, kept until the process ends
  // Max-Age wins over Expires whatever their order. Here -1 means "remove": at time 1000,
  // max-age=60 gives 1060, while max-age=0 gives -1.
  if (maxAge) {
    expiry = *maxAge <= 0 ? -1 : static_cast<long long>(now) + *maxAge;
  } else if (expires) {
    expiry = *expires <= now ? -1 : static_cast<long long>(*expires);
  }

  std::string line = httpOnly ? std::string(kHttpOnlyPrefix) : std::string();
  line += domain + '\t' + (tailmatch ? "TRUE" : "FALSE") + '\t' + path + '\t' +
          (secure ? "TRUE" : "FALSE") + '\t' + std::to_string(expiry < 0 ? 0 : expiry) + '\t' +
          std::string(name) + '\t' + std::string(value);
  // Parsing the new line gives a key normalised exactly as those of the stored lines are.
  const auto parsed = Parse(line);
  if (!parsed) return false;

  Store& store = TheStore();
  const std::lock_guard lock(store.mutex);
  if (expiry < 0) {
    const auto found = FindKey(store.lines, parsed->key);
    // Removing a cookie that is not stored still counts as success.
    if (found != store.lines.end()) store.lines.erase(found);
  } else {
    Upsert(store.lines, line, parsed->key);
  }
  return true;
}

void UpdateCookieStore(const std::vector<std::string>& before,
                       const std::vector<std::string>& after) {
  // Both lists are parsed before the lock is taken, which keeps the locked part short.
  std::vector<ParsedLine> start;
  for (const std::string& line : before) {
    if (auto parsed = Parse(line)) start.push_back(std::move(*parsed));
  }
  std::vector<std::pair<std::string, ParsedLine>> end;
  for (const std::string& line : after) {
    if (auto parsed = Parse(line)) end.emplace_back(line, std::move(*parsed));
  }

  Store& store = TheStore();
  const std::lock_guard lock(store.mutex);
  // A key loaded but gone at the end was dropped by the transfer. Its line is erased only while
  // the store still holds the loaded content; a line replaced meanwhile by another request stays.
  for (const ParsedLine& old : start) {
    const bool kept = std::any_of(end.begin(), end.end(),
                                  [&old](const auto& item) { return item.second.key == old.key; });
    if (kept) continue;
    const auto found = FindKey(store.lines, old.key);
    if (found != store.lines.end() && Parse(*found)->normal == old.normal) store.lines.erase(found);
  }
  // Example: a=1 was loaded, another request stored a=2, and this transfer ends with a=1 still.
  // The line equals its baseline, so it is skipped and a=2 survives.
  for (const auto& [line, parsed] : end) {
    const bool unchanged = std::any_of(
        start.begin(), start.end(),
        [&parsed = parsed](const ParsedLine& old) { return old.normal == parsed.normal; });
    if (!unchanged) Upsert(store.lines, line, parsed.key);
  }
}

namespace web_detail {

std::vector<std::string> LoadCookieStore(CURL* easy) {
  std::vector<std::string> lines = CookieStoreLines();
  curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");  // the cookie engine on, with no file
  for (const std::string& line : lines)
    curl_easy_setopt(easy, CURLOPT_COOKIELIST, line.c_str());
  return lines;
}

// Needs the lines LoadCookieStore returned for this same handle, and must run before the handle is
// cleaned up. If curl cannot give its list, the store stays as it was.
void SaveCookieStore(CURL* easy, const std::vector<std::string>& loaded) {
  curl_slist* list = nullptr;
  if (curl_easy_getinfo(easy, CURLINFO_COOKIELIST, &list) != CURLE_OK) return;
  std::vector<std::string> lines;
  for (const curl_slist* item = list; item; item = item->next)
    lines.emplace_back(item->data);
  // The lines are copies by now, so curl's list can go before the merge.
  curl_slist_free_all(list);
  UpdateCookieStore(loaded, lines);
}

}  // namespace web_detail
}  // namespace harvester
