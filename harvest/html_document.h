#pragma once
// HTML read by an HTML5 parser (gumbo): the texts and meta declarations of a page or a piece of
// one. Internal to harvest/.

#include <string>
#include <string_view>
#include <vector>

namespace harvester {

// The text an HTML piece shows (UTF-8): tags left out, every character reference decoded
// (named, decimal and hex), comments dropped.
std::string HtmlText(std::string_view utf8Html);

// An attribute's value as written in a page (UTF-8) as a browser reads it: its character
// references decoded by the rules for attribute values ("&amp;" is "&"; "&copy=" stays, as it
// would start a query parameter).
std::string AttributeValue(std::string_view utf8Written);

// The charset labels that the <meta charset> and <meta http-equiv="Content-Type"> elements of
// an HTML piece declare, in document order.
std::vector<std::string> MetaCharsets(std::string_view html);

// The charset parameter of a Content-Type value ("text/html; charset=gbk" -> "gbk"), or empty.
std::string CharsetParameter(std::string_view contentType);

}  // namespace harvester
