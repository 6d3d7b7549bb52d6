#include "harvest/html_tree.h"

#include <gumbo.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <cstddef>
#include <cstdlib>
#include <mutex>
#include <utility>

namespace harvester {
namespace {

// gumbo's memory comes from blocks freed all at once: gumbo frees its tree recursively, which a
// deeply nested page would turn into a stack overflow.
class Arena {
 public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  ~Arena() {
    for (void* block : blocks_)
      std::free(block);
  }

  static void* Allocate(void* self, std::size_t size) {
    return static_cast<Arena*>(self)->Take(size);
  }
  static void Release(void*, void*) {}

 private:
  static constexpr std::size_t kBlockBytes = 256 * 1024;
  static constexpr std::size_t kAlign = alignof(std::max_align_t);
  std::vector<void*> blocks_;
  char* next_ = nullptr;
  std::size_t left_ = 0;

  void* Take(std::size_t size) {
    size = (size + kAlign - 1) / kAlign * kAlign;
    if (size > left_) {
      const std::size_t bytes = size > kBlockBytes / 4 ? size : kBlockBytes;
      void* block = std::malloc(bytes);
      if (block == nullptr) std::abort();  // as gumbo's own malloc use does on failure
      blocks_.push_back(block);
      if (bytes != kBlockBytes) return block;  // a large piece gets a block of its own
      next_ = static_cast<char*>(block);
      left_ = bytes;
    }
    void* piece = next_;
    next_ += size;
    left_ -= size;
    return piece;
  }
};

std::string ElementName(const GumboElement& element) {
  if (element.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(element.tag);
  GumboStringPiece piece = element.original_tag;
  gumbo_tag_from_original_text(&piece);
  std::string name(piece.data ? piece.data : "", piece.data ? piece.length : 0);
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return name.empty() ? std::string("unknown") : name;
}

void IgnoreError(void*, xmlError*) {}

}  // namespace

void InitXml() {
  static std::once_flag once;
  std::call_once(once, [] { xmlInitParser(); });
}

XmlDocPtr ParseHtmlTree(std::string_view utf8Html) {
  InitXml();
  XmlDocPtr doc(xmlNewDoc(BAD_CAST "1.0"));
  Arena arena;
  GumboOptions options = kGumboDefaultOptions;
  options.allocator = &Arena::Allocate;
  options.deallocator = &Arena::Release;
  options.userdata = &arena;
  options.max_errors = 0;  // the parse errors are not used
  const GumboOutput* output = gumbo_parse_with_options(&options, utf8Html.data(), utf8Html.size());
  if (output == nullptr) return doc;
  // Depth first without recursion: each gumbo node with the libxml2 node it joins.
  std::vector<std::pair<const GumboNode*, xmlNode*>> stack{{output->root, nullptr}};
  while (!stack.empty()) {
    const auto [node, parent] = stack.back();
    stack.pop_back();
    xmlNode* made = nullptr;
    switch (node->type) {
      case GUMBO_NODE_ELEMENT:
      case GUMBO_NODE_TEMPLATE: {
        const GumboElement& element = node->v.element;
        made = xmlNewDocNode(doc.get(), nullptr, BAD_CAST ElementName(element).c_str(), nullptr);
        for (unsigned i = 0; i < element.attributes.length; ++i) {
          const auto* attribute = static_cast<const GumboAttribute*>(element.attributes.data[i]);
          xmlNewProp(made, BAD_CAST attribute->name, BAD_CAST attribute->value);
        }
        for (unsigned i = element.children.length; i > 0; --i)
          stack.emplace_back(static_cast<const GumboNode*>(element.children.data[i - 1]), made);
        break;
      }
      case GUMBO_NODE_TEXT:
      case GUMBO_NODE_WHITESPACE:
      case GUMBO_NODE_CDATA:
        made = xmlNewDocText(doc.get(), BAD_CAST node->v.text.text);
        break;
      default:
        break;
    }
    if (made == nullptr) continue;
    if (parent == nullptr) {
      xmlDocSetRootElement(doc.get(), made);
    } else {
      xmlAddChild(parent, made);
    }
  }
  return doc;
}

XPathRunner::XPathRunner(xmlDoc* doc, unsigned long operationLimit) {
  InitXml();
  context_.reset(xmlXPathNewContext(doc));
  context_->error = &IgnoreError;
  context_->opLimit = operationLimit;
  context_->opCount = 0;
}

void XPathRunner::TakeError() {
  const xmlError& last = context_->lastError;
  error_ = last.message ? last.message : "the expression failed";
  while (!error_.empty() && (error_.back() == '\n' || error_.back() == ' '))
    error_.pop_back();
  errorOffset_ = last.int1;
  limitHit_ = limitHit_ || last.code == static_cast<int>(XML_XPATH_EXPRESSION_OK) +
                                            static_cast<int>(XPATH_OP_LIMIT_EXCEEDED);
  xmlResetError(&context_->lastError);
}

XPathCompPtr XPathRunner::Compile(std::string_view expression) {
  error_.clear();
  if (expression.find('\0') != std::string_view::npos) {
    error_ = "a zero character";
    errorOffset_ = static_cast<int>(expression.find('\0'));
    return nullptr;
  }
  const std::string text(expression);
  XPathCompPtr compiled(xmlXPathCtxtCompile(context_.get(), BAD_CAST text.c_str()));
  if (!compiled) TakeError();
  return compiled;
}

XPathRunner::Object XPathRunner::Evaluate(xmlXPathCompExpr* expression, xmlNode* node) {
  error_.clear();
  context_->node = node != nullptr ? node : reinterpret_cast<xmlNode*>(context_->doc);
  Object value(xmlXPathCompiledEval(expression, context_.get()));
  if (!value || context_->lastError.code != XML_ERR_OK) {
    TakeError();
    return nullptr;
  }
  return value;
}

std::vector<xmlNode*> XPathRunner::Nodes(const xmlXPathObject& value) {
  std::vector<xmlNode*> nodes;
  if (value.type != XPATH_NODESET || value.nodesetval == nullptr) return nodes;
  nodes.assign(value.nodesetval->nodeTab, value.nodesetval->nodeTab + value.nodesetval->nodeNr);
  return nodes;
}

std::string XPathRunner::String(xmlXPathObject& value) {
  xmlChar* text = xmlXPathCastToString(&value);
  if (text == nullptr) return {};
  std::string result(reinterpret_cast<const char*>(text));
  xmlFree(text);
  return result;
}

}  // namespace harvester
