#include "harvest/selector_rule.h"

#include "harvest/html_tree.h"

namespace harvester {

std::string SelectorExpressionProblem(std::string_view key, std::string_view expression) {
  // Tried on an empty page: that shows a wrong kind of value and unknown functions or variables
  // before any page is read.
  const XmlDocPtr empty = ParseHtmlTree("");
  XPathRunner runner(empty.get(), 100000);
  const std::string name = "the " + std::string(key) + " expression";
  XPathCompPtr compiled = runner.Compile(expression);
  if (!compiled) {
    return name + " does not compile: " + runner.Error() + " at offset " +
           std::to_string(runner.ErrorOffset());
  }
  XPathRunner::Object value = runner.Evaluate(compiled.get());
  if (!value) return name + " cannot be evaluated: " + runner.Error();
  if (key == "items") {
    if (value->type != XPATH_NODESET) return name + " must select elements (a node set)";
  } else if (value->type != XPATH_NODESET && value->type != XPATH_STRING) {
    return name + " must select nodes or give a string, not a " +
           (value->type == XPATH_NUMBER ? "number" : "true/false value");
  }
  return {};
}

}  // namespace harvester
