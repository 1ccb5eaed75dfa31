// The application group's listeners: a page hears the application's events
// until it removes its listener.

#include "tests/framework/operations_fixture.h"

namespace shellkit::testing {
namespace {

using nlohmann::json;

TEST_F(FrameworkOperationsTest, ApplicationListenersHearTheirEventUntilRemoved) {
  const auto id = ok(call("app.register_listener", {{"event", "tick"}}));
  ASSERT_TRUE(id.is_number_unsigned());
  app->emit("tick", 1);
  backend->drain();
  EXPECT_EQ(driver->page_events("main", "tick").size(), 1u);
  EXPECT_EQ(ok(call("app.remove_listener", {{"event", "tick"}, {"id", id}})), nullptr);
  app->emit("tick", 2);
  backend->drain();
  EXPECT_EQ(driver->page_events("main", "tick").size(), 1u);
}

}  // namespace
}  // namespace shellkit::testing
