/*
 * Wraps libxml2 for the rest of the harvest code: parsing HTML into an owned tree and running
 * XPath on it. XPathRunner compiles an expression and evaluates it in one context that it keeps
 * for its lifetime, and TakeError moves a failure out of that context into the runner's own
 * message, offset and limit flag. Both the parser and the runner call InitXml first, so callers
 * need no setup step.
 */
#include "harvest/html_tree.h"

#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <climits>
#include <mutex>

namespace harvester {
namespace {

// Does nothing with the message; the code stays in the context's lastError, where TakeError reads
// it.
void IgnoreError(void*, xmlError*) {}

// libxml2 keeps its XPath messages to itself when a context takes the errors: ours, by code.
std::string XPathMessage(int code) {
  // libxml2 reports an XPath error as XML_XPATH_EXPRESSION_OK plus the XPath code: 1201 minus 1200
  // is 1, XPATH_NUMBER_ERROR. Codes outside the listed ones fall to the general message.
  switch (code - static_cast<int>(XML_XPATH_EXPRESSION_OK)) {
    case XPATH_NUMBER_ERROR:
      return "invalid number";
    case XPATH_UNFINISHED_LITERAL_ERROR:
    case XPATH_START_LITERAL_ERROR:
      return "unfinished literal";
    case XPATH_VARIABLE_REF_ERROR:
    case XPATH_UNDEF_VARIABLE_ERROR:
      return "undefined variable";
    case XPATH_INVALID_PREDICATE_ERROR:
      return "invalid predicate";
    case XPATH_UNKNOWN_FUNC_ERROR:
      return "unregistered function";
    case XPATH_INVALID_OPERAND:
      return "invalid operand";
    case XPATH_INVALID_TYPE:
      return "invalid type";
    case XPATH_INVALID_ARITY:
      return "wrong number of arguments";
    case XPATH_INVALID_CHAR_ERROR:
      return "invalid character";
    case XPATH_UNCLOSED_ERROR:
      return "unclosed bracket";
    case XPATH_MEMORY_ERROR:
      return "out of memory";
    case XPATH_OP_LIMIT_EXCEEDED:
      return "operation limit exceeded";
    case XPATH_RECURSION_LIMIT_EXCEEDED:
      return "nested too deeply";
    default:
      return "invalid expression";
  }
}

}  // namespace

void InitXml() {
  static std::once_flag once;
  // Threads that arrive during the first call wait until it has finished.
  std::call_once(once, [] { xmlInitParser(); });
}

XmlDocPtr ParseHtml(std::string_view html, const char* encoding, int extraOptions) {
  InitXml();
  // Recover from whatever a page holds, say nothing, fetch nothing, and keep to the encoding
  // given (a page's own <meta charset> was weighed before).
  const int options = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                      HTML_PARSE_NONET | HTML_PARSE_IGNORE_ENC | extraOptions;
  // libxml2 takes the size as an int, so a longer page is cut at INT_MAX bytes.
  const int size = static_cast<int>(std::min<std::size_t>(html.size(), INT_MAX));
  XmlDocPtr doc(htmlReadMemory(html.data(), size, nullptr, encoding, options));
  // An empty document stands in when the parser gives none, as callers use the result without a
  // null check.
  if (!doc) doc.reset(htmlNewDocNoDtD(nullptr, nullptr));
  return doc;
}

XmlDocPtr ParseHtmlTree(std::string_view utf8Html) {
  return ParseHtml(utf8Html, "UTF-8", 0);
}

// The context only borrows the tree, so doc must outlive the runner.
XPathRunner::XPathRunner(xmlDoc* doc, unsigned long operationLimit) {
  InitXml();
  context_.reset(xmlXPathNewContext(doc));
  context_->error = &IgnoreError;
  context_->opLimit = operationLimit;
  context_->opCount = 0;
}

void XPathRunner::TakeError() {
  const xmlError& last = context_->lastError;
  error_ = XPathMessage(last.code);
  errorOffset_ = last.int1;
  // Once set, the limit flag stays set for the runner's life, while message and offset are
  // replaced by each failure.
  limitHit_ = limitHit_ || last.code == static_cast<int>(XML_XPATH_EXPRESSION_OK) +
                                            static_cast<int>(XPATH_OP_LIMIT_EXCEEDED);
  // Evaluate takes a leftover code for a failure, so without this reset the next good evaluation
  // would be thrown away.
  xmlResetError(&context_->lastError);
}

XPathCompPtr XPathRunner::Compile(std::string_view expression) {
  error_.clear();
  // libxml2 reads the text up to the first zero, so the rest of the expression would be dropped
  // without a word.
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
  // The context keeps its node between calls, so it is set each time, or the expression would run
  // at the previous one.
  context_->node = node != nullptr ? node : reinterpret_cast<xmlNode*>(context_->doc);
  Object value(xmlXPathCompiledEval(expression, context_.get()));
  // A value can come back although an error was recorded; it is then dropped and not used as a
  // partial answer.
  if (!value || context_->lastError.code != XML_ERR_OK) {
    TakeError();
    return nullptr;
  }
  return value;
}

// The pointers belong to the tree, not to the value, and stay valid as long as the document does.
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
