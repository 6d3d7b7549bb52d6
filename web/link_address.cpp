#include "web/link_address.h"

#include <curl/curl.h>

#include <algorithm>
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

// Surrounding spaces are no part of a link in a page's attribute.
std::string_view Trimmed(std::string_view link) {
  const auto first = link.find_first_not_of(" \t\r\n\f");
  if (first == std::string_view::npos) return {};
  return link.substr(first, link.find_last_not_of(" \t\r\n\f") - first + 1);
}

bool IsPlainPathCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

// Whether link is a plain path: segments of plain characters between single slashes, none of
// them "." or "..". Such a path needs no encoding and no dot removal, and names no scheme, host,
// query or fragment.
bool IsPlainPath(std::string_view link) {
  if (link.empty()) return false;
  std::size_t segmentStart = link.front() == '/' ? 1 : 0;
  for (std::size_t i = segmentStart; i <= link.size(); ++i) {
    if (i < link.size() && IsPlainPathCharacter(link[i])) continue;
    if (i < link.size() && link[i] != '/') return false;
    const std::string_view segment = link.substr(segmentStart, i - segmentStart);
    const bool last = i == link.size();
    if (segment == "." || segment == ".." || (segment.empty() && !last)) return false;
    segmentStart = i + 1;
  }
  return true;
}

}  // namespace

bool IsHttpAddress(std::string_view address) {
  return address.find('\0') == std::string_view::npos && ParseHttp(address) != nullptr;
}

std::string HttpAuthority(std::string_view address) {
  if (address.find('\0') != std::string_view::npos) return {};
  const UrlPtr url = ParseHttp(address);
  if (!url) return {};
  char* rawHost = nullptr;
  if (curl_url_get(url.get(), CURLUPART_HOST, &rawHost, 0) != CURLUE_OK) return {};
  const std::unique_ptr<char, TextDeleter> host(rawHost);
  std::string authority(host.get());
  char* rawPort = nullptr;
  if (curl_url_get(url.get(), CURLUPART_PORT, &rawPort, 0) == CURLUE_OK) {
    const std::unique_ptr<char, TextDeleter> port(rawPort);
    authority += ':' + std::string(port.get());
  }
  return authority;
}

struct LinkResolver::Base {
  UrlPtr url;
  // What libcurl makes of a plain path from the root ("/x") and from the base's folder ("x"),
  // less the "x": the base's root without its last slash, and its folder. Empty: no quick path.
  std::string root;
  std::string folder;
};

LinkResolver::LinkResolver(std::string_view base, bool quickPaths) {
  if (base.find('\0') != std::string_view::npos) return;
  UrlPtr url = ParseHttp(base);
  if (!url) return;
  base_ = std::make_unique<Base>(Base{std::move(url), {}, {}});
  if (!quickPaths) return;
  std::string root = ResolveThroughCurl("/x");
  std::string folder = ResolveThroughCurl("x");
  if (root.ends_with("/x") && folder.ends_with("/x")) {
    root.resize(root.size() - 2);
    folder.resize(folder.size() - 1);
    base_->root = std::move(root);
    base_->folder = std::move(folder);
  }
}

LinkResolver::~LinkResolver() = default;

std::string LinkResolver::Resolve(std::string_view link) const {
  if (!base_ || link.find('\0') != std::string_view::npos) return {};
  link = Trimmed(link);
  if (!base_->folder.empty() && IsPlainPath(link)) {
    return (link.front() == '/' ? base_->root : base_->folder) + std::string(link);
  }
  return ResolveThroughCurl(link);
}

std::string LinkResolver::ResolveThroughCurl(std::string_view link) const {
  if (!base_ || link.find('\0') != std::string_view::npos) return {};
  link = Trimmed(link);
  if (link.empty()) return {};
  UrlPtr url(curl_url_dup(base_->url.get()));
  if (!url) return {};
  const std::string relative(link);
  // Setting a full URL on a handle that holds one resolves it against that one; any scheme is
  // accepted here so that "javascript:" or "mailto:" is read, then dropped below. Encoding is
  // asked for only when the link needs it: it costs a pass over the address.
  const bool plain = std::all_of(link.begin(), link.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte > 0x20 && byte < 0x7F;
  });
  const unsigned flags = (plain ? 0u : kSetFlags) | CURLU_NON_SUPPORT_SCHEME;
  if (curl_url_set(url.get(), CURLUPART_URL, relative.c_str(), flags) != CURLUE_OK) return {};
  char* raw = nullptr;
  if (curl_url_get(url.get(), CURLUPART_URL, &raw, 0) != CURLUE_OK) return {};
  const std::unique_ptr<char, TextDeleter> resolved(raw);
  // curl writes the scheme in small letters and an http(s) address always with its host.
  const std::string_view address(resolved.get());
  if (!address.starts_with("http://") && !address.starts_with("https://")) return {};
  if (address.find("://") + 3 >= address.size() || address[address.find("://") + 3] == '/')
    return {};
  return std::string(address);
}

std::string ResolveLink(std::string_view base, std::string_view link) {
  return LinkResolver(base).Resolve(link);
}

std::string ResolveLinkThroughCurl(std::string_view base, std::string_view link) {
  return LinkResolver(base, /*quickPaths=*/false).Resolve(link);
}

}  // namespace harvester
