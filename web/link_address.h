#pragma once
// Link addresses of sources-file rules, parsed and resolved by libcurl's URL API.

#include <memory>
#include <string>
#include <string_view>

namespace harvester {

// Whether address is an absolute http or https address with a host.
bool IsHttpAddress(std::string_view address);

// The host of an http or https address as libcurl reads it, with ":port" when the address names
// a port ("www.iqshw.com", "127.0.0.1:8765"); empty when address is no http(s) address.
std::string HttpAuthority(std::string_view address);

// link resolved against base as a browser resolves a link in a page (RFC 3986: "../x", "/x",
// "//host/x", "?q", "#f"; an absolute address is kept). Empty when the result is not an http or
// https address, or either text cannot be read as an address. Texts are UTF-8; characters that
// may not stand in an address (spaces, non-ASCII) come back percent-encoded.
std::string ResolveLink(std::string_view base, std::string_view link);

// The same with every link handed to libcurl, without LinkResolver's quick path for plain paths:
// the reference that the quick path is checked against.
std::string ResolveLinkThroughCurl(std::string_view base, std::string_view link);

// ResolveLink for many links against one base, which is read once. A plain path ("/a/b.html",
// "b/c.html": letters, digits, "-", ".", "_", "~" and single slashes, no "." or ".." segment)
// is joined to the base's root or folder as libcurl gave them for one such path, with no
// libcurl call per link; everything else goes through libcurl.
class LinkResolver {
 public:
  explicit LinkResolver(std::string_view base, bool quickPaths = true);
  ~LinkResolver();
  LinkResolver(const LinkResolver&) = delete;
  LinkResolver& operator=(const LinkResolver&) = delete;

  std::string Resolve(std::string_view link) const;

 private:
  struct Base;
  std::unique_ptr<Base> base_;  // null when the base is no http(s) address

  std::string ResolveThroughCurl(std::string_view link) const;
};

}  // namespace harvester
