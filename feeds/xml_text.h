#pragma once
// Text that XML 1.0 can carry.

#include <string>
#include <string_view>

namespace harvester {

// The UTF-8 text without what XML 1.0 cannot carry or a reader should not get: control
// characters other than tab, LF and CR (C0, DEL and C1) and the non-characters U+FFFE and U+FFFF
// are dropped; a byte that is not part of valid UTF-8 becomes U+FFFD.
std::string XmlSafeText(std::string_view utf8);

}  // namespace harvester
