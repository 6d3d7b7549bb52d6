#pragma once
// A page's HTML as a libxml2 tree for XPath: parsed by the project's one HTML parser (gumbo, an
// HTML5 parser) and copied node by node into libxml2's tree. Internal to harvest/.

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

// The tree of utf8Html: elements (lower-case names) with their attributes, and texts with every
// character reference decoded; comments are left out. Never null.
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
