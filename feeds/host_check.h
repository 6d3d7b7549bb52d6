#pragma once
// Which addresses count as loopback, and which Host headers a loopback server answers: a web
// page that rebinds its own name to 127.0.0.1 still sends its own name as Host, and is refused.

#include <string>
#include <string_view>

namespace harvester {

// Whether address is an IPv4 or IPv6 literal (no name is ever looked up).
bool IsAddressLiteral(const std::string& address);

// Whether address is a literal loopback address (127.0.0.0/8, ::1); a name never is.
bool IsLoopbackAddress(const std::string& address);

// Whether a server bound to bindAddress:port answers a request with this Host header. Bound to
// loopback, only the bound address, localhost, 127.0.0.1 and [::1] with the server's port
// (80 when the header names none) are answered; bound elsewhere, any Host is.
bool HostAllowed(std::string_view host, const std::string& bindAddress, int port);

}  // namespace harvester
