/*
 * Exercises recording, listing and clearing against a real file, with times passed in so that
 * every first-seen value can be checked exactly. Each test opens a history in a scratch folder of
 * its own, records runs in order and compares the marks returned with what List then gives back.
 * The order of the runs matters: a row is new only relative to earlier runs of the same source,
 * and a first run marks nothing, so most tests record a baseline before the run they examine.
 */
#include <gtest/gtest.h>

#include "history/history.h"
#include "tests/history/history_testing.h"

namespace harvester {
namespace {

using testing::At;
using testing::HistoryIn;
using testing::NewFlags;
using testing::OpenOrFail;
using testing::Rows;
using testing::ScratchFolder;

using testing::kSource;

TEST(HistoryRecord, FirstRunOfASourceMarksNothingAndSaysSo) {
  ScratchFolder folder;
  auto history = OpenOrFail(HistoryIn(folder));
  const RecordResult first = history->Record(kSource, Rows({"a", "b", "c"}), At(0), "cli");
  EXPECT_TRUE(first.recorded) << first.error;
  EXPECT_TRUE(first.firstRun);
  EXPECT_EQ(NewFlags(first), std::vector<bool>({false, false, false}));
  EXPECT_EQ(first.NewCount(), 0);
  // Rows of a first run are not marked new, yet they still carry the time of that run as first
  // seen.
  for (const RowMark& row : first.rows)
    EXPECT_EQ(row.firstSeen, At(0));

  // Another source's first run is a first run too, even with the same links.
  const RecordResult other = history->Record("builtin:4", Rows({"a", "x"}), At(1), "cli");
  EXPECT_TRUE(other.firstRun);
  EXPECT_EQ(other.NewCount(), 0);
}

TEST(HistoryRecord, LaterRunsMarkExactlyTheRowsNotSeenBefore) {
  ScratchFolder folder;
  auto history = OpenOrFail(HistoryIn(folder));
  history->Record(kSource, Rows({"a", "b", "c"}), At(0), "cli");

  // The flags follow the order of the rows passed in, not the order of storage: x and y at
  // positions 0 and 2 are unknown, so two of the five are new.
  const RecordResult second =
      history->Record(kSource, Rows({"x", "a", "y", "b", "c"}), At(60), "cli");
  EXPECT_TRUE(second.recorded) << second.error;
  EXPECT_FALSE(second.firstRun);
  EXPECT_EQ(NewFlags(second), std::vector<bool>({true, false, true, false, false}));
  EXPECT_EQ(second.NewCount(), 2);
  EXPECT_EQ(second.rows[0].firstSeen, At(60));
  EXPECT_EQ(second.rows[1].firstSeen, At(0));

  // "a" drops off the page for a run and comes back: it is still known, first seen at the start.
  history->Record(kSource, Rows({"x", "y", "b", "c"}), At(120), "cli");
  // Being absent from the run at 120 does not forget "a", so it keeps time 0; "x" was already
  // marked at 60 and is not marked twice.
  const RecordResult back = history->Record(kSource, Rows({"a", "x"}), At(180), "cli");
  EXPECT_EQ(NewFlags(back), std::vector<bool>({false, false}));
  EXPECT_EQ(back.rows[0].firstSeen, At(0));

  // The marks survive closing and opening the file again.
  history.reset();
  // The old handle is released first, so the answer has to come from the file: "y" is known from
  // the run at 60, "z" has never been recorded.
  history = OpenOrFail(HistoryIn(folder));
  const RecordResult reopened = history->Record(kSource, Rows({"z", "y"}), At(240), "cli");
  EXPECT_EQ(NewFlags(reopened), std::vector<bool>({true, false}));
}

// A run recorded without a consumer (the feed server) marks nothing for anyone: what it first
// saw stays new for the window and each command-line name until each has shown it.
TEST(HistoryRecord, EachConsumerHasItsOwnNew) {
  ScratchFolder folder;
  auto history = OpenOrFail(HistoryIn(folder));
  // A first run is counted for each consumer as well as each source: the second and third names
  // still get one although "a" is already stored. This baseline is needed, since a consumer's
  // first run marks nothing and would hide the new row below.
  for (const std::string_view consumer : {kWindowConsumer, kCliConsumer, std::string_view("mail")})
    EXPECT_TRUE(history->Record(kSource, Rows({"a"}), At(0), consumer).firstRun);

  const RecordResult served = history->Record(kSource, Rows({"n", "a"}), At(60), kNoConsumer);
  EXPECT_TRUE(served.recorded) << served.error;
  EXPECT_EQ(NewFlags(served), std::vector<bool>({false, false}));
  // Naming a consumer narrows the list to what it has not been shown yet, so "a" from its baseline
  // is left out and only "n" remains.
  const HistoryListing unseen = history->List({std::nullopt, 50, std::string(kCliConsumer), false});
  ASSERT_EQ(unseen.entries.size(), 1u);
  EXPECT_EQ(unseen.entries[0].link, "http://example.test/n");

  const RecordResult window = history->Record(kSource, Rows({"n", "a"}), At(120), kWindowConsumer);
  EXPECT_EQ(NewFlags(window), std::vector<bool>({true, false}));
  EXPECT_EQ(window.rows[0].firstSeen, At(60));  // the server saw it first
  // Showing "n" once uses up the window's mark, while the command line's own mark is untouched and
  // is still there in the next check.
  EXPECT_EQ(NewFlags(history->Record(kSource, Rows({"n", "a"}), At(180), kWindowConsumer)),
            std::vector<bool>({false, false}));
  EXPECT_EQ(NewFlags(history->Record(kSource, Rows({"n", "a"}), At(180), kCliConsumer)),
            std::vector<bool>({true, false}));
  EXPECT_TRUE(history->List({std::nullopt, 50, std::string(kCliConsumer), false}).entries.empty());
  // "mail" has recorded nothing since its baseline, so "n" is still waiting for it.
  EXPECT_EQ(history->List({std::nullopt, 50, std::string("mail"), false}).entries.size(), 1u);
}

// A failing episode keeps its first time and cause until a run with rows ends it; the latest
// run's rows are what a feed shows meanwhile.
TEST(HistoryRecord, FailingEpisodesAndTheLatestRun) {
  ScratchFolder folder;
  auto history = OpenOrFail(HistoryIn(folder));
  history->Record(kSource, Rows({"a", "b"}), At(0), kNoConsumer);
  history->Record(kSource, Rows({"c", "b"}), At(60), kNoConsumer);
  // The last argument keeps only rows of the source's latest run, so "a" is left out although it
  // stays in the history; a limit of 0 means no limit.
  const HistoryListing latest = history->List({kSource, 0, std::nullopt, true});
  ASSERT_EQ(latest.entries.size(), 2u);
  EXPECT_EQ(latest.entries[0].link, "http://example.test/c");
  EXPECT_EQ(latest.entries[1].link, "http://example.test/b");

  const FailureResult first = history->RecordFailure(kSource, "request failed: HTTP 404", At(90));
  ASSERT_TRUE(first.ok) << first.error;
  // The second failure joins the open episode: its own time 120 and its timeout text are dropped
  // in favour of 90 and the 404.
  const FailureResult again = history->RecordFailure(kSource, "request failed: timeout", At(120));
  EXPECT_EQ(again.episode.since, At(90));
  EXPECT_EQ(again.episode.cause, "request failed: HTTP 404");
  // Episodes are kept per source, so another source's failure starts one at its own time.
  EXPECT_EQ(history->RecordFailure("builtin:4", "x", At(120)).episode.since, At(120));

  // A run with rows closes the episode, so the failure at 240 starts a new one instead of
  // continuing from 90.
  history->Record(kSource, Rows({"c"}), At(180), kNoConsumer);
  EXPECT_EQ(history->RecordFailure(kSource, "request failed: timeout", At(240)).episode.since,
            At(240));
}

// Identity is the source together with the link; title and date may change freely. The last case
// has no link and a title that equals the known link, and must not be mistaken for that row.
TEST(HistoryRecord, WhatCountsAsTheSameActivity) {
  const HarvestedRow known{1, "Free QQ member", "12-15", "http://example.test/1.html"};
  struct Case {
    const char* name;
    HarvestedRow later;
    const char* laterSource;
    bool isNew;
  };
  const Case cases[] = {
      {"same link, new title and date",
       {1, "Free QQ member (ends soon)", "12-16", known.link},
       kSource,
       false},
      {"same title, other link",
       {1, known.title, known.date, "http://example.test/2.html"},
       kSource,
       true},
      {"same link under another identity", known, "file:my-sites", true},
      {"title equal to the link text", {1, known.link, "", ""}, kSource, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    auto history = OpenOrFail(HistoryIn(folder));
    history->Record(kSource, std::vector{known}, At(0), "cli");
    // Gives the second source a baseline too. Without it the case that records there would be a
    // first run, which marks nothing, and its expected true could not appear.
    history->Record("file:my-sites", Rows({"other"}), At(0), "cli");
    const RecordResult later = history->Record(c.laterSource, std::vector{c.later}, At(1), "cli");
    ASSERT_TRUE(later.recorded) << later.error;
    EXPECT_EQ(later.rows[0].isNew, c.isNew);
  }
}

// With an empty link the title takes over as identity: the changed date leaves "Phone credit"
// known, while the longer title counts as another activity.
TEST(HistoryRecord, RowsWithoutALinkAreKnownByTheirTitle) {
  ScratchFolder folder;
  auto history = OpenOrFail(HistoryIn(folder));
  const std::vector<HarvestedRow> first = {{1, "Phone credit", "12-14", ""}};
  history->Record(kSource, first, At(0), "cli");
  const std::vector<HarvestedRow> second = {{1, "Phone credit", "12-15", ""},
                                            {2, "Phone credit x2", "12-15", ""}};
  EXPECT_EQ(NewFlags(history->Record(kSource, second, At(1), "cli")),
            std::vector<bool>({false, true}));
}

// Both copies of "n" are judged against what was known before the run, so the first does not make
// the second old. Only one is stored, which leaves two entries: "a" and "n".
TEST(HistoryRecord, AnActivityListedTwiceInOneRunIsNewBothTimes) {
  ScratchFolder folder;
  auto history = OpenOrFail(HistoryIn(folder));
  history->Record(kSource, Rows({"a"}), At(0), "cli");
  const RecordResult run = history->Record(kSource, Rows({"n", "a", "n"}), At(1), "cli");
  EXPECT_EQ(NewFlags(run), std::vector<bool>({true, false, true}));
  EXPECT_EQ(history->List({kSource, 0, std::nullopt, false}).entries.size(), 2u);
}

// An empty run is not a failure: recorded is false but the error stays empty, so callers must
// check both to tell the two apart.
TEST(HistoryRecord, ARunWithoutRowsWritesNothing) {
  ScratchFolder folder;
  auto history = OpenOrFail(HistoryIn(folder));
  const RecordResult empty = history->Record(kSource, {}, At(0), "cli");
  EXPECT_FALSE(empty.recorded);
  EXPECT_EQ(empty.error, "");
  // Still the source's first run afterwards.
  EXPECT_TRUE(history->Record(kSource, Rows({"a"}), At(1), "cli").firstRun);
}

TEST(HistoryList, NewestFirstWithinASourceOrAcrossAllWithALimit) {
  ScratchFolder folder;
  auto history = OpenOrFail(HistoryIn(folder));
  history->Record(kSource, Rows({"a", "b"}), At(0), "cli");
  history->Record("builtin:5", Rows({"p"}), At(30), "cli");
  // Seeing "a" and "b" again moves only their last-seen time, to 60; they keep first seen 0 and so
  // sort below "p" from 30.
  history->Record(kSource, Rows({"c", "a", "b"}), At(60), "cli");

  const HistoryListing all = history->List({});
  ASSERT_TRUE(all.ok) << all.error;
  std::vector<std::string> titles;
  for (const HistoryEntry& entry : all.entries)
    titles.push_back(entry.title);
  // Newest first; rows first seen in one run keep their page order.
  EXPECT_EQ(titles, std::vector<std::string>({"title c", "title p", "title a", "title b"}));
  EXPECT_EQ(all.entries[0].source, kSource);
  EXPECT_EQ(all.entries[0].link, "http://example.test/c");
  EXPECT_EQ(all.entries[0].date, "12-15");
  EXPECT_EQ(all.entries[2].firstSeen, At(0));
  EXPECT_EQ(all.entries[2].lastSeen, At(60));

  // The source holds c, a and b; the limit of 2 cuts off "b", and "p" does not use up a place
  // because it belongs to another source.
  const HistoryListing one = history->List({kSource, 2, std::nullopt, false});
  ASSERT_EQ(one.entries.size(), 2u);
  EXPECT_EQ(one.entries[0].title, "title c");
  EXPECT_EQ(one.entries[1].title, "title a");
  EXPECT_TRUE(history->List({"builtin:6", 50, std::nullopt, false}).entries.empty());
}

TEST(HistoryClear, ForgetsOneSourceOrAllAndTheNextRunIsAFirstRunAgain) {
  ScratchFolder folder;
  auto history = OpenOrFail(HistoryIn(folder));
  history->Record(kSource, Rows({"a", "b"}), At(0), "cli");
  history->Record("builtin:5", Rows({"p"}), At(1), "cli");

  const ClearResult one = history->Clear(kSource);
  EXPECT_TRUE(one.ok) << one.error;
  EXPECT_EQ(one.forgotten, 2);
  EXPECT_EQ(history->List({}).entries.size(), 1u);
  // "a" was known before the clearing, yet this counts as a first run and so marks neither row.
  const RecordResult again = history->Record(kSource, Rows({"a", "c"}), At(2), "cli");
  EXPECT_TRUE(again.firstRun);
  EXPECT_EQ(again.NewCount(), 0);

  const ClearResult all = history->Clear(std::nullopt);
  // The three are "p" from the other source plus "a" and "c" from the run just recorded.
  EXPECT_EQ(all.forgotten, 3);
  EXPECT_TRUE(history->List({}).entries.empty());
}

}  // namespace
}  // namespace harvester
