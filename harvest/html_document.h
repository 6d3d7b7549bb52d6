#pragma once
// HTML read by libxml2's HTML parser (harvest/html_tree.h): the texts and meta declarations of
// a page or a piece of one. Internal to harvest/.

#include <string>
#include <string_view>
#include <vector>

namespace harvester {

// The text an HTML piece shows (UTF-8): tags left out, character references decoded (HTML 4's
// named ones, decimal and hex; others stay as written), comments dropped.
std::string HtmlText(std::string_view utf8Html);

// The charset labels that the <meta charset> and <meta http-equiv="Content-Type"> elements of
// an HTML piece declare, in document order.
std::vector<std::string> MetaCharsets(std::string_view html);

// The charset parameter of a Content-Type value ("text/html; charset=gbk" -> "gbk"), or empty.
std::string CharsetParameter(std::string_view contentType);

}  // namespace harvester
