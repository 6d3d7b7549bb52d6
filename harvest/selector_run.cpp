/*
 * Turns the page's tree into rows by running up to four XPath expressions through one XPathRunner.
 * The expressions are compiled first, so a bad one ends the run before anything is evaluated; then
 * the items expression runs once on the document, and title, link and date run with a selected
 * node as their context. A failing evaluation returns the rows and counts gathered so far, with
 * the failed part and the runner's error beside them.
 */
#include "harvest/selector_run.h"

#include <optional>
#include <utility>

#include "harvest/clean_text.h"

namespace harvester {
namespace {

struct Expression {
  RulePart part;
  const std::string* text;
  XPathCompPtr compiled;
};

}  // namespace

SelectorRows EvaluateSelector(xmlDoc* doc, const SelectorRule& rule, const LinkResolver& resolver,
                              std::size_t keepRows, const std::stop_token& stop) {
  SelectorRows result;
  XPathRunner runner(doc, kSelectorOperationLimit);
  const auto fail = [&](RulePart part) {
    result.failed = part;
    result.error = runner.Error();
    result.limitHit = runner.LimitHit();
  };
  Expression expressions[] = {
      {RulePart::Items, &rule.items, nullptr},
      {RulePart::Title, &rule.title, nullptr},
      {RulePart::Link, &rule.link, nullptr},
      {RulePart::Date, &rule.date, nullptr},
  };
  for (Expression& expression : expressions) {
    if (expression.text->empty()) continue;
    expression.compiled = runner.Compile(*expression.text);
    if (!expression.compiled) {
      fail(expression.part);
      return result;
    }
  }
  // The loop above skips empty texts and leaves their compiled pointer null, so a missing items,
  // title or link is caught here; a missing date is allowed.
  if (!expressions[0].compiled || !expressions[1].compiled || !expressions[2].compiled) {
    result.failed = RulePart::Items;
    result.error = "the rule lacks an expression";
    return result;
  }
  XPathRunner::Object selected = runner.Evaluate(expressions[0].compiled.get());
  if (!selected) {
    fail(RulePart::Items);
    return result;
  }
  const std::vector<xmlNode*> items = XPathRunner::Nodes(*selected);
  result.items = static_cast<int>(items.size());
  // One string per item and expression; a failure (a limit) ends the run.
  const auto text = [&](Expression& expression, xmlNode* item) -> std::optional<std::string> {
    XPathRunner::Object value = runner.Evaluate(expression.compiled.get(), item);
    if (!value) {
      fail(expression.part);
      return std::nullopt;
    }
    return XPathRunner::String(*value);
  };
  for (xmlNode* item : items) {
    if (stop.stop_requested()) break;
    std::optional<std::string> title = text(expressions[1], item);
    if (!title) return result;
    HarvestedRow row;
    row.title = FoldWhiteSpace(*title);
    // Leaving here, before the link and date are evaluated, saves their operations, and the item
    // takes no row number.
    if (row.title.empty()) {
      ++result.withoutTitle;
      continue;
    }
    std::optional<std::string> link = text(expressions[2], item);
    if (!link) return result;
    const std::string href = FoldWhiteSpace(*link);
    row.link = href.empty() ? std::string() : resolver.Resolve(href);
    if (row.link.empty()) ++result.withoutLink;
    if (expressions[3].compiled) {
      std::optional<std::string> date = text(expressions[3], item);
      if (!date) return result;
      row.date = FoldWhiteSpace(*date);
      if (!row.date.empty()) ++result.withDate;
    }
    row.number = ++result.rowCount;
    // With keepRows 2 and five titled items, rows ends with numbers 1 and 2 while rowCount reaches
    // 5.
    if (result.rows.size() < keepRows) result.rows.push_back(std::move(row));
  }
  return result;
}

}  // namespace harvester
