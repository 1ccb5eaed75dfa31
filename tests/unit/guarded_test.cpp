// A lock whose holder failed stays damaged, and its users skip their work.

#include <gtest/gtest.h>

#include <stdexcept>

#include "shellkit/support/guarded.h"

namespace {

TEST(Guarded, AFailedHolderDamagesTheLockForGood) {
  shellkit::Guarded<int> value(1);
  EXPECT_EQ(value.with([](int& v) { return ++v; }).value(), 2);
  EXPECT_THROW((void)value.with([](int& v) -> int {
    v = 99;
    throw std::runtime_error("holder failed");
  }),
               std::runtime_error);
  EXPECT_TRUE(value.damaged());
  bool ran = false;
  const auto result = value.with([&](int&) { ran = true; });
  EXPECT_FALSE(result.has_value());
  EXPECT_FALSE(ran);
}

}  // namespace
