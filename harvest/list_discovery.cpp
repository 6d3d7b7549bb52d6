/*
 * Finds the lists of links on a page and writes a selector rule for each, best first.
 * DiscoverLists decodes and parses the page, gathers its links, and groups them under every
 * ancestor, so that sibling elements of one name form a possible list. ScoreGroup rates each group
 * and finds the paths of its title and date, RuleOf and Locate turn the winner's nodes into XPath,
 * and the rule is then run on the same tree before it is offered. Groups point at anchors and
 * scores point at groups, so both collections must stay unchanged once the next step has begun.
 */
#include "harvest/list_discovery.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <optional>
#include <regex>
#include <utility>

#include "harvest/clean_text.h"
#include "harvest/html_tree.h"
#include "harvest/page_encoding.h"
#include "harvest/selector_run.h"
#include "text/codepage.h"
#include "web/link_address.h"

namespace harvester {
namespace {

// The fewest items a list has.
constexpr std::size_t kMinItems = 3;

// An attribute that is missing and one that is empty both come back as an empty string; the
// callers here treat them alike.
std::string Attribute(const xmlNode* node, const char* name) {
  xmlChar* value = xmlGetProp(node, BAD_CAST name);
  if (value == nullptr) return {};
  std::string text(reinterpret_cast<const char*>(value));
  xmlFree(value);
  return text;
}

std::string Name(const xmlNode* node) {
  return reinterpret_cast<const char*>(node->name);
}

// The text of the whole subtree with its white space folded, so that line breaks in the source do
// not matter in comparisons.
std::string Content(const xmlNode* node) {
  xmlChar* value = xmlNodeGetContent(node);
  if (value == nullptr) return {};
  std::string text = FoldWhiteSpace(reinterpret_cast<const char*>(value));
  xmlFree(value);
  return text;
}

// Counts the bytes that do not continue a UTF-8 sequence (10xxxxxx), so a three-byte Chinese
// character counts as one and titles in different scripts can be compared by length.
std::size_t Characters(std::string_view utf8) {
  return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

bool IsElement(const xmlNode* node) {
  return node != nullptr && node->type == XML_ELEMENT_NODE;
}

// A text quoted for XPath 1.0, which has no escapes: none when it holds both quote marks.
std::optional<std::string> Quoted(const std::string& text) {
  // Single quotes are preferred; O'Brien goes into double quotes.
  if (text.find('\'') == std::string::npos) return "'" + text + "'";
  if (text.find('"') == std::string::npos) return "\"" + text + "\"";
  return std::nullopt;
}

// "name[k]" when the parent has other element children of this name, else "name".
std::string PositionStep(const xmlNode* node) {
  // Among the children div, p, div the last gives "div[2]" and the p gives plain "p". Positions
  // count from 1 among elements of the same name, as XPath does.
  int position = 0;
  int same = 0;
  for (const xmlNode* sibling = node->parent ? node->parent->children : nullptr; sibling;
       sibling = sibling->next) {
    if (!IsElement(sibling) || !xmlStrEqual(sibling->name, node->name)) continue;
    ++same;
    if (sibling == node) position = same;
  }
  const std::string name = Name(node);
  return same > 1 ? name + "[" + std::to_string(position) + "]" : name;
}

// The path from item down to node, by names and positions; "." for the item itself.
std::string RelativePath(const xmlNode* item, const xmlNode* node) {
  // The steps are gathered from node upwards and joined in reverse: a link in a div in an li gives
  // "div/a" from the li.
  std::vector<std::string> steps;
  for (; node != nullptr && node != item; node = node->parent)
    steps.push_back(PositionStep(node));
  if (steps.empty()) return ".";
  std::string path;
  for (auto step = steps.rbegin(); step != steps.rend(); ++step)
    path += (path.empty() ? "" : "/") + *step;
  return path;
}

// Matches a text that is a date and nothing else, with an optional time and optional brackets:
// "2024-03-05", "[03-05]", "03-05 12:30". Only the shape is checked. The full-width brackets and
// the year, month and day characters are written as UTF-8 bytes and stand in alternatives, because
// std::regex over char would take a bracket class as single bytes. The pattern is built once, on
// first use.
const std::regex& DatePattern() {
  static const std::regex pattern(
      "^(?:\\[|\\(|\xEF\xBC\x88|\xE3\x80\x90)?\\s*"
      "(?:\\d{4}[-/.]\\d{1,2}[-/.]\\d{1,2}|\\d{4}\xE5\xB9\xB4\\d{1,2}\xE6\x9C\x88\\d{1,2}"
      "\xE6\x97\xA5|\\d{1,2}[-/]\\d{1,2}|\\d{1,2}\xE6\x9C\x88\\d{1,2}\xE6\x97\xA5)"
      "(?:\\s+\\d{1,2}:\\d{2}(?::\\d{2})?)?\\s*(?:\\]|\\)|\xEF\xBC\x89|\xE3\x80\x91)?$");
  return pattern;
}

bool IsDate(const std::string& text) {
  // The cap of 40 bytes keeps long paragraphs away from the regular expression.
  return !text.empty() && text.size() <= 40 && std::regex_match(text, DatePattern());
}

// Tells whether the date needs its brackets stripped by the rule; RuleOf removes the same
// characters.
bool HasBrackets(const std::string& date) {
  return date.find_first_of("[]()") != std::string::npos ||
         date.find("\xEF\xBC\x88") != std::string::npos ||
         date.find("\xE3\x80\x90") != std::string::npos;
}

// Words of class and id that mark navigation, pagers, tag clouds and footers.
bool IsNavigationWord(std::string_view word) {
  static constexpr std::string_view kWords[] = {
      "nav",    "navbar",    "navigation", "menu",   "menus",      "footer", "foot",
      "header", "head",      "pager",      "pages",  "pagination", "page",   "breadcrumb",
      "crumb",  "crumbs",    "tag",        "tags",   "tagcloud",   "flink",  "friendlink",
      "links",  "copyright", "topbar",     "sitemap"};
  return std::find(std::begin(kWords), std::end(kWords), word) != std::end(kWords);
}

// Looks at the node and all its ancestors, so a list deep inside a footer counts too. Class and id
// are split at characters that are not letters or digits and compared as whole words: "main-nav"
// holds "nav", but "navigate" does not match.
bool LooksLikeNavigation(const xmlNode* node) {
  for (; IsElement(node); node = node->parent) {
    const std::string name = Name(node);
    if (name == "nav" || name == "header" || name == "footer") return true;
    for (const char* attribute : {"class", "id"}) {
      std::string words = Attribute(node, attribute);
      for (char& c : words)
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
      std::size_t start = 0;
      while (start < words.size()) {
        std::size_t end = start;
        // The cast is needed because isalnum is undefined for negative values, which bytes above
        // 127 can be where char is signed.
        while (end < words.size() && std::isalnum(static_cast<unsigned char>(words[end])))
          ++end;
        if (end > start && IsNavigationWord(std::string_view(words).substr(start, end - start)))
          return true;
        start = end + 1;
      }
    }
  }
  return false;
}

// A link with the text that stands for it: its own, or its title attribute when it has none, as
// for an image link.
struct Anchor {
  xmlNode* node;
  std::string text;
};

bool CutShort(const std::string& text) {
  return text.ends_with("...") || text.ends_with("\xE2\x80\xA6");
}

// A link's title as a reader sees it: its text, or its title attribute where the text is cut
// short.
std::string FullTitle(const Anchor& anchor) {
  if (!CutShort(anchor.text)) return anchor.text;
  std::string attribute = FoldWhiteSpace(Attribute(anchor.node, "title"));
  return attribute.empty() ? anchor.text : attribute;
}

// A group's member and the links inside it; the pointers lead into the anchors vector of
// DiscoverLists.
struct Item {
  xmlNode* node;
  std::vector<const Anchor*> anchors;
};

// Sibling elements of one name under one parent, each holding links.
struct Group {
  xmlNode* container = nullptr;
  std::size_t order = 0;  // the first link's place in the page
  std::vector<Item> items;
};

// What ScoreGroup learns about a group. A score left at 0 means that it is no list, and an empty
// datePath that no dates were found.
struct Scored {
  const Group* group = nullptr;
  double score = 0;
  std::string titlePath;
  bool titleAttribute = false;
  std::string datePath;
  bool dateBrackets = false;
  bool holdsHint = false;
};

// The title anchor's path in the items (the one with the longest texts across items), whether
// the rule should take its title attribute, and the list's score.
void ScoreGroup(Scored& scored) {
  std::map<std::string, std::pair<int, std::size_t>> paths;  // path: items, characters
  std::size_t anchors = 0;
  for (const Item& item : scored.group->items) {
    anchors += item.anchors.size();
    for (const Anchor* anchor : item.anchors) {
      auto& [count, characters] = paths[RelativePath(item.node, anchor->node)];
      ++count;
      characters += Characters(FullTitle(*anchor));
    }
  }
  double best = -1;
  int count = 0;
  std::size_t characters = 0;
  for (const auto& [path, figures] : paths) {
    // Weighs how many items have a link at this path against the characters they hold together. A
    // title path in 10 items with 200 characters gets 2000, a "more" link in the same items with
    // 40 characters only 400. On a tie the first path in the map's order stays.
    const double weight = static_cast<double>(figures.first) * static_cast<double>(figures.second);
    if (weight > best) {
      best = weight;
      scored.titlePath = path;
      count = figures.first;
      characters = figures.second;
    }
  }
  if (count == 0) return;
  // Dates and cut-short titles, item by item.
  std::map<std::string, int> datePaths;
  int cutShort = 0;
  int withTitleAttribute = 0;
  int brackets = 0;
  for (const Item& item : scored.group->items) {
    // Items without a link at the winning path are skipped, so the counts below cover just the
    // items that have a title, which is what count holds.
    const Anchor* title = nullptr;
    for (const Anchor* anchor : item.anchors) {
      if (RelativePath(item.node, anchor->node) == scored.titlePath) title = anchor;
    }
    if (title == nullptr) continue;
    const std::string& text = title->text;
    if (CutShort(text)) ++cutShort;
    if (!FoldWhiteSpace(Attribute(title->node, "title")).empty()) ++withTitleAttribute;
    // The first text outside the title that reads as a date.
    std::vector<xmlNode*> stack{item.node};
    bool found = false;
    while (!stack.empty() && !found) {
      xmlNode* node = stack.back();
      stack.pop_back();
      // Leaves out the title's whole subtree, so a title that reads as a date is not taken for the
      // item's date.
      if (node == title->node) continue;
      if (node->type == XML_TEXT_NODE) {
        const std::string date = FoldWhiteSpace(reinterpret_cast<const char*>(node->content));
        if (!IsDate(date)) continue;
        found = true;
        brackets += HasBrackets(date) ? 1 : 0;
        xmlNode* parent = node->parent;
        // An element that holds only the date is named by its path. Otherwise the text node itself
        // must be named: in an li with a date before its link the path is
        // "text()[normalize-space()][1]".
        if (parent != item.node && Content(parent) == date) {
          ++datePaths[RelativePath(item.node, parent)];
        } else {
          int position = 0;
          for (xmlNode* sibling = parent->children; sibling; sibling = sibling->next) {
            if (sibling->type != XML_TEXT_NODE) continue;
            // Blank text nodes are not counted, because the predicate in the path leaves them out
            // as well.
            if (FoldWhiteSpace(reinterpret_cast<const char*>(sibling->content)).empty()) continue;
            ++position;
            if (sibling == node) break;
          }
          const std::string base =
              parent == item.node ? std::string() : RelativePath(item.node, parent) + "/";
          ++datePaths[base + "text()[normalize-space()][" + std::to_string(position) + "]"];
        }
        continue;
      }
      std::vector<xmlNode*> children;
      for (xmlNode* child = node->children; child; child = child->next)
        children.push_back(child);
      // Pushed in reverse, so the first child is taken next and the search finds the first date in
      // document order.
      stack.insert(stack.end(), children.rbegin(), children.rend());
    }
  }
  // The path that most items share becomes the date path; items with their date elsewhere do not
  // count as dated.
  int dated = 0;
  for (const auto& [path, items] : datePaths) {
    if (items > dated) {
      dated = items;
      scored.datePath = path;
    }
  }
  // Needs more brackets than half the dated items: with 10 dated, 6 are enough and 5 are not. With
  // no dates it stays false.
  scored.dateBrackets = brackets * 2 > dated;
  // The rule reads one place for all items, so the attribute is used only when every titled item
  // has it and at least one text is cut short.
  scored.titleAttribute = cutShort > 0 && withTitleAttribute == count;
  const double length = static_cast<double>(characters) / count;
  // The mean title length as a factor: 15 characters or more give 1, 9 give 0.5, and about 3 or
  // fewer the floor of 0.02, which keeps page numbers low without dropping them.
  const double lengthFactor = std::clamp((length - 3.0) / 12.0, 0.02, 1.0);
  const double linksPerItem = static_cast<double>(anchors) / scored.group->items.size();
  const double dateFactor = 1.0 + static_cast<double>(dated) / count;
  const double navigation = LooksLikeNavigation(scored.group->container) ? 0.2 : 1.0;
  // The root makes long lists gain slowly: 100 items count 10, 25 count 5. Dates can double the
  // score, navigation cuts it to a fifth, and more than two links per item divide it, as such an
  // item is rather a block of links. 25 dated items with one 15-character link each score 5 x 1 x
  // 2 = 10, or 2 inside navigation.
  scored.score = std::sqrt(static_cast<double>(count)) * lengthFactor * dateFactor * navigation /
                 std::max(1.0, linksPerItem / 2.0);
}

// One step of a path that finds an element: its name with its id or class, if any, and its
// position among the siblings that match those when there are several (sibling tab panes).
struct Step {
  std::string name;
  std::string attribute;  // "id", "class" or empty
  std::string value;
  int position = 0;  // from 1; 0: not needed

  bool MatchesBase(const xmlNode* node) const {
    if (!IsElement(node) || Name(node) != name) return false;
    // The attribute is compared as a whole, as the [@class='...'] test in Text does, so a class of
    // two words must match in full.
    return attribute.empty() || Attribute(node, attribute.c_str()) == value;
  }
  // The place of node among its siblings that match the base step, from 1.
  int PositionOf(const xmlNode* node) const {
    int place = 0;
    // A node without a parent starts the loop at itself and so gets place 1.
    for (const xmlNode* sibling = node->parent ? node->parent->children : node; sibling;
         sibling = sibling->next) {
      if (MatchesBase(sibling)) ++place;
      if (sibling == node) return place;
    }
    return place;
  }
  bool Matches(const xmlNode* node) const {
    return MatchesBase(node) && (position == 0 || PositionOf(node) == position);
  }
  std::string Text() const {
    std::string text = name;
    // Quoted gives nothing for a value with both quote marks; StepOf never stores such a value,
    // and any other maker of a Step must keep to that.
    if (!attribute.empty()) text += "[@" + attribute + "=" + *Quoted(value) + "]";
    if (position != 0) text += "[" + std::to_string(position) + "]";
    return text;
  }
};

Step StepOf(const xmlNode* node) {
  Step step{Name(node), {}, {}, 0};
  // An id is tried before a class; a value that is empty or cannot be quoted is passed over, down
  // to the bare name.
  for (const char* attribute : {"id", "class"}) {
    std::string value = Attribute(node, attribute);
    if (!value.empty() && Quoted(value)) {
      step.attribute = attribute;
      step.value = std::move(value);
      break;
    }
  }
  // Done after the attribute is chosen, since the position counts only siblings that match name
  // and attribute. Two panes with the same class become "[1]" and "[2]"; a single match needs no
  // position.
  int matching = 0;
  for (const xmlNode* sibling = node->parent ? node->parent->children : nullptr; sibling;
       sibling = sibling->next) {
    matching += step.MatchesBase(sibling) ? 1 : 0;
  }
  if (matching > 1) step.position = step.PositionOf(node);
  return step;
}

// An expression that selects container and nothing else: the shortest "//a[@id='x']/b/c" path
// of names, ids, classes and positions that is unique on the page, else the path from the root.
std::string Locate(const xmlNode* container, const std::vector<xmlNode*>& elements) {
  // Every element that the path so far selects is followed up to the level reached; the
  // container's own chain always matches, so one left means the path is unique.
  std::vector<const xmlNode*> same;
  const Step last = StepOf(container);
  for (xmlNode* element : elements) {
    if (last.Matches(element)) same.push_back(element);
  }
  std::string path = last.Text();
  // Climbs one level a round, putting a step in front of the path and moving every rival up to its
  // parent. A step matches at most one child of any parent, so the entries stay distinct and their
  // number is the number of nodes the path selects.
  for (const xmlNode* ancestor = container; same.size() > 1;) {
    ancestor = ancestor->parent;
    // The climb has passed the root and the path is still not unique, so the absolute path below
    // takes over.
    if (!IsElement(ancestor)) {
      path.clear();
      break;
    }
    const Step step = StepOf(ancestor);
    std::vector<const xmlNode*> kept;
    for (const xmlNode* node : same) {
      if (step.Matches(node->parent)) kept.push_back(node->parent);
    }
    same = std::move(kept);
    path = step.Text() + "/" + path;
  }
  if (!path.empty()) return "//" + path;
  std::string absolute;
  for (const xmlNode* node = container; IsElement(node); node = node->parent)
    absolute = "/" + PositionStep(node) + absolute;
  return absolute;
}

// Applied to the hint and the titles alike, so that case and spacing do not matter. Only A to Z
// are changed, which leaves multi-byte characters intact.
std::string Normalized(std::string_view text) {
  std::string folded = FoldWhiteSpace(text);
  for (char& c : folded)
    c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return folded;
}

SelectorRule RuleOf(const Scored& scored, const std::vector<xmlNode*>& elements) {
  SelectorRule rule;
  const xmlNode* firstItem = scored.group->items.front().node;
  // All items of a group share one name, so the container's path and that name select them
  // together.
  rule.items = Locate(scored.group->container, elements) + "/" + Name(firstItem);
  // Drops siblings of the same name without a link, such as heading rows. When the item is the
  // link itself, the test would look for a link inside it and reject every item.
  if (scored.titlePath != ".") rule.items += "[.//a[@href]]";
  rule.title = scored.titleAttribute ? scored.titlePath + "/@title" : scored.titlePath;
  rule.link = scored.titlePath == "." ? "@href" : scored.titlePath + "/@href";
  if (!scored.datePath.empty()) {
    // translate with an empty last argument deletes the listed brackets: "[03-05]" becomes
    // "03-05".
    rule.date = scored.dateBrackets ? "translate(normalize-space(" + scored.datePath +
                                          "), '[]()\xEF\xBC\x88\xEF\xBC\x89\xE3\x80\x90"
                                          "\xE3\x80\x91', '')"
                                    : scored.datePath;
  }
  return rule;
}

}  // namespace

// The order matters: the encoding is settled before parsing, the anchors are complete before they
// are grouped, and the tree lives to the end because all nodes used below belong to it.
DiscoveryResult DiscoverLists(std::string_view page, std::string_view baseUrl,
                              std::string_view hint, std::string_view contentType) {
  DiscoveryResult result;
  const DetectedEncoding detected = DetectEncoding(page, contentType);
  result.encoding = detected.encoding;
  result.encodingHow = detected.how;
  const int codePage = static_cast<int>(detected.encoding);
  // A UTF-8 byte order mark is three bytes and is cut off, so that it does not reach the parser as
  // text.
  if (codePage == kCodePageUtf8 && page.starts_with("\xEF\xBB\xBF")) page.remove_prefix(3);
  const XmlDocPtr doc = ParseHtmlTree(ToUtf8(page, codePage));

  // Every element in document order, and the links with a text.
  std::vector<xmlNode*> elements;
  std::vector<Anchor> anchors;
  std::vector<xmlNode*> stack;
  if (xmlNode* root = xmlDocGetRootElement(doc.get())) stack.push_back(root);
  while (!stack.empty()) {
    xmlNode* node = stack.back();
    stack.pop_back();
    if (!IsElement(node)) continue;
    elements.push_back(node);
    const std::string name = Name(node);
    if (name == "title" && result.pageTitle.empty()) result.pageTitle = Content(node);
    if (name == "a") {
      const std::string href = FoldWhiteSpace(Attribute(node, "href"));
      std::string text = Content(node);
      if (text.empty()) text = FoldWhiteSpace(Attribute(node, "title"));
      // Links that stay on the page or run a script lead to no article and would make menus look
      // like lists.
      if (!href.empty() && !href.starts_with('#') && !href.starts_with("javascript:") &&
          !text.empty()) {
        anchors.push_back({node, std::move(text)});
      }
      continue;  // links hold no links
    }
    const std::size_t before = stack.size();
    for (xmlNode* child = node->children; child; child = child->next)
      stack.push_back(child);
    std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(before), stack.end());
  }

  // Each link joins the groups of all its ancestors: (parent, name) -> the child holding it.
  std::map<std::pair<xmlNode*, std::string>, Group> groups;
  for (std::size_t index = 0; index < anchors.size(); ++index) {
    const Anchor& anchor = anchors[index];
    // Stops below the root element, which has no element as parent. In ul > li > a the link joins
    // the group of a's under the li and that of li's under the ul; only the second grows with the
    // list.
    for (xmlNode* node = anchor.node; IsElement(node) && IsElement(node->parent);
         node = node->parent) {
      Group& group = groups[{node->parent, Name(node)}];
      if (group.items.empty()) {
        group.container = node->parent;
        group.order = index;
      }
      // Links come in document order, so all links of one child follow each other and a look at
      // the last item is enough.
      if (group.items.empty() || group.items.back().node != node) group.items.push_back({node, {}});
      group.items.back().anchors.push_back(&anchor);
    }
  }

  const std::string wanted = Normalized(hint);
  std::vector<Scored> ranked;
  for (const auto& [key, group] : groups) {
    // One or two siblings with links are no list; this also drops most of the groups made by the
    // higher ancestors before the costly scoring.
    if (group.items.size() < kMinItems) continue;
    Scored scored;
    scored.group = &group;
    ScoreGroup(scored);
    if (scored.score <= 0) continue;
    if (!wanted.empty()) {
      for (const Item& item : group.items) {
        for (const Anchor* anchor : item.anchors) {
          // Only the title link is searched, so a hint that appears in a category or author link
          // does not mark the list.
          if (RelativePath(item.node, anchor->node) != scored.titlePath) continue;
          const std::string title = Normalized(anchor->text);
          const std::string attribute = Normalized(Attribute(anchor->node, "title"));
          if (title.find(wanted) != std::string::npos ||
              attribute.find(wanted) != std::string::npos) {
            scored.holdsHint = true;
          }
        }
      }
    }
    ranked.push_back(std::move(scored));
  }
  // The page's order breaks ties, so that equal lists (tab panes) keep it.
  std::sort(ranked.begin(), ranked.end(), [](const Scored& a, const Scored& b) {
    // A list that holds the hint comes before all others, whatever its score.
    if (a.holdsHint != b.holdsHint) return a.holdsHint;
    if (a.score != b.score) return a.score > b.score;
    return a.group->order < b.group->order;
  });

  const LinkResolver resolver(baseUrl);
  for (const Scored& scored : ranked) {
    if (result.candidates.size() == kMaxCandidates) break;
    ListCandidate candidate;
    candidate.rule = RuleOf(scored, elements);
    candidate.holdsHint = scored.holdsHint;
    // Runs the finished rule on the page it came from, so a candidate is offered only if its
    // expressions really give rows here, and its counts come from the rule and not from the
    // grouping.
    SelectorRows rows = EvaluateSelector(doc.get(), candidate.rule, resolver, 3);
    if (rows.failed || rows.rowCount < 2) continue;
    candidate.items = rows.rowCount;
    // At least half the rows must have a date: of 5 rows, 3 are enough and 2 are not.
    candidate.hasDates = rows.withDate * 2 >= rows.rowCount;
    for (HarvestedRow& row : rows.rows) {
      candidate.previewTitles.push_back(std::move(row.title));
      candidate.previewDates.push_back(std::move(row.date));
      candidate.previewLinks.push_back(std::move(row.link));
    }
    result.candidates.push_back(std::move(candidate));
  }
  return result;
}

// Only name, address, encoding and selector are filled in; the other fields keep their defaults.
// The candidate is copied from and can be used again.
FileRule RuleFromCandidate(const ListCandidate& candidate, std::string name, std::string url,
                           PageEncoding encoding) {
  FileRule rule;
  rule.name = std::move(name);
  rule.url = std::move(url);
  rule.encoding = encoding;
  rule.selector = candidate.rule;
  return rule;
}

}  // namespace harvester
