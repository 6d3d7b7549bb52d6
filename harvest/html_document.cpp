#include "harvest/html_document.h"

#include <gumbo.h>

#include <memory>

namespace harvester {
namespace {

struct OutputDeleter {
  void operator()(GumboOutput* output) const {
    gumbo_destroy_output(&kGumboDefaultOptions, output);
  }
};
using OutputPtr = std::unique_ptr<GumboOutput, OutputDeleter>;

OutputPtr Parse(std::string_view html) {
  return OutputPtr(gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size()));
}

// Visits every node depth-first, in document order, without recursion (a page can nest deeply).
template <typename Visit>
void ForEachNode(const GumboNode* root, Visit visit) {
  std::vector<const GumboNode*> stack{root};
  while (!stack.empty()) {
    const GumboNode* node = stack.back();
    stack.pop_back();
    visit(node);
    if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE) continue;
    const GumboVector& children = node->v.element.children;
    for (unsigned i = children.length; i > 0; --i)
      stack.push_back(static_cast<const GumboNode*>(children.data[i - 1]));
  }
}

char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::string HtmlText(std::string_view utf8Html) {
  const OutputPtr output = Parse(utf8Html);
  if (!output) return {};
  std::string text;
  ForEachNode(output->root, [&text](const GumboNode* node) {
    if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE ||
        node->type == GUMBO_NODE_CDATA) {
      text += node->v.text.text;
    }
  });
  return text;
}

std::string AttributeValue(std::string_view utf8Written) {
  if (utf8Written.find('&') == std::string_view::npos) return std::string(utf8Written);
  // A quote inside the value must not end it early.
  std::string html = "<a href=\"";
  for (const char c : utf8Written) {
    if (c == '"') {
      html += "&quot;";
    } else {
      html += c;
    }
  }
  html += "\">";
  const OutputPtr output = Parse(html);
  std::string value;
  if (!output) return value;
  ForEachNode(output->root, [&value](const GumboNode* node) {
    if (node->type != GUMBO_NODE_ELEMENT || node->v.element.tag != GUMBO_TAG_A) return;
    if (const GumboAttribute* href = gumbo_get_attribute(&node->v.element.attributes, "href")) {
      value = href->value;
    }
  });
  return value;
}

std::string CharsetParameter(std::string_view contentType) {
  std::string lower(contentType);
  for (char& c : lower)
    c = LowerAscii(c);
  const std::size_t at = lower.find("charset");
  if (at == std::string::npos) return {};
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
  const OutputPtr output = Parse(html);
  if (!output) return labels;
  ForEachNode(output->root, [&labels](const GumboNode* node) {
    if (node->type != GUMBO_NODE_ELEMENT || node->v.element.tag != GUMBO_TAG_META) return;
    const GumboVector* attributes = &node->v.element.attributes;
    if (const GumboAttribute* charset = gumbo_get_attribute(attributes, "charset")) {
      labels.emplace_back(charset->value);
      return;
    }
    const GumboAttribute* equiv = gumbo_get_attribute(attributes, "http-equiv");
    const GumboAttribute* content = gumbo_get_attribute(attributes, "content");
    if (equiv == nullptr || content == nullptr) return;
    std::string name(equiv->value);
    for (char& c : name)
      c = LowerAscii(c);
    if (name == "content-type") labels.push_back(CharsetParameter(content->value));
  });
  return labels;
}

}  // namespace harvester
