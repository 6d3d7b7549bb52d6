/*
 * Classifies an address by its length and leading bytes; the IPv6 branch hands mapped addresses to
 * the same IPv4 helper.
 */
#include "web/inner_address.h"

#include <algorithm>

namespace harvester {
namespace {

bool IsInnerIpv4(std::span<const std::uint8_t> a) {
  // The mask keeps the high four bits, so 172.16 to 172.31 match: 31 & 0xF0 is 16, but 32 & 0xF0
  // is 32.
  return a[0] == 0 || a[0] == 10 || a[0] == 127 || (a[0] == 169 && a[1] == 254) ||
         (a[0] == 172 && (a[1] & 0xF0) == 16) || (a[0] == 192 && a[1] == 168);
}

}  // namespace

bool IsInnerAddress(std::span<const std::uint8_t> address) {
  if (address.size() == 4) return IsInnerIpv4(address);
  if (address.size() != 16) return false;
  const auto zeros = [&](std::size_t count) {
    return std::all_of(address.begin(), address.begin() + static_cast<std::ptrdiff_t>(count),
                       [](std::uint8_t byte) { return byte == 0; });
  };
  if (zeros(10) && address[10] == 0xFF && address[11] == 0xFF) {
    return IsInnerIpv4(address.subspan(12));
  }
  if (zeros(15) && (address[15] == 0 || address[15] == 1)) return true;  // :: and ::1
  if (address[0] == 0xFE && (address[1] & 0xC0) == 0x80) return true;    // fe80::/10
  return (address[0] & 0xFE) == 0xFC;                                    // fc00::/7
}

}  // namespace harvester
