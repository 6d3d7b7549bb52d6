/*
 * Reads text and charset declarations out of HTML through the shared parser in html_tree. HtmlText
 * repairs the input to UTF-8 before parsing and returns the tree's text, while MetaCharsets walks
 * the whole tree and collects labels from meta elements. CharsetParameter works on a plain header
 * value and also serves the http-equiv form of the declaration.
 */
#include "harvest/html_document.h"

#include <libxml/HTMLparser.h>
#include <libxml/xmlstring.h>

#include <algorithm>
#include <vector>

#include "harvest/html_tree.h"
#include "harvest/page_encoding.h"
#include "text/codepage.h"

namespace harvester {
namespace {

// Visits every node depth-first, in document order, without recursion.
template <typename Visit>
void ForEachNode(xmlNode* root, Visit visit) {
  // The pending nodes are kept in a vector, so the depth of a page does not use up the call stack.
  std::vector<xmlNode*> stack;
  for (xmlNode* child = root; child != nullptr; child = child->next)
    stack.insert(stack.begin(), child);
  while (!stack.empty()) {
    xmlNode* node = stack.back();
    stack.pop_back();
    visit(node);
    const std::size_t before = stack.size();
    for (xmlNode* child = node->children; child != nullptr; child = child->next)
      stack.push_back(child);
    // The last entry is taken first, so children a, b, c must lie as c, b, a to be visited in
    // document order.
    std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(before), stack.end());
  }
}

char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Copies the value and frees libxml2's buffer. A missing attribute and an empty one both give an
// empty string, so callers that must tell them apart ask xmlHasProp.
std::string Property(xmlNode* node, const char* name) {
  xmlChar* value = xmlGetProp(node, BAD_CAST name);
  if (value == nullptr) return {};
  std::string text(reinterpret_cast<const char*>(value));
  xmlFree(value);
  return text;
}

}  // namespace

std::string HtmlText(std::string_view utf8Html) {
  if (utf8Html.empty()) return {};
  // Bytes that are not UTF-8 become U+FFFD first, so that the parser reads the rest as UTF-8.
  std::string valid(utf8Html);
  if (!xmlCheckUTF8(BAD_CAST valid.c_str())) valid = ToUtf8(valid, kCodePageUtf8);
  // NOIMPLIED keeps the parser from wrapping the piece in html and body elements.
  const XmlDocPtr doc = ParseHtml(valid, "UTF-8", HTML_PARSE_NOIMPLIED);
  xmlChar* content = xmlNodeGetContent(reinterpret_cast<xmlNode*>(doc.get()));
  if (content == nullptr) return {};
  std::string text(reinterpret_cast<const char*>(content));
  xmlFree(content);
  return text;
}

std::string CharsetParameter(std::string_view contentType) {
  std::string lower(contentType);
  for (char& c : lower)
    c = LowerAscii(c);
  const std::size_t at = lower.find("charset");
  if (at == std::string::npos) return {};
  // 7 is the length of "charset". For text/html; charset="GBK" the scan skips the equals sign and
  // the quote, stops at the closing quote and returns "gbk", in lower case.
  std::size_t i = at + 7;
  while (i < lower.size() && (lower[i] == ' ' || lower[i] == '\t'))
    ++i;
  if (i >= lower.size() || lower[i] != '=') return {};
  ++i;
  while (i < lower.size() && (lower[i] == ' ' || lower[i] == '"' || lower[i] == '\''))
    ++i;
  const std::size_t end = lower.find_first_of(" \t;\"'", i);
  return lower.substr(i, end == std::string::npos ? std::string::npos : end - i);
}

std::vector<std::string> MetaCharsets(std::string_view html) {
  std::vector<std::string> labels;
  // Read byte for byte: the labels are ASCII whatever the page's encoding.
  const XmlDocPtr doc = ParseHtml(html, "ISO-8859-1", 0);
  ForEachNode(doc->children, [&labels](xmlNode* node) {
    if (node->type != XML_ELEMENT_NODE || !xmlStrEqual(node->name, BAD_CAST "meta")) return;
    // A charset attribute decides alone, even when it is empty, and its label keeps the page's
    // letter case.
    if (xmlHasProp(node, BAD_CAST "charset") != nullptr) {
      labels.push_back(Property(node, "charset"));
      return;
    }
    if (xmlHasProp(node, BAD_CAST "http-equiv") == nullptr ||
        xmlHasProp(node, BAD_CAST "content") == nullptr) {
      return;
    }
    std::string name = Property(node, "http-equiv");
    for (char& c : name)
      c = LowerAscii(c);
    // A Content-Type without a charset parameter still adds an empty label.
    if (name == "content-type") labels.push_back(CharsetParameter(Property(node, "content")));
  });
  return labels;
}

}  // namespace harvester
