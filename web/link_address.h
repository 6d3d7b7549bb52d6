#pragma once
// Link addresses of sources-file rules: resolved as RFC 3986 section 5 says, by uriparser.
//
//   const LinkResolver resolver("http://www.example.cn/a/list.html?page=2");
//   resolver.Resolve("../x.html")  // "http://www.example.cn/x.html"
//   resolver.Resolve("#top")       // "http://www.example.cn/a/list.html?page=2#top"
//   resolver.Resolve("mailto:a@b") // "": only http and https links are kept

#include <memory>
#include <string>
#include <string_view>

namespace harvester {

// Whether address is an absolute http or https address with a host.
bool IsHttpAddress(std::string_view address);

// The host of an http or https address as libcurl reads it, with ":port" when the address names
// a port ("www.iqshw.com", "127.0.0.1:8765"); empty when address is no http(s) address.
std::string HttpAuthority(std::string_view address);

// link resolved against base (RFC 3986 section 5.2; "http:x" on an http base is read as "x",
// the backward-compatible reading that browsers share). Empty when the result is not an http or
// https address with a host, or either text cannot be read as an address. Texts are UTF-8;
// bytes that may not stand in an address (spaces, non-ASCII, also in the host, a "%" without
// two hex digits) come back percent-encoded, "%20" for a space wherever it stands; tabs and line
// breaks inside a link are dropped, and spaces around it. The scheme and the host come back in
// small letters, percent-encodings in capitals.
std::string ResolveLink(std::string_view base, std::string_view link);

// ResolveLink for many links against one base, which is read once.
class LinkResolver {
 public:
  explicit LinkResolver(std::string_view base);
  ~LinkResolver();
  LinkResolver(const LinkResolver&) = delete;
  LinkResolver& operator=(const LinkResolver&) = delete;

  std::string Resolve(std::string_view link) const;

 private:
  struct Base;
  std::unique_ptr<Base> base_;  // null when the base is no http(s) address
};

}  // namespace harvester
