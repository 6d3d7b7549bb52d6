#include "web/link_address.h"

#include <curl/curl.h>
#include <uriparser/Uri.h>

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

// A parsed address; its parts point into the text it was parsed from, which it keeps.
class ParsedUri {
 public:
  explicit ParsedUri(std::string text) : text_(std::move(text)) {
    parsed_ = uriParseSingleUriExA(&uri_, text_.data(), text_.data() + text_.size(), nullptr) ==
              URI_SUCCESS;
  }
  ParsedUri(const ParsedUri&) = delete;
  ParsedUri& operator=(const ParsedUri&) = delete;
  ~ParsedUri() {
    if (parsed_) uriFreeUriMembersA(&uri_);
  }
  bool Parsed() const { return parsed_; }
  const UriUriA& Uri() const { return uri_; }

 private:
  std::string text_;
  UriUriA uri_{};
  bool parsed_ = false;
};

// Surrounding spaces are no part of a link in a page's attribute.
std::string_view Trimmed(std::string_view link) {
  const auto first = link.find_first_not_of(" \t\r\n\f");
  if (first == std::string_view::npos) return {};
  return link.substr(first, link.find_last_not_of(" \t\r\n\f") - first + 1);
}

bool IsAlpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsHex(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The characters that stand in an address as they are (RFC 3986 section 2.2 and 2.3; "%" and
// "[" "]" are looked at on their own).
bool MayStandAsItIs(char c) {
  return IsAlpha(c) || IsDigit(c) ||
         std::string_view("-._~:/?#@!$&'()*+,;=").find(c) != std::string_view::npos;
}

// Where the authority of a reference ends ("//host:port" after an optional scheme); 0 when it
// has none. Only there may "[" and "]" stand as they are (an IPv6 literal).
std::size_t AuthorityEnd(std::string_view link) {
  std::size_t at = 0;
  if (!link.empty() && IsAlpha(link[0])) {
    std::size_t i = 1;
    while (i < link.size() && (IsAlpha(link[i]) || IsDigit(link[i]) || link[i] == '+' ||
                               link[i] == '-' || link[i] == '.'))
      ++i;
    if (i < link.size() && link[i] == ':') at = i + 1;
  }
  if (link.substr(at, 2) != "//") return 0;
  const std::size_t end = link.find_first_of("/?#", at + 2);
  return end == std::string_view::npos ? link.size() : end;
}

// Where the host of a reference begins: after the "//" and any user information; npos when the
// reference has no authority.
std::size_t HostBegin(std::string_view link, std::size_t authorityEnd) {
  if (authorityEnd == 0) return std::string_view::npos;
  const std::size_t slashes = link.find("//");
  const std::size_t at = link.substr(0, authorityEnd).rfind('@');
  return at != std::string_view::npos && at > slashes ? at + 1 : slashes + 2;
}

// The link as an address may be written: tabs and line breaks dropped (RFC 3986 appendix C),
// every other byte that may not stand in an address percent-encoded in upper case, a second "#"
// too, and the host's letters small (section 6.2.2.1; the user information keeps its case).
std::string Encoded(std::string_view link) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const std::size_t authorityEnd = AuthorityEnd(link);
  const std::size_t hostBegin = HostBegin(link, authorityEnd);
  std::string out;
  out.reserve(link.size());
  bool inFragment = false;
  for (std::size_t i = 0; i < link.size(); ++i) {
    char c = link[i];
    if (c == '\t' || c == '\n' || c == '\r') continue;
    if (i >= hostBegin && i < authorityEnd && c >= 'A' && c <= 'Z' &&
        !(i >= 1 && link[i - 1] == '%') && !(i >= 2 && link[i - 2] == '%')) {
      c = static_cast<char>(c - 'A' + 'a');
    }
    const bool asItIs =
        (c == '#' && !inFragment) || (c != '#' && MayStandAsItIs(c)) ||
        (c == '%' && i + 2 < link.size() && IsHex(link[i + 1]) && IsHex(link[i + 2])) ||
        ((c == '[' || c == ']') && i < authorityEnd);
    if (c == '#') inFragment = true;
    if (asItIs) {
      out += c;
      continue;
    }
    const auto byte = static_cast<unsigned char>(c);
    out += '%';
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
  }
  return out;
}

std::string_view Range(const UriTextRangeA& range) {
  if (range.first == nullptr || range.afterLast == nullptr) return {};
  return {range.first, static_cast<std::size_t>(range.afterLast - range.first)};
}

// Whether uri is an http or https address with a host (the scheme in any case).
bool IsHttpWithHost(const UriUriA& uri) {
  std::string scheme(Range(uri.scheme));
  for (char& c : scheme) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (scheme != "http" && scheme != "https") return false;
  return !Range(uri.hostText).empty() || uri.hostData.ip4 != nullptr || uri.hostData.ip6 != nullptr;
}

std::string ToString(const UriUriA& uri) {
  int length = 0;
  if (uriToStringCharsRequiredA(&uri, &length) != URI_SUCCESS) return {};
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  if (uriToStringA(text.data(), &uri, length + 1, nullptr) != URI_SUCCESS) return {};
  text.resize(static_cast<std::size_t>(length));
  return text;
}

}  // namespace

bool IsHttpAddress(std::string_view address) {
  if (address.find('\0') != std::string_view::npos) return false;
  UrlPtr url(curl_url());
  if (!url) return false;
  const std::string text(address);
  if (curl_url_set(url.get(), CURLUPART_URL, text.c_str(), CURLU_URLENCODE) != CURLUE_OK)
    return false;
  return IsHttpScheme(url.get()) && HasHost(url.get());
}

std::string HttpAuthority(std::string_view address) {
  if (address.find('\0') != std::string_view::npos) return {};
  UrlPtr url(curl_url());
  if (!url) return {};
  const std::string text(address);
  if (curl_url_set(url.get(), CURLUPART_URL, text.c_str(), CURLU_URLENCODE) != CURLUE_OK ||
      !IsHttpScheme(url.get()) || !HasHost(url.get())) {
    return {};
  }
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
  explicit Base(std::string_view base) : uri(Encoded(Trimmed(base))) {}
  ParsedUri uri;
};

LinkResolver::LinkResolver(std::string_view base) {
  if (base.find('\0') != std::string_view::npos) return;
  auto parsed = std::make_unique<Base>(base);
  if (parsed->uri.Parsed() && IsHttpWithHost(parsed->uri.Uri())) base_ = std::move(parsed);
}

LinkResolver::~LinkResolver() = default;

std::string LinkResolver::Resolve(std::string_view link) const {
  if (!base_ || link.find('\0') != std::string_view::npos) return {};
  link = Trimmed(link);
  if (link.empty()) return {};
  const ParsedUri reference(Encoded(link));
  if (!reference.Parsed()) return {};
  UriUriA resolved{};
  if (uriAddBaseUriExA(&resolved, &reference.Uri(), &base_->uri.Uri(),
                       URI_RESOLVE_IDENTICAL_SCHEME_COMPAT) != URI_SUCCESS) {
    return {};
  }
  std::string address;
  // The host is already in small letters (Encoded): uriparser's host normalization would write
  // its percent-encodings small too.
  if (uriNormalizeSyntaxExA(&resolved, URI_NORMALIZE_SCHEME) == URI_SUCCESS &&
      IsHttpWithHost(resolved)) {
    address = ToString(resolved);
  }
  uriFreeUriMembersA(&resolved);
  return address;
}

std::string ResolveLink(std::string_view base, std::string_view link) {
  return LinkResolver(base).Resolve(link);
}

}  // namespace harvester
