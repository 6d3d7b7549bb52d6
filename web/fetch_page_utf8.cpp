/*
 * Chains FetchPage and the GBK conversion, turning an exception from either into empty text.
 */
#include "web/fetch_page_utf8.h"

#include "text/codepage.h"

namespace harvester {

Text FetchPageUtf8(std::string_view url, const FetchOptions& options) {
  try {
    return Utf8BytesToGbk(FetchPage(url, options));
  } catch (...) {
    return {};
  }
}

}  // namespace harvester
