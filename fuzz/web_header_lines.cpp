// The line splitting under both request forms: BlockLines cuts a response's header block at
// CR LF, HeaderLines cuts a caller's request headers into the lines sent.
// Input: the header text.

#include <string>

#include "fuzz/fuzz_input.h"
#include "web/curl_transfer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  // Joined again with CR LF, the lines give back the block (a final CR LF makes no line).
  std::string joined;
  bool first = true;
  for (const std::string_view line : harvester::web_detail::BlockLines(text)) {
    FUZZ_CHECK(line.find("\r\n") == std::string_view::npos);
    if (!first) joined += "\r\n";
    joined += line;
    first = false;
  }
  if (text.ends_with("\r\n")) joined += "\r\n";
  FUZZ_CHECK(joined == text);

  // No CR or LF reaches the wire inside a request header, and nothing else is lost.
  std::string kept;
  for (const std::string& line : harvester::web_detail::HeaderLines(text)) {
    FUZZ_CHECK(!line.empty() && line.find_first_of("\r\n") == std::string::npos);
    kept += line;
  }
  std::string withoutBreaks;
  for (const char c : text)
    if (c != '\r' && c != '\n') withoutBreaks += c;
  FUZZ_CHECK(kept == withoutBreaks);
  return 0;
}
