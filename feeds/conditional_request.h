#pragma once
// Validators for served feeds and the check of a reader's conditional request.

#include <string>
#include <string_view>

#include "feeds/feed_model.h"

namespace harvester {

// A strong entity tag (quotes included) derived from the body's bytes.
std::string EntityTag(std::string_view body);

// Whether a reader that sent these If-None-Match and If-Modified-Since values (empty when not
// sent) already holds the representation: If-None-Match, when sent, decides alone.
bool NotModified(std::string_view ifNoneMatch, std::string_view ifModifiedSince,
                 std::string_view entityTag, FeedTime lastModified);

}  // namespace harvester
