// The per-window readiness record.

#include <gtest/gtest.h>

#include "src/offline/readiness.h"

namespace {

using kestrune::PendingLoad;

TEST(PendingLoad, BeginStartsGenerationsExceptForFragmentJumpsWhenReady) {
  PendingLoad load;
  EXPECT_EQ(load.generation, 0u);
  EXPECT_EQ(load.begin("https://kestrune.com/a"), 1u);
  // Not ready: a fragment jump is a new watch.
  EXPECT_EQ(load.begin("https://kestrune.com/a#x"), 2u);
  load.report_started();
  load.report_finished();
  load.mark_ready("https://kestrune.com/a");
  EXPECT_TRUE(load.ready);
  EXPECT_EQ(load.begin("https://kestrune.com/a#y"), 2u);
  EXPECT_TRUE(load.ready);
  EXPECT_EQ(load.url, "https://kestrune.com/a#y");
  // The very same URL again (a reload by link) is a new watch.
  EXPECT_EQ(load.begin("https://kestrune.com/a#y"), 3u);
  EXPECT_FALSE(load.ready);
  EXPECT_FALSE(load.loaded);
  EXPECT_FALSE(load.started);
  EXPECT_EQ(load.begin("https://kestrune.com/b"), 4u);
}

TEST(PendingLoad, ChallengeNeedsTheFinishedReportOfTheCurrentGeneration) {
  PendingLoad load;
  load.begin("https://kestrune.com/a#top");
  EXPECT_EQ(load.challenge_generation("https://kestrune.com/a"), std::nullopt);
  load.report_finished();  // finished without started: not loaded
  EXPECT_FALSE(load.loaded);
  load.report_started();
  load.report_finished();
  EXPECT_EQ(load.challenge_generation("https://kestrune.com/a#other"), 1u);
  EXPECT_EQ(load.challenge_generation("https://kestrune.com/b"), std::nullopt);
  // A started report from before a newer begin does not count.
  load.begin("https://kestrune.com/b");
  load.report_finished();
  EXPECT_FALSE(load.loaded);
}

TEST(PendingLoad, MarkReadyOnlyForTheSameDocument) {
  PendingLoad load;
  load.begin("https://kestrune.com/a?q=1");
  load.mark_ready("https://kestrune.com/a?q=2");
  EXPECT_FALSE(load.ready);
  load.mark_ready("https://kestrune.com/a?q=1#frag");
  EXPECT_TRUE(load.ready);
}

}  // namespace

namespace {

using kestrune::PendingLoad;

// A window showing a ready page at a, then a load of b under way.
PendingLoad ready_then_loading() {
  PendingLoad load;
  load.begin("https://kestrune.com/a");
  load.report_started();
  load.report_finished();
  load.mark_ready("https://kestrune.com/a");
  load.begin("https://kestrune.com/b");
  return load;
}

TEST(PendingLoad, AnAbandonedLoadLeavesThePageThatWasShownReady) {
  PendingLoad load = ready_then_loading();
  const auto generation = load.generation;
  load.abandon();
  EXPECT_EQ(load.url, "https://kestrune.com/a");
  EXPECT_TRUE(load.ready);
  EXPECT_TRUE(load.loaded);
  EXPECT_FALSE(load.offline_due(generation));
  EXPECT_EQ(load.challenge_generation("https://kestrune.com/a"), generation);
  // The next load is a new generation, which snapshots a again.
  EXPECT_EQ(load.begin("https://kestrune.com/c"), generation + 1);
  ASSERT_TRUE(load.shown);
  EXPECT_EQ(load.shown->url, "https://kestrune.com/a");
}

TEST(PendingLoad, AbandonOnlyUndoesALoadWhoseDocumentNeverStarted) {
  PendingLoad load = ready_then_loading();
  load.report_started();  // b's document is there
  load.abandon();
  EXPECT_EQ(load.url, "https://kestrune.com/b");
  EXPECT_TRUE(load.offline_due(load.generation));

  PendingLoad first;  // nothing shown before: the watch ends, nothing is retried
  first.begin("https://kestrune.com/a");
  first.abandon();
  EXPECT_FALSE(first.offline_due(first.generation));

  PendingLoad offline = ready_then_loading();  // b's watch ran out and the offline page is shown
  offline.offline_shown();
  offline.abandon();
  EXPECT_EQ(offline.url, "https://kestrune.com/b");
  EXPECT_FALSE(offline.ready);
}

TEST(PendingLoad, AGoneDocumentIsNotWatchedUntilTheNextBegin) {
  PendingLoad load = ready_then_loading();
  load.report_started();
  load.document_gone();
  EXPECT_FALSE(load.ready);
  EXPECT_FALSE(load.offline_due(load.generation));
  const auto generation = load.begin("https://kestrune.com/b");
  EXPECT_TRUE(load.offline_due(generation));
  EXPECT_FALSE(load.shown);
}

}  // namespace
