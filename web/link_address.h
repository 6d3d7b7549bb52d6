#pragma once
// Link addresses of sources-file rules, parsed and resolved by libcurl's URL API.

#include <memory>
#include <string>
#include <string_view>

namespace harvester {

// Whether address is an absolute http or https address with a host.
bool IsHttpAddress(std::string_view address);

// link resolved against base as a browser resolves a link in a page (RFC 3986: "../x", "/x",
// "//host/x", "?q", "#f"; an absolute address is kept). Empty when the result is not an http or
// https address, or either text cannot be read as an address. Texts are UTF-8; characters that
// may not stand in an address (spaces, non-ASCII) come back percent-encoded.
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
