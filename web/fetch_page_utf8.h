#pragma once
// The direct page request for pages written in UTF-8.

#include <string_view>

#include "text/gbk_text.h"
#include "web/fetch_page.h"

namespace harvester {

// FetchPage with the same options (outputs filled the same way), the body decoded from UTF-8
// into code page 936. Empty when the request fails.
Text FetchPageUtf8(std::string_view url, const FetchOptions& options = {});

}  // namespace harvester
