#pragma once
// Addresses of the user's own machine and network, which a redirect from a public site may not
// lead to (web/curl_transfer.cpp; see web/README.md, "Redirects").

#include <cstdint>
#include <span>

namespace harvester {

// Whether address, in network byte order (4 bytes IPv4, 16 bytes IPv6), is loopback
// (127.0.0.0/8, ::1), unspecified (0.0.0.0/8, ::, both reach this machine), link-local
// (169.254.0.0/16, fe80::/10) or private (10.0.0.0/8, 172.16.0.0/12, 192.168.0.0/16,
// fc00::/7); an IPv4 address written as IPv6 (::ffff:a.b.c.d) counts as itself. Any other
// length is not an address: false.
bool IsInnerAddress(std::span<const std::uint8_t> address);

}  // namespace harvester
