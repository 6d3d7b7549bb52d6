#pragma once
// A source's rule written as a sources-file [[source]] table: what `discover --format toml`
// prints, `sources --show` prints, and the window appends to the user's sources file.

#include <string>

#include "harvest/catalogue.h"

namespace harvester {

// The [[source]] table of rule (UTF-8, ends with a line feed); parsing it back with
// ParseSourcesText gives the same rule.
std::string SourceTableToml(const FileRule& rule);

// The rule of any source: a file source's rule as written; a built-in's markers and patterns in
// UTF-8, with its listing address, encoding "gbk", "replaces" its number and its name with
// "（新版）" after it (a replacement may not take a built-in's name).
FileRule RuleOfSource(const ActivitySource& source);

}  // namespace harvester
