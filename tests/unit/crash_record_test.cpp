// When a window comes back on its own after its engine process ended.

#include <gtest/gtest.h>

#include "src/offline/recovery.h"

namespace {

using kestrune::offline::CrashRecord;
using kestrune::offline::CrashResponse;
using namespace std::chrono_literals;

struct Crashes {
  std::vector<std::chrono::seconds> at;  // the crashes' times
  std::vector<CrashResponse> responses;
};

class CrashRecordTest : public ::testing::TestWithParam<Crashes> {};

TEST_P(CrashRecordTest, AtMostOneAutomaticReloadAMinute) {
  CrashRecord record;
  std::vector<CrashResponse> responses;
  for (const auto at : GetParam().at) {
    responses.push_back(record.on_crash(at));
  }
  EXPECT_EQ(responses, GetParam().responses);
}

constexpr auto reload = CrashResponse::reload;
constexpr auto offline = CrashResponse::show_offline;

INSTANTIATE_TEST_SUITE_P(Times, CrashRecordTest,
                         ::testing::Values(Crashes{{0s}, {reload}}, Crashes{{100s, 159s}, {reload, offline}},
                                           Crashes{{100s, 160s}, {reload, reload}},
                                           // A crash answered with the offline page does not restart the minute.
                                           Crashes{{0s, 30s, 61s}, {reload, offline, reload}},
                                           Crashes{{0s, 1s, 2s, 3s}, {reload, offline, offline, offline}}),
                         [](const auto& test) { return "case" + std::to_string(test.index); });

}  // namespace
