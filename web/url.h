#pragma once
// Splitting a page address into host, port and object path. Two families with different rules:
// Url* serves the direct request, TimedUrl* the timed request's worker.

#include <string_view>

#include "text/gbk_text.h"

namespace harvester {

Text UrlHost(std::string_view url, bool registeredDomain = false, bool keepPort = false);
int UrlPort(std::string_view url);
Text UrlPath(std::string_view url);

Text TimedUrlHost(std::string_view url);
int TimedUrlPort(std::string_view url);
Text TimedUrlPath(std::string_view url);

}  // namespace harvester
