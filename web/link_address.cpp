#include "web/link_address.h"

#include <curl/curl.h>

#include <memory>

namespace harvester {
namespace {

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct TextDeleter {
  void operator()(char* text) const { curl_free(text); }
};
using UrlPtr = std::unique_ptr<CURLU, UrlDeleter>;

// Spaces and bytes above 0x7F are percent-encoded, as a browser sends them.
constexpr unsigned kSetFlags = CURLU_URLENCODE;

bool IsHttpScheme(CURLU* url) {
  char* raw = nullptr;
  if (curl_url_get(url, CURLUPART_SCHEME, &raw, 0) != CURLUE_OK) return false;
  const std::unique_ptr<char, TextDeleter> scheme(raw);
  const std::string_view name(scheme.get());
  return name == "http" || name == "https";
}

bool HasHost(CURLU* url) {
  char* raw = nullptr;
  if (curl_url_get(url, CURLUPART_HOST, &raw, 0) != CURLUE_OK) return false;
  const std::unique_ptr<char, TextDeleter> host(raw);
  return host && host.get()[0] != '\0';
}

UrlPtr ParseHttp(std::string_view address) {
  UrlPtr url(curl_url());
  if (!url) return nullptr;
  const std::string text(address);
  if (curl_url_set(url.get(), CURLUPART_URL, text.c_str(), kSetFlags) != CURLUE_OK) return nullptr;
  if (!IsHttpScheme(url.get()) || !HasHost(url.get())) return nullptr;
  return url;
}

}  // namespace

bool IsHttpAddress(std::string_view address) {
  return address.find('\0') == std::string_view::npos && ParseHttp(address) != nullptr;
}

std::string ResolveLink(std::string_view base, std::string_view link) {
  if (base.find('\0') != std::string_view::npos || link.find('\0') != std::string_view::npos)
    return {};
  UrlPtr url = ParseHttp(base);
  if (!url) return {};
  // Surrounding spaces are no part of a link in a page's attribute.
  const auto first = link.find_first_not_of(" \t\r\n\f");
  if (first == std::string_view::npos) return {};
  link = link.substr(first, link.find_last_not_of(" \t\r\n\f") - first + 1);
  const std::string relative(link);
  // Setting a full URL on a handle that holds one resolves it against that one; any scheme is
  // accepted here so that "javascript:" or "mailto:" is read, then dropped below.
  if (curl_url_set(url.get(), CURLUPART_URL, relative.c_str(),
                   kSetFlags | CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return {};
  }
  if (!IsHttpScheme(url.get()) || !HasHost(url.get())) return {};
  char* raw = nullptr;
  if (curl_url_get(url.get(), CURLUPART_URL, &raw, 0) != CURLUE_OK) return {};
  const std::unique_ptr<char, TextDeleter> resolved(raw);
  return resolved.get();
}

}  // namespace harvester
