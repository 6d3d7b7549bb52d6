// What both request forms read out of a response's header block: Location and Set-Cookie for the
// direct request, the received cookies for the timed request.
// Input: the header block.

#include <string>

#include "fuzz/fuzz_input.h"
#include "web/header_block.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view block =
      harvester::AsText(std::string_view(reinterpret_cast<const char*>(data), size));

  const harvester::DirectHeaderFields direct = harvester::ParseDirectHeaderBlock(block);
  // The location is a trimmed piece of the block, or the whole block when no line names one.
  FUZZ_CHECK(direct.location.empty() || block.find(direct.location) != std::string_view::npos);
  FUZZ_CHECK(direct.location.find("\r\n") == std::string::npos || direct.location == block);
  // One "; "-ended entry per line naming Set-Cookie.
  FUZZ_CHECK(direct.newCookies.empty() || direct.newCookies.ends_with("; "));

  const harvester::TimedHeaderCookies timed = harvester::ParseTimedHeaderCookies(block);
  FUZZ_CHECK(timed.cookieList.empty() || timed.cookieList.ends_with(";"));
  for (const auto& cookie : timed.stored) {
    // No "=" starts a character of the name (one may be the trail byte of a character).
    FUZZ_CHECK(harvester::SearchText(cookie.name, "=") == harvester::kNotFound);
    FUZZ_CHECK(block.find(cookie.name + "=" + cookie.data) != std::string_view::npos);
  }
  return 0;
}
