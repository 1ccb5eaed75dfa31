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
