/*
 * Turns the outcome of a harvest run into English text and a verdict on whether it failed.
 * CauseText maps the cause value to one sentence and leaves the two marker causes to MarkerCause,
 * which adds a hint on what to try. DiagnosisText prints the run's figures line by line, then
 * branches: a selector run gets item counts, a pattern run gets markers, section size and match
 * counts. Nothing here changes the result or keeps state, so the functions can be called in any
 * order.
 */
#include "harvest/harvest_result.h"

#include <string>

namespace harvester {
namespace {

// Picks the sentence first, then adds at most one hint. An encoding mismatch comes before the
// layout hint, because it explains a missing marker without any change on the site.
std::string MarkerCause(const HarvestResult& result) {
  const HarvestDiagnosis& diagnosis = result.diagnosis;
  std::string cause;
  if (result.cause == EmptyCause::StartMarkerMissing) {
    cause = "the start marker of the list was not found";
  } else if (diagnosis.endMarkerBeforeStartAt) {
    cause =
        "the end marker of the list was not found after the list's start, only before it "
        "(at byte " +
        std::to_string(*diagnosis.endMarkerBeforeStartAt) + ")";
  } else {
    cause = "the end marker of the list was not found";
  }
  // A marker written in one encoding is never found in a page read in another.
  if (!diagnosis.declaredEncoding.empty()) {
    // The label ends at the first space, so "utf-8 (meta declaration)" gives "utf-8", which fits
    // the encoding setting. Without a space, find returns npos and substr keeps the whole text.
    const std::string declared =
        diagnosis.declaredEncoding.substr(0, diagnosis.declaredEncoding.find(' '));
    return cause + " (the page declares " + diagnosis.declaredEncoding + " but was read as " +
           diagnosis.encoding + ": try encoding = \"" + declared + "\" or \"auto\")";
  }
  // The end marker is still on the page, only too early, so the layout hint is left out here.
  if (diagnosis.endMarkerBeforeStartAt) return cause;
  return cause + " (the site may have changed its layout)";
}

}  // namespace

// The views point at string literals and so stay valid for the whole program.
std::string_view RulePartName(RulePart part) {
  switch (part) {
    case RulePart::Title:
      return "title";
    case RulePart::Date:
      return "date";
    case RulePart::Link:
      return "link";
    case RulePart::Items:
      return "items";
  }
  // Reached only by a value outside the enumerators; the switch has no default, so a compiler can
  // warn when a new part is not handled.
  return "title";
}

// The same cause reads differently for a selector rule and a pattern rule, so the selector flag of
// the diagnosis must be set even when the run gave nothing.
std::string CauseText(const HarvestResult& result) {
  const bool selector = result.diagnosis.selector;
  const std::string part(RulePartName(result.part));
  switch (result.cause) {
    case EmptyCause::None:
      return {};
    case EmptyCause::RequestFailed:
      return "request failed: " + result.detail;
    case EmptyCause::EmptyPage:
      return "request failed: the page came back empty";
    case EmptyCause::StartMarkerMissing:
      // A selector rule has no markers; for it this cause means that the items expression selected
      // nothing.
      if (selector) {
        return "the items expression selected no item (the site may have changed its layout)";
      }
      return MarkerCause(result);
    case EmptyCause::EndMarkerMissing:
      return MarkerCause(result);
    case EmptyCause::NothingMatched:
      if (selector) {
        return std::to_string(result.diagnosis.items) + " items were selected but no title matched";
      }
      return "the list section was found but no title matched";
    case EmptyCause::TooComplex:
      return "the " + part + (selector ? " expression" : " pattern") +
             " is too complex for this page";
    case EmptyCause::ExpressionFailed:
      return "the " + part + " expression failed on this page: " + result.detail;
    case EmptyCause::NotRun:
      return result.detail;
  }
  return {};
}

// Rows outweigh the cause: a run that kept some rows before a pattern hit its limit does not count
// as failed. With no rows, every cause but None and NothingMatched is a failure.
bool HarvestFailed(const HarvestResult& result) {
  if (!result.rows.empty() || result.stopped) return false;
  return result.cause != EmptyCause::None && result.cause != EmptyCause::NothingMatched;
}

std::string RowCapText() {
  const std::string cap = std::to_string(kMaxRowsPerHarvest);
  return "rows: only the first " + cap + " titles were kept (at most " + cap + " rows a harvest)";
}

namespace {

// The selector half of DiagnosisText, which has already written the address, encoding and page
// size lines.
std::string SelectorDiagnosisText(const HarvestDiagnosis& diagnosis) {
  std::string text = "items: " + std::to_string(diagnosis.items) + " selected, " +
                     std::to_string(diagnosis.itemsWithoutTitle) + " without a title (left out), " +
                     std::to_string(diagnosis.itemsWithoutLink) + " without a link\n";
  text += "rows: " + std::to_string(diagnosis.titles) + " titles, " +
          std::to_string(diagnosis.dates) + " dates, " + std::to_string(diagnosis.links) +
          " links\n";
  // One line at most: a limit that was hit is told in place of a failed expression.
  if (diagnosis.limitHit) {
    text += "limit: the " + std::string(RulePartName(*diagnosis.limitHit)) +
            " expression hit the evaluation limit\n";
  } else if (diagnosis.failedExpression) {
    text +=
        "failed: the " + std::string(RulePartName(*diagnosis.failedExpression)) + " expression\n";
  }
  if (diagnosis.rowsCapped) text += RowCapText() + "\n";
  return text;
}

}  // namespace

std::string DiagnosisText(const HarvestDiagnosis& diagnosis) {
  std::string text;
  // Without an address there was no request to tell of, so the final address and the status are
  // left out with it.
  if (!diagnosis.address.empty()) {
    text += "address: " + diagnosis.address + "\n";
    if (!diagnosis.finalAddress.empty() && diagnosis.finalAddress != diagnosis.address)
      text += "final address: " + diagnosis.finalAddress + " (after redirects)\n";
    // A status of 0 means that no response arrived, so it is put in words and not printed as a
    // number.
    text += "HTTP status: " +
            (diagnosis.httpStatus > 0 ? std::to_string(diagnosis.httpStatus)
                                      : std::string("none read")) +
            "\n";
  }
  if (!diagnosis.encoding.empty()) text += "encoding: " + diagnosis.encoding + "\n";
  if (!diagnosis.declaredEncoding.empty())
    text += "declared encoding: " + diagnosis.declaredEncoding + "\n";
  text += "page: " + std::to_string(diagnosis.pageBytes) + " bytes\n";
  // Selector runs leave here, since the marker, section and pairing lines below would only show
  // unset values.
  if (diagnosis.selector) return text + SelectorDiagnosisText(diagnosis);
  const auto marker = [](const char* name, const std::optional<std::size_t>& at) {
    return std::string(name) +
           " marker: " + (at ? "found at byte " + std::to_string(*at) : std::string("NOT FOUND")) +
           "\n";
  };
  text += marker("start", diagnosis.startMarkerAt);
  // Three cases: an end marker that stands only before the start is told with its place; with a
  // start marker the end marker gets its own line; with neither, no end line appears, as the
  // search for it had nowhere to begin.
  if (diagnosis.endMarkerBeforeStartAt) {
    text += "end marker: NOT FOUND after the start marker (found only before it, at byte " +
            std::to_string(*diagnosis.endMarkerBeforeStartAt) + ")\n";
  } else if (diagnosis.startMarkerAt) {
    text += marker("end", diagnosis.endMarkerAt);
  }
  text += "section: " + std::to_string(diagnosis.sectionBytes) + " bytes\n";
  text += "matches: " + std::to_string(diagnosis.titles) + " titles, " +
          std::to_string(diagnosis.dates) + " dates, " + std::to_string(diagnosis.links) + " links";
  // Rows pair the n-th title with the n-th date: one missing date moves every later one up.
  std::string uneven;
  // Adds a warning when a column's count differs from the titles'. With 10 titles, 9 dates and
  // offFrom 4 it says that from title 4 on the dates may belong to other rows; an offFrom of 0
  // names no row, so the warning starts at title 1. A count of 0 shifts nothing and only leaves
  // the cells empty.
  const auto pairing = [&](const char* cells, int count, int offFrom) {
    if (count == diagnosis.titles) return;
    if (!uneven.empty()) uneven += "; ";
    if (count == 0) {
      uneven += std::string("no ") + cells + " matched: every row's is empty";
      return;
    }
    uneven += std::string(cells) + " pair with titles by position: from title " +
              std::to_string(offFrom > 0 ? offFrom : 1) + " on, " + cells +
              " may belong to other rows";
  };
  pairing("dates", diagnosis.dates, diagnosis.datesOffFrom);
  pairing("links", diagnosis.links, diagnosis.linksOffFrom);
  if (!uneven.empty()) text += " (UNEVEN: " + uneven + ")";
  text += "\n";
  if (diagnosis.limitHit) {
    text += "limit: the " + std::string(RulePartName(*diagnosis.limitHit)) +
            " pattern hit a matching limit\n";
  }
  if (diagnosis.rowsCapped) text += RowCapText() + "\n";
  return text;
}

}  // namespace harvester
