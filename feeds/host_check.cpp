/*
 * Decides whether a request's host value fits the address and port the server is bound to.
 * Addresses are parsed to bytes and compared in that form, so different spellings of one address
 * match and no name is ever looked up. HostAllowed applies its checks only when the bind address
 * is a loopback one.
 */
#include "feeds/host_check.h"

#ifdef _WIN32
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#endif

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

namespace harvester {
namespace {

// The address's bytes (4 or 16) when it is a literal.
std::optional<std::array<unsigned char, 16>> AddressBytes(const std::string& address, int& family) {
  // An IPv4 address fills the first 4 bytes and the other 12 stay zero, so whole arrays can be
  // compared.
  std::array<unsigned char, 16> bytes{};
  if (inet_pton(AF_INET, address.c_str(), bytes.data()) == 1) {
    family = AF_INET;
    return bytes;
  }
  if (inet_pton(AF_INET6, address.c_str(), bytes.data()) == 1) {
    family = AF_INET6;
    return bytes;
  }
  return std::nullopt;
}

bool SameAddress(const std::string& a, const std::string& b) {
  int familyA = 0;
  int familyB = 0;
  const auto bytesA = AddressBytes(a, familyA);
  const auto bytesB = AddressBytes(b, familyB);
  return bytesA && bytesB && familyA == familyB && *bytesA == *bytesB;
}

}  // namespace

bool IsAddressLiteral(const std::string& address) {
  int family = 0;
  return AddressBytes(address, family).has_value();
}

bool IsLoopbackAddress(const std::string& address) {
  int family = 0;
  const auto bytes = AddressBytes(address, family);
  if (!bytes) return false;
  if (family == AF_INET) return (*bytes)[0] == 127;
  static constexpr std::array<unsigned char, 16> kLoopback6{0, 0, 0, 0, 0, 0, 0, 0,
                                                            0, 0, 0, 0, 0, 0, 0, 1};
  return *bytes == kLoopback6;
}

bool HostAllowed(std::string_view host, const std::string& bindAddress, int port) {
  if (!IsLoopbackAddress(bindAddress)) return true;
  std::string name;
  std::string_view rest;
  if (host.starts_with('[')) {
    const std::size_t close = host.find(']');
    if (close == std::string_view::npos) return false;
    name = std::string(host.substr(1, close - 1));
    if (!IsAddressLiteral(name) || name.find(':') == std::string::npos) return false;
    rest = host.substr(close + 1);
  } else {
    // An IPv6 address without brackets fails below: "::1" leaves an empty name and the rest "::1",
    // whose second colon is no digit.
    const std::size_t colon = host.find(':');
    name = std::string(host.substr(0, colon));
    rest = colon == std::string_view::npos ? std::string_view{} : host.substr(colon);
  }
  // Without a port the host means 80, so plain "localhost" passes only when port is 80.
  int hostPort = 80;
  if (!rest.empty()) {
    // A colon and one to five digits, so the sum below stays at or under 99999. ":8088" builds 8,
    // 80, 808, 8088.
    if (rest.front() != ':' || rest.size() < 2 || rest.size() > 6) return false;
    hostPort = 0;
    for (const char c : rest.substr(1)) {
      if (c < '0' || c > '9') return false;
      hostPort = hostPort * 10 + (c - '0');
    }
  }
  if (hostPort != port) return false;
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  });
  return name == "localhost" || SameAddress(name, "127.0.0.1") || SameAddress(name, "::1") ||
         SameAddress(name, bindAddress);
}

}  // namespace harvester
