/*
 * Turns a source into the feeds' record of it, with its listing address converted from GBK.
 */
#include "cli/feed_sources.h"

#include "text/codepage.h"

namespace harvester {

FeedSource FeedSourceOf(const ActivitySource& source) {
  return {source.position, source.Name(), source.identity, GbkToUtf8(ListingAddress(source)),
          source.slug};
}

}  // namespace harvester
