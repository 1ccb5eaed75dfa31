// The application's release: wherever its last handle goes, it ends on the
// UI thread.

#include <future>
#include <thread>

#include "tests/framework/framework_fixture.h"

namespace shellkit::testing {
namespace {

// A task that holds the last handle of the application releases it on its
// worker: the application then goes on the UI thread, never on the worker
// (whose pool its destructor joins).
TEST(AppRelease, TheLastHandleReleasedOnAWorkerDestroysTheApplicationOnTheUiThread) {
  // Records the thread the application (and with it this service) ends on.
  struct Probe final : Service {
    explicit Probe(std::promise<std::thread::id>& on_end) : m_on_end(on_end) {}
    ~Probe() override { m_on_end.set_value(std::this_thread::get_id()); }
    std::string_view name() const override { return "probe"; }
    std::promise<std::thread::id>& m_on_end;
  };
  std::promise<std::thread::id> ended;
  // Real worker threads: what this shows is a release off the UI thread.
  auto owned = std::make_unique<headless::HeadlessBackend>(headless::HeadlessBackend::Workers::threads);
  auto* backend = owned.get();
  AppBuilder builder;
  builder.add_service(std::make_unique<Probe>(ended));
  auto built = builder.build(fixture_settings(), std::move(owned));
  ASSERT_TRUE(built);
  AppHandle app = *built;
  built = std::unexpected("moved");
  ASSERT_EQ(app->run({}), 0);

  std::promise<void> release;
  std::promise<void> released;
  app->async_runtime().spawn([handle = app, &release, &released]() mutable {
    release.get_future().wait();
    handle.reset();  // the last handle
    released.set_value();
  });
  app.reset();
  release.set_value();
  released.get_future().wait();
  auto end = ended.get_future();
  EXPECT_EQ(end.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  backend->drain();  // the UI thread's turn
  ASSERT_EQ(end.wait_for(std::chrono::milliseconds(0)), std::future_status::ready);
  EXPECT_EQ(end.get(), std::this_thread::get_id());
}

}  // namespace
}  // namespace shellkit::testing
