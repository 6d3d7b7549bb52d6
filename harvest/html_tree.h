#pragma once
// HTML as a libxml2 tree, read by libxml2's HTML parser: the project's one HTML parser (clean
// texts, <meta charset>, the page tree that selector rules and discovery run XPath on). It reads
// any page in linear time and stops nesting at 256 levels. Internal to harvest/.

#include <libxml/tree.h>
#include <libxml/xpath.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace harvester {

struct XmlDocDeleter {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
struct XPathCompDeleter {
  void operator()(xmlXPathCompExpr* expression) const { xmlXPathFreeCompExpr(expression); }
};
struct XPathContextDeleter {
  void operator()(xmlXPathContext* context) const { xmlXPathFreeContext(context); }
};
using XmlDocPtr = std::unique_ptr<xmlDoc, XmlDocDeleter>;
using XPathCompPtr = std::unique_ptr<xmlXPathCompExpr, XPathCompDeleter>;

// The tree of html read in encoding (a libxml2 name: "UTF-8", "ISO-8859-1"); extraOptions adds
// htmlParserOption flags. Element and attribute names are lower case, character references are
// decoded (HTML 4's named ones, decimal and hex). Never null.
XmlDocPtr ParseHtml(std::string_view html, const char* encoding, int extraOptions);

// The tree of a whole page in UTF-8.
XmlDocPtr ParseHtmlTree(std::string_view utf8Html);

// XPath 1.0 over one tree under an operation budget shared by every evaluation, so that no
// expression or page can make a run hang or grow without bound. Errors are kept, never printed.
class XPathRunner {
 public:
  XPathRunner(xmlDoc* doc, unsigned long operationLimit);

  // The compiled expression, or null with Error() set (a zero character does not compile).
  XPathCompPtr Compile(std::string_view expression);

  // The value of expression at node (null: the document), or null with Error() set.
  struct ObjectDeleter {
    void operator()(xmlXPathObject* object) const { xmlXPathFreeObject(object); }
  };
  using Object = std::unique_ptr<xmlXPathObject, ObjectDeleter>;
  Object Evaluate(xmlXPathCompExpr* expression, xmlNode* node = nullptr);

  // The elements (or other nodes) of a node-set value in document order; none for another kind.
  static std::vector<xmlNode*> Nodes(const xmlXPathObject& value);
  // The string value (a node set: its first node's text), as XPath's string() gives it.
  static std::string String(xmlXPathObject& value);

  // The last failure's message ("Invalid expression") and its offset in the expression.
  const std::string& Error() const { return error_; }
  int ErrorOffset() const { return errorOffset_; }
  bool LimitHit() const { return limitHit_; }

 private:
  std::unique_ptr<xmlXPathContext, XPathContextDeleter> context_;
  std::string error_;
  int errorOffset_ = 0;
  bool limitHit_ = false;

  void TakeError();
};

// Sets libxml2's global state up once for the process, before any thread uses it.
void InitXml();

}  // namespace harvester
