#pragma once
// A feed as an Atom 1.0 or an RSS 2.0 document, in UTF-8.

#include <string>
#include <string_view>

#include "feeds/feed_model.h"

namespace harvester {

std::string WriteAtom(const Feed& feed);
std::string WriteRss(const Feed& feed);
std::string WriteFeed(const Feed& feed, FeedFormat format);

// "application/atom+xml; charset=utf-8" or the RSS counterpart.
std::string_view FeedContentType(FeedFormat format);

}  // namespace harvester
