#pragma once
// Stable ids for feeds and entries: tag: URIs (RFC 4151) built from a source's identity and an
// activity's link, so they are the same across runs, machines and renumbered sources.

#include <string>
#include <string_view>

#include "harvest/harvested_row.h"

namespace harvester {

// "tag:activity-harvester.invalid,2026:source/<identity>"
std::string SourceFeedTag(std::string_view sourceIdentity);

// The id of the feed that holds every source.
std::string AllSourcesFeedTag();

// The source's tag followed by "/entry/" and the link (or, for a row without a link, its title
// and date text), with every character a tag may not hold percent-encoded.
std::string EntryTag(std::string_view sourceIdentity, const HarvestedRow& row);

}  // namespace harvester
