// Both URL families: UrlHost/UrlPort/UrlPath and TimedUrlHost/TimedUrlPort/TimedUrlPath.
// Input: flags, then either the address itself (flags bit 0 clear) or the parts of a plain
// address (bit 0 set): host \0 port digits \0 path. For a plain address "http://host:port/path"
// both families must agree on host, port and path; bit 1 leaves out the port, bit 2 uses https.

#include <cstdint>
#include <limits>
#include <string>

#include "fuzz/fuzz_input.h"
#include "text/gbk_text.h"
#include "web/split_text.h"
#include "web/url.h"

namespace {

using namespace harvester;

bool Contains(std::string_view text, std::string_view sought) {
  return SearchText(text, sought) != kNotFound;
}

void CheckHost(const Text& host, bool withPort) {
  FUZZ_CHECK(LowerAscii(host) == host);
  FUZZ_CHECK(host.find('\0') == Text::npos);
  FUZZ_CHECK(!Contains(host, "/"));
  if (!withPort) FUZZ_CHECK(!Contains(host, ":"));
}

void CheckPath(const Text& path, std::string_view url) {
  FUZZ_CHECK(path.starts_with('/'));
  FUZZ_CHECK(path == "/" || AsText(url).ends_with(path));
}

void CheckAnyAddress(std::string_view url) {
  for (const bool registeredDomain : {false, true}) {
    const Text host = UrlHost(url, registeredDomain, false);
    const Text hostAndPort = UrlHost(url, registeredDomain, true);
    CheckHost(host, false);
    CheckHost(hostAndPort, true);
    FUZZ_CHECK(hostAndPort.starts_with(host));
    if (registeredDomain) FUZZ_CHECK(SplitText(hostAndPort, ".").size() <= 2);
  }
  CheckHost(TimedUrlHost(url), false);

  const int port = UrlPort(url);
  const int timedPort = TimedUrlPort(url);
  FUZZ_CHECK(port >= 0 && timedPort >= 0);
  if (!Contains(UrlHost(url, false, true), ":")) FUZZ_CHECK(port == 80 || port == 443);

  CheckPath(UrlPath(url), url);
  CheckPath(TimedUrlPath(url), url);
}

// Digits read as a port: beyond the int32 range the number stays at its largest value.
int SaturatedPort(std::string_view digits) {
  std::int64_t value = 0;
  for (const char c : digits) {
    value = value * 10 + (c - '0');
    if (value > std::numeric_limits<std::int32_t>::max()) {
      return std::numeric_limits<std::int32_t>::max();
    }
  }
  return static_cast<int>(value);
}

// Host letters, digits, dots and hyphens; capitals too, which both families lower.
std::string HostFrom(std::string_view bytes) {
  static constexpr std::string_view kHostChars =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-";
  std::string host;
  for (const char c : bytes)
    host += kHostChars[static_cast<unsigned char>(c) % kHostChars.size()];
  return host;
}

std::string DigitsFrom(std::string_view bytes) {
  std::string digits;
  for (const char c : bytes)
    digits += static_cast<char>('0' + static_cast<unsigned char>(c) % 10);
  return digits;
}

void CheckPlainAddress(std::uint8_t flags, fuzz::Input& input) {
  const std::string host = HostFrom(input.Field());
  // An empty port would let "host:" and a path that begins with "//" spell out a scheme.
  std::string digits = DigitsFrom(input.Field());
  if (digits.empty()) digits = "0";
  const std::string_view path = input.Field();
  const bool withPort = (flags & 2) == 0;
  const bool https = (flags & 4) != 0;
  const std::string url = std::string(https ? "https://" : "http://") + host +
                          (withPort ? ":" + digits : "") + "/" + std::string(path);
  CheckAnyAddress(url);

  const Text lowerHost = LowerAscii(host);
  FUZZ_CHECK(UrlHost(url) == lowerHost);
  FUZZ_CHECK(TimedUrlHost(url) == lowerHost);
  FUZZ_CHECK(UrlPort(url) == (withPort ? SaturatedPort(digits) : https ? 443 : 80));
  // The timed request picks 443 for https itself and asks for no port then.
  if (!https) FUZZ_CHECK(TimedUrlPort(url) == (withPort ? SaturatedPort(digits) : 80));
  FUZZ_CHECK(UrlPath(url) == TimedUrlPath(url));
  // The path starts at the first "/" after the host, unless the host's letters also stand
  // inside the scheme.
  const bool hostInScheme =
      lowerHost.empty() ||
      std::string_view(https ? "https" : "http").find(lowerHost) != std::string_view::npos;
  if (!hostInScheme) FUZZ_CHECK(UrlPath(url) == "/" + std::string(path));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  const std::uint8_t flags = input.Byte();
  if ((flags & 1) != 0) {
    CheckPlainAddress(flags, input);
  } else {
    CheckAnyAddress(input.Rest());
  }
  return 0;
}
