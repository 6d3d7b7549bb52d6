#pragma once
// A loopback site that serves its pages through one network fault: a refused connection, a
// server that never answers or trickles, a body cut short, reset, endless or oversized, a
// redirect that goes nowhere, an outsized header block, bytes that are not HTTP, or a TLS
// certificate no client trusts. Every wait on the server side ends when the client goes away or
// the server stops, so a test never waits for the server.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "tests/common/recording_server.h"
#include "tests/common/refused_port.h"
#include "tests/common/tls_server.h"
#include "web/fetch_page.h"

namespace harvester::testing {

enum class Fault {
  kPage,                   // the page as it is, in one 200 response
  kRefused,                // nothing listens on the port
  kNeverAnswers,           // accepts, reads the request and sends nothing
  kOneBytePerSecond,       // the whole response, one byte a second
  kStallsMidBody,          // the head and half the body, then nothing
  kResetMidBody,           // the head and half the body, then a TCP reset
  kTruncatedChunked,       // half the body in chunks, then a close without the last chunk
  kEndlessBody,            // chunks that never end
  kOversizedBody,          // a length beyond the client's body cap, then body bytes
  kRedirectLoop,           // every address redirects to itself
  kRedirectToFile,         // a redirect to file:///etc/passwd
  kRedirectToOtherScheme,  // a redirect to an ftp address
  kHeaderBlock5000,        // the page with a header block of exactly 5,000 bytes
  kHeaderBlock2048,        // the page with a header block of exactly 2,048 bytes
  kNotHttp,                // a few bytes of another protocol, then a close
  kSelfSignedTls,          // https with a certificate made at start, trusted by no one
};

std::string_view FaultName(Fault fault);

// The page served for a request path (without query); the caller keeps the bytes alive for as
// long as the server runs, so that a large page is not copied for every request.
using PageFor = std::function<std::string_view(const std::string& path)>;

class FaultServer {
 public:
  FaultServer(Fault fault, PageFor page);
  // The same page at every path.
  FaultServer(Fault fault, std::string_view page)
      : FaultServer(fault, [page](const std::string&) { return page; }) {}
  ~FaultServer();
  FaultServer(const FaultServer&) = delete;
  FaultServer& operator=(const FaultServer&) = delete;

  // "http://127.0.0.1:<port>", or "https://..." for kSelfSignedTls; no trailing slash.
  std::string Root() const;
  std::string Url(std::string_view path) const { return Root() + std::string(path); }
  // An http address that leads to Url(path): for kSelfSignedTls a plain server redirecting there
  // (the timed request sends every https address to port 443), else Url(path) itself.
  std::string HttpUrl(std::string_view path) const;

  // Requests that reached the plain server (none for kRefused and kSelfSignedTls).
  std::size_t Requests() const;
  // True once the client has closed count connections, false after timeout.
  bool WaitForClientCloses(int count, std::chrono::milliseconds timeout) const;

 private:
  Fault fault_;
  std::unique_ptr<RefusedPort> refused_;     // kRefused
  std::unique_ptr<RecordingServer> server_;  // every fault but kRefused and kSelfSignedTls
  std::unique_ptr<TlsServer> tls_;
  std::unique_ptr<RecordingServer> toTls_;  // the http way into tls_
};

// Status line and header lines padded with an X-Pad line so that the block, its closing empty
// line included, is exactly blockSize bytes; it names the body's length and sets a cookie.
std::string HeadOfSize(std::size_t blockSize, std::size_t bodyLength);

// Lowers the client's stall limit for the scope (a process-wide setting).
class StallLimit {
 public:
  explicit StallLimit(long seconds) { SetStallSecondsForTesting(seconds); }
  ~StallLimit() { SetStallSecondsForTesting(0); }
  StallLimit(const StallLimit&) = delete;
  StallLimit& operator=(const StallLimit&) = delete;
};

// The most that requests meeting the body cap may add to the resident size at its peak: a body
// grows by doubling, so its last buffer and the one before it live together for a moment, and the
// allocator keeps some freed memory. AddressSanitizer also holds freed blocks in its quarantine
// (256 MiB by default); ThreadSanitizer's shadow takes several times the memory it describes.
inline constexpr long kThreeCaps = 3 * static_cast<long>(kMaxBodyBytes);
#if defined(__SANITIZE_ADDRESS__)
inline constexpr long kPeakMemoryAllowance = kThreeCaps + (256L << 20);
#elif defined(__SANITIZE_THREAD__)
inline constexpr long kPeakMemoryAllowance = 4 * kThreeCaps;
#else
inline constexpr long kPeakMemoryAllowance = kThreeCaps;
#endif

// The growth of this process's resident memory from construction to its peak since then (the
// kernel's high-water mark is reset at construction, so earlier tests do not count).
class PeakMemory {
 public:
  PeakMemory();
  long GrowthBytes() const;

 private:
  long startBytes_ = 0;
};

}  // namespace harvester::testing
