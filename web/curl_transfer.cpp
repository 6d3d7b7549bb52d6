#include "web/curl_transfer.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include "text/large_buffer.h"
#include "web/fetch_page.h"
#include "web/inner_address.h"

namespace harvester::web_detail {
namespace {

// A header block longer than this is unreadable for every caller; stop collecting it.
constexpr std::size_t kHeaderCollectCap = 64 * 1024;
// With a cancel flag the wait between socket events is cut short so that a set flag is seen soon
// even while nothing arrives.
constexpr int kCancelPollMs = 100;
constexpr int kPlainPollMs = 1000;

// The stall limit in force; tests lower it (SetStallSecondsForTesting).
std::atomic<long> stallSeconds{kStallSeconds};
// A loopback port that counts as a public address (SetPublicLoopbackPortForTesting); 0: none.
std::atomic<int> publicLoopbackPort{0};

bool CurlReady() {
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

struct Progress {
  const Transfer* transfer = nullptr;
  CURL* easy = nullptr;
  bool sized = false;
  Bytes body;
  bool tooLarge = false;
  std::string block;
  bool blockDone = false;
  bool sourceInner = false;    // the source's own address is loopback, link-local or private
  std::string refusedAddress;  // a redirect's inner address that was not connected to

  bool Cancelled() const { return transfer->stop.stop_requested(); }
};

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* progress = static_cast<Progress*>(user);
  const size_t n = size * count;
  if (!progress->sized) {
    // One allocation for a body of announced length instead of a run of growing ones.
    progress->sized = true;
    curl_off_t length = -1;
    curl_easy_getinfo(progress->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (length > 0) {
      try {
        progress->body.reserve(std::min(static_cast<size_t>(length), kMaxBodyBytes));
        PreferHugePages(progress->body.data(), progress->body.capacity());
      } catch (...) {
        // Growing as the body arrives still works, or fails below.
      }
    }
  }
  if (progress->body.size() + n > kMaxBodyBytes) {
    progress->tooLarge = true;
    return 0;  // aborts the transfer
  }
  try {
    progress->body.append(data, n);
  } catch (...) {
    progress->tooLarge = true;  // no exception may cross curl's C frames
    return 0;
  }
  return n;
}

// Keeps only the last response's block: every status line starts a new one, and lines after the
// block's empty line (trailers) are not part of it. Line ends become CR LF whatever arrived.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* progress = static_cast<Progress*>(user);
  const size_t n = size * count;
  std::string_view line(data, n);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
    line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    progress->block.clear();
    progress->blockDone = false;
  }
  if (progress->blockDone || progress->block.size() > kHeaderCollectCap) return n;
  try {
    progress->block.append(line).append("\r\n");
  } catch (...) {
    return 0;  // no exception may cross curl's C frames
  }
  if (line.empty()) progress->blockDone = true;
  return n;
}

// The address bytes and port of a socket address curl is about to connect to.
struct Endpoint {
  std::span<const std::uint8_t> address;
  int port = 0;
  std::string text;
};

Endpoint EndpointOf(const sockaddr* address) {
  Endpoint endpoint;
  char text[INET6_ADDRSTRLEN] = {};
  if (address->sa_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
    endpoint.address = {reinterpret_cast<const std::uint8_t*>(&v4->sin_addr), 4};
    endpoint.port = ntohs(v4->sin_port);
    inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
  } else if (address->sa_family == AF_INET6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
    endpoint.address = {reinterpret_cast<const std::uint8_t*>(&v6->sin6_addr), 16};
    endpoint.port = ntohs(v6->sin6_port);
    inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
  }
  endpoint.text = text;
  return endpoint;
}

// Every connection curl opens passes here. A redirect from a public address may not lead to an
// inner one (loopback, link-local, private): a public page could otherwise make the program
// reach services of the user's own machine or network. A source at an inner address itself
// (a test server, a site on the LAN) may redirect to one.
curl_socket_t OnOpenSocket(void* user, curlsocktype, curl_sockaddr* address) {
  auto* progress = static_cast<Progress*>(user);
  const Endpoint endpoint = EndpointOf(&address->addr);
  const int testingPort = publicLoopbackPort;
  const bool inner =
      IsInnerAddress(endpoint.address) && !(testingPort != 0 && endpoint.port == testingPort);
  long redirects = 0;
  curl_easy_getinfo(progress->easy, CURLINFO_REDIRECT_COUNT, &redirects);
  if (redirects == 0) {
    progress->sourceInner = progress->sourceInner || inner;
  } else if (inner && !progress->sourceInner) {
    try {
      progress->refusedAddress = endpoint.text;
    } catch (...) {
      // The refusal stands without its address; no exception may cross curl's C frames.
    }
    return CURL_SOCKET_BAD;
  }
  return socket(address->family, address->socktype, address->protocol);
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Progress*>(user)->Cancelled() ? 1 : 0;
}

// A name is present when a line starts with it followed by ':' or ';', the test curl itself uses
// to decide whether a caller's header replaces one of its own.
bool HasHeader(const std::vector<std::string>& lines, std::string_view name) {
  return std::any_of(lines.begin(), lines.end(), [name](const std::string& line) {
    if (line.size() <= name.size()) return false;
    if (LowerAscii(line.substr(0, name.size())) != LowerAscii(name)) return false;
    return line[name.size()] == ':' || line[name.size()] == ';';
  });
}

// Control bytes and spaces cannot stand in a URL; everything else goes as given.
std::string EscapePath(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(path.size());
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F) {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    } else {
      out += c;
    }
  }
  return out;
}

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using UrlPtr = std::unique_ptr<CURLU, UrlDeleter>;

// The request address, set part by part so that each part stays what it is: a host text holding
// "@", "?" or "#" is refused as a host rather than read as user information, a query or a
// fragment. Null, with the reason in error, when curl refuses a part.
UrlPtr BuildUrl(const Transfer& transfer, std::string& error) {
  UrlPtr url(curl_url());
  if (!url) {
    error = "out of memory";
    return nullptr;
  }
  // The port travels as a 16-bit number, and 0 means the scheme's own port.
  const int port = transfer.port & 0xFFFF;
  const bool ownPort = port == 0 || port == (transfer.secure ? 443 : 80);
  // The path goes as given up to its query; a fragment is never sent.
  std::string path = EscapePath(transfer.path.substr(0, transfer.path.find('#')));
  if (!path.starts_with("/")) path.insert(0, 1, '/');
  const std::size_t question = path.find('?');
  const std::string query = question == std::string::npos ? "" : path.substr(question + 1);
  if (question != std::string::npos) path.resize(question);

  CURLUcode code = curl_url_set(url.get(), CURLUPART_SCHEME, transfer.secure ? "https" : "http", 0);
  if (code == CURLUE_OK) code = curl_url_set(url.get(), CURLUPART_HOST, transfer.host.c_str(), 0);
  if (code == CURLUE_OK && !ownPort) {
    code = curl_url_set(url.get(), CURLUPART_PORT, std::to_string(port).c_str(), 0);
  }
  if (code == CURLUE_OK) code = curl_url_set(url.get(), CURLUPART_PATH, path.c_str(), 0);
  if (code == CURLUE_OK && question != std::string::npos) {
    code = curl_url_set(url.get(), CURLUPART_QUERY, query.c_str(), 0);
  }
  if (code != CURLUE_OK) {
    error = std::string("malformed address: ") + curl_url_strerror(code);
    return nullptr;
  }
  return url;
}

// A caller's header line as curl must be given it to send it as written: curl reads "Name:" with
// no value as "remove this header", and "Name;" as the header with an empty value. A line
// without a colon is no header; it is left out (nullopt).
std::optional<std::string> CurlHeaderLine(const std::string& line) {
  const std::size_t colon = line.find(':');
  if (colon == std::string::npos) return std::nullopt;
  if (line.find_first_not_of(" \t", colon + 1) != std::string::npos) return line;
  return line.substr(0, colon) + ";";
}

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Drives the transfer through a multi handle so that the cancel flags are looked at between
// socket waits as well as in the progress callback.
CURLcode Perform(CURL* easy, const Progress& progress) {
  std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
  if (!multi || curl_multi_add_handle(multi.get(), easy) != CURLM_OK) return CURLE_OUT_OF_MEMORY;
  const bool cancellable = progress.transfer->stop.stop_possible();
  CURLcode code = CURLE_OK;
  bool finished = false;
  while (!finished) {
    int running = 0;
    if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
      code = CURLE_FAILED_INIT;
      break;
    }
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
      if (message->msg == CURLMSG_DONE) {
        code = message->data.result;
        finished = true;
      }
    }
    if (finished) break;
    if (progress.Cancelled()) {
      code = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    const int waitMs = cancellable ? kCancelPollMs : kPlainPollMs;
    if (curl_multi_poll(multi.get(), nullptr, 0, waitMs, nullptr) != CURLM_OK) {
      code = CURLE_FAILED_INIT;
      break;
    }
  }
  curl_multi_remove_handle(multi.get(), easy);
  return code;
}

}  // namespace

std::vector<std::string> HeaderLines(std::string_view headerText) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= headerText.size()) {
    size_t end = headerText.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = headerText.size();
    if (end > start) lines.emplace_back(headerText.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::vector<std::string_view> BlockLines(std::string_view block) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < block.size()) {
    size_t end = block.find("\r\n", start);
    if (end == std::string_view::npos) end = block.size();
    lines.push_back(block.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

TransferResult RunTransfer(const Transfer& transfer) {
  TransferResult result;
  if (!CurlReady()) return result;
  std::unique_ptr<CURL, EasyDeleter> handle(curl_easy_init());
  if (!handle) return result;
  CURL* easy = handle.get();

  const UrlPtr url = BuildUrl(transfer, result.error);
  if (!url) return result;
  char errorBuffer[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
  if (curl_easy_setopt(easy, CURLOPT_CURLU, url.get()) != CURLE_OK) {
    result.error = errorBuffer[0] ? errorBuffer : "malformed address";
    return result;
  }
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, stallSeconds.load());
  curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxBodyBytes));
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, transfer.followRedirects ? 1L : 0L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
  // An empty proxy also keeps curl from taking one from the environment; an empty no-proxy list
  // keeps the environment from exempting any host.
  const bool viaProxy = !transfer.secure && !transfer.proxy.empty();
  curl_easy_setopt(easy, CURLOPT_PROXY, viaProxy ? transfer.proxy.c_str() : "");
  curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
  curl_easy_setopt(easy, CURLOPT_USERAGENT, transfer.userAgent.c_str());

  // Only the caller's lines go on the wire: curl's own Accept, Expect and POST Content-Type are
  // removed unless a line of the same name replaces them.
  std::vector<std::string> lines;
  for (const std::string& line : transfer.headers) {
    if (std::optional<std::string> sent = CurlHeaderLine(line)) lines.push_back(std::move(*sent));
  }
  for (const std::string_view own : {"Accept", "Expect", "Content-Type"}) {
    if (!HasHeader(lines, own)) lines.push_back(std::string(own) + ":");
  }
  curl_slist* raw = nullptr;
  for (const std::string& line : lines) {
    curl_slist* grown = curl_slist_append(raw, line.c_str());
    if (!grown) {
      curl_slist_free_all(raw);
      return result;
    }
    raw = grown;
  }
  const std::unique_ptr<curl_slist, ListDeleter> list(raw);
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list.get());

  if (transfer.post) {
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(transfer.body.size()));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, transfer.body.data() ? transfer.body.data() : "");
  }

  Progress progress;
  progress.transfer = &transfer;
  progress.easy = easy;
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &progress);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &progress);
  curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &progress);
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, OnOpenSocket);
  curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, &progress);

  if (transfer.beforePerform) transfer.beforePerform(easy);
  result.opened = true;
  result.code = Perform(easy, progress);
  if (transfer.afterPerform) transfer.afterPerform(easy);

  // An address curl cannot parse is one no connection could be opened for.
  if (result.code == CURLE_URL_MALFORMAT) result.opened = false;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &result.status);
  const char* info = nullptr;
  if (curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &info) == CURLE_OK && info)
    result.effectiveUrl = info;
  info = nullptr;
  if (curl_easy_getinfo(easy, CURLINFO_CONTENT_TYPE, &info) == CURLE_OK && info)
    result.contentType = info;
  result.headerBlock = std::move(progress.block);
  const bool cancelled = result.code == CURLE_ABORTED_BY_CALLBACK;
  const bool tooLarge = progress.tooLarge || result.code == CURLE_FILESIZE_EXCEEDED;
  if (tooLarge) {
    result.error = "response body larger than " + std::to_string(kMaxBodyBytes) + " bytes";
  } else if (cancelled) {
    result.error = "transfer cancelled";
  } else if (!progress.refusedAddress.empty() && result.code == CURLE_COULDNT_CONNECT) {
    result.error = "redirect from a public address to " + progress.refusedAddress +
                   " refused (a loopback, link-local or private address)";
  } else if (result.code != CURLE_OK) {
    result.error = errorBuffer[0] ? errorBuffer : curl_easy_strerror(result.code);
  } else if (result.status >= 400) {
    result.error = "HTTP " + std::to_string(result.status);
  }
  if (!tooLarge && !cancelled) result.body = std::move(progress.body);
  return result;
}

}  // namespace harvester::web_detail

namespace harvester {

void SetStallSecondsForTesting(long seconds) {
  web_detail::stallSeconds = seconds > 0 ? seconds : kStallSeconds;
}

void SetPublicLoopbackPortForTesting(int port) {
  web_detail::publicLoopbackPort = port > 0 ? port : 0;
}

}  // namespace harvester
